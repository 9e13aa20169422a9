#pragma once

#include "core/model/Clip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace morvane
{
/** A clip on the arrangement grid: carries its plain Clip value and paints
    it. It never takes mouse input; the editor handles every gesture. */
class ScoreComponent : public juce::Component
{
public:
    explicit ScoreComponent (Clip value = {});

    Clip clip;

    void paint (juce::Graphics& g) override;

    /** Where each note's thumbnail goes in a clip of w × h pixels; empty when
        the clip is too small to show notes. */
    static std::vector<juce::Rectangle<int>> noteThumbnails (const Clip& clip, int w, int h);

    /** The four placeholder bars of a clip without notes. */
    static std::vector<juce::Rectangle<int>> emptyClipBars (int w);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScoreComponent)
};
} // namespace morvane
