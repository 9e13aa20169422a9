/*
 * Sets up a resizable window limited to between 800x400 and 2000x1200, opening at 1100x600. paint
 * fills a dark background and centres the white title in the top 60 pixels. resized lays out
 * nothing.
 */
#include "editor/MorvaneVSTEditor.h"

#include "plugin/MorvaneVSTProcessor.h"

namespace morvane
{
MorvaneVSTEditor::MorvaneVSTEditor (MorvaneVSTProcessor& p)
    : juce::AudioProcessorEditor (p), morvaneProcessor (p)
{
    setResizable (true, true);
    setResizeLimits (800, 400, 2000, 1200);
    setSize (1100, 600);
}

MorvaneVSTEditor::~MorvaneVSTEditor() = default;

void MorvaneVSTEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e24));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("Morvane", getLocalBounds().removeFromTop (60), juce::Justification::centred);
}

void MorvaneVSTEditor::resized() {}
} // namespace morvane
