#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvane
{
/** The selection rectangle dragged over the arrangement or the piano roll. */
inline void paintRubberBand (juce::Graphics& g, juce::Rectangle<int> band)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.fillRect (band);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawRect (band, 1);
}
} // namespace morvane
