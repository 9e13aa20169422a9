#pragma once

#include "gui/editor/ArrangementGeometry.h"
#include "gui/editor/PlayerHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace morvane
{
/** The editor side of the transport: play state, position and loop range.
    It draws the ruler, the loop markers and the play head over the
    arrangement, and lets the user seek and drag the loop markers in the
    ruler. Everything below the ruler is transparent to the mouse.

    The state values are atomics because the editor's timer reads and writes
    them beside the message thread's handlers. */
class Player : public juce::Component,
               private juce::Timer
{
public:
    enum PlayState
    {
        stopped = 0,
        playing = 1,
        paused = 2
    };

    /** One bar number of the ruler and the x it is drawn at. */
    struct BarLabel
    {
        int bar;
        int x;
        bool operator== (const BarLabel& o) const noexcept { return bar == o.bar && x == o.x; }
    };

    explicit Player (PlayerHost* host);
    ~Player() override;

    //==============================================================================
    /** Runs after every change of the play state made by the player. */
    std::function<void()> onPlayStateChanged;
    /** Runs with the new position after a seek or rewind. */
    std::function<void (double)> onPositionChanged;
    /** Runs after the user changed the loop (switch or markers). */
    std::function<void()> onLoopChanged;

    //==============================================================================
    /** The track area in player coordinates; the ruler is the strip above it. */
    void setGridRect (juce::Rectangle<int> newGrid);
    juce::Rectangle<int> getGridRect() const noexcept { return gridRect; }

    void setPosition (double q);
    /** Shows the processor's position without sending it back. */
    void setPositionForDisplay (double q);
    double getPosition() const noexcept { return position.load(); }

    void stop();
    void rewind();
    void togglePlayPause();

    /** Follows the processor; the caller runs the play-state callback. */
    void setPlayState (PlayState newState);
    PlayState getPlayState() const noexcept { return (PlayState) playState.load(); }

    /** True while the user drags the play head (the view must not run off). */
    bool isDraggingPlayHead() const noexcept { return draggingPlayHead; }

    void setLooping (bool shouldLoop);
    bool isLooping() const noexcept { return looping.load() != 0; }

    /** Sets the player's loop range only; the processor is not written. */
    void setLoopRange (double startQ, double endQ);

    /** Shows the document's loop; nothing is written or reported. */
    void showLoop (bool enabled, double startQ, double endQ);
    double getLoopStart() const noexcept { return loopStart.load(); }
    double getLoopEnd() const noexcept { return loopEnd.load(); }

    //==============================================================================
    int xForQuarter (double q) const;
    double quarterAtX (int x) const;

    /** The bar numbers the ruler shows and where, for a grid of the given
        width: every bar up to 8 visible bars, even bars only beyond. */
    static std::vector<BarLabel> barsToLabel (int gridWidth, int visibleBars, int scrollX);

    //==============================================================================
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    /** The frame timer runs only while the head moves. */
    void runTimerWhilePlaying();

    int visibleBars() const;
    ArrangementGeometry geometry() const { return { gridRect.getWidth(), visibleBars(), scrollX() }; }
    int scrollX() const;
    MorvaneVSTProcessor* processor() const;
    bool hasGrid() const noexcept { return gridRect.getWidth() > 0 && gridRect.getHeight() > 0; }
    bool gestureInProgress() const noexcept { return draggingPlayHead || draggingLoopStart || draggingLoopEnd; }

    //==============================================================================
    PlayerHost* host;
    std::atomic<int> playState{ stopped };
    std::atomic<double> position{ 0.0 };
    juce::Rectangle<int> gridRect;
    bool draggingPlayHead = false, draggingLoopStart = false, draggingLoopEnd = false;
    std::atomic<int> looping{ 0 };
    std::atomic<double> loopStart{ 0.0 };
    std::atomic<double> loopEnd{ 16.0 };

    // A moving play head repaints its old and new strips and the ruler, not
    // the whole grid and the clips under it.
    void repaintPlayHead();
    int playHeadPaintedAt = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Player)
};
} // namespace morvane
