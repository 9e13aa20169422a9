/*
 * Declares the plugin's editor window, which holds a reference to its processor, cannot be copied
 * and is counted by JUCE's leak detector.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvane
{
class MorvaneVSTProcessor;

/** The main window. */
class MorvaneVSTEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvaneVSTEditor (MorvaneVSTProcessor& processor);
    ~MorvaneVSTEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MorvaneVSTProcessor& morvaneProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneVSTEditor)
};
} // namespace morvane
