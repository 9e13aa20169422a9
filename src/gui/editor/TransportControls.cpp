/*
 * Wires four buttons to a Player pointer that may be null, paints a rounded backdrop and divides
 * the width between the buttons. Every handler checks the pointer first, so controls without a
 * player render but do nothing. After toggling, the loop button recolours itself and asks the
 * player to repaint.
 */
#include "gui/editor/TransportControls.h"

#include "gui/editor/Player.h"

namespace morvane
{
TransportControls::TransportControls (Player* p)
    : player (p)
{
    for (auto* b : { &rewindButton, &stopButton, &playButton, &loopButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        addAndMakeVisible (b);
    }

    rewindButton.onClick = [this]
    {
        if (player != nullptr)
            player->rewind();
    };

    stopButton.onClick = [this]
    {
        if (player != nullptr)
            player->stop();
    };

    playButton.onClick = [this]
    {
        if (player != nullptr)
            player->togglePlayPause();
    };

    loopButton.onClick = [this]
    {
        if (player == nullptr)
            return;

        // Toggles from the player's current state, so the button stays correct even if looping was
        // changed elsewhere.
        player->setLooping (! player->isLooping());
        refreshLoopButton();
        player->repaint();
    };
}

void TransportControls::refreshLoopButton()
{
    const bool on = player != nullptr && player->isLooping();
    loopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? loopOnColour : buttonColour));
    loopButton.repaint();
}

void TransportControls::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff303030));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void TransportControls::resized()
{
    // Leaves a 2 px border; jmax keeps the sizes non-negative when the bounds are tiny.
    const int inner = juce::jmax (getWidth() - 4, 0);
    const int height = juce::jmax (getHeight() - 4, 0);
    const int quarter = inner / 4;

    int x = 2;
    int left = inner;

    for (auto* b : { &rewindButton, &stopButton, &playButton })
    {
        const int w = juce::jmin (quarter, left);
        b->setBounds (x, 2, w, height);
        x += w;
        left -= w;
    }

    // The loop button takes whatever the first three left, including the division remainder: an
    // inner width of 102 gives 25, 25, 25 and 27.
    loopButton.setBounds (x, 2, left, height);
}
} // namespace morvane
