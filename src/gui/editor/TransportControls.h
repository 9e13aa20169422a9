#pragma once

#include "gui/editor/Colours.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace morvane
{
class Player;

/** The header's row of transport buttons: rewind, stop, play/pause and the
    loop switch, all acting on the player. */
class TransportControls : public juce::Component
{
public:
    explicit TransportControls (Player* player);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Colours the "L" button after the player's loop switch. */
    void refreshLoopButton();

    juce::TextButton& getRewindButton() noexcept { return rewindButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getLoopButton() noexcept { return loopButton; }

    static constexpr juce::uint32 buttonColour = Colours::panelGrey;
    static constexpr juce::uint32 loopOnColour = 0xffff8c00;

private:
    Player* player;
    juce::TextButton rewindButton{ "<<" }, stopButton{ "[]" }, playButton{ ">" }, loopButton{ "L" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportControls)
};
} // namespace morvane
