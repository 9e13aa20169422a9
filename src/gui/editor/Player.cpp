/*
 * Draws the transport ruler above the arrangement grid and handles seeking and loop-marker drags
 * in it. Position, play state and loop range are atomics: setters store them, call the matching
 * callback where one exists, and repaint. Pixel and quarter conversions use an ArrangementGeometry
 * built from gridRect's width and the host's bar count and scroll. They return fixed values until
 * setGridRect gives a non-empty grid. A 16 ms timer runs only while playing and repaints just the
 * strips the head leaves and enters; when the host offers a processor, loop changes are written to
 * it.
 */
#include "gui/editor/Player.h"

#include "core/model/BarNumbers.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <cmath>
#include <cstdlib>

namespace morvane
{
namespace
{
    // Pointer distance within which a press picks up a marker.
    constexpr int grabDistance = 15;
    // The loop markers never get closer than this while dragged.
    constexpr int markerGap = 10;

    constexpr juce::uint32 rulerColour = 0xff252525;
    constexpr juce::uint32 loopStartOn = 0xff32cd32, loopStartOff = 0xff006400;
    constexpr juce::uint32 loopEndOn = 0xffffa500, loopEndOff = 0xffb66400; // dark orange darkened by 0.4
    constexpr juce::uint32 playHeadColour = 0xffff0000;
} // namespace

// host may be null; the helpers below then fall back to 32 bars, no scroll and no processor.
Player::Player (PlayerHost* h)
    : host (h)
{
}

Player::~Player()
{
    // The timer is stopped before the component goes, so no frame callback reaches a destroyed
    // player.
    stopTimer();
}

//==============================================================================
int Player::visibleBars() const
{
    // Clamped to 1..33, the same range zoomAt keeps.
    return host != nullptr ? juce::jlimit (1, 33, host->getVisibleBars()) : 32;
}

int Player::scrollX() const
{
    return host != nullptr ? host->getScrollX() : 0;
}

MorvaneVSTProcessor* Player::processor() const
{
    return host != nullptr ? host->getPlayerProcessor() : nullptr;
}

//==============================================================================
void Player::setGridRect (juce::Rectangle<int> newGrid)
{
    gridRect = newGrid;
    repaint();
}

void Player::setPosition (double q)
{
    // setPosition reports the seek through onPositionChanged. setPositionForDisplay only stores
    // and repaints the head strips, so a position taken from the processor is not sent back.
    position.store (q);

    if (onPositionChanged != nullptr)
        onPositionChanged (q);

    repaint();
}

void Player::setPositionForDisplay (double q)
{
    position.store (q);
    repaintPlayHead();
}

void Player::stop()
{
    // The state is stored and the timer stopped before the position is reset and reported. The
    // final repaint then draws the head at 0.
    playState.store (stopped);
    runTimerWhilePlaying();
    position.store (0.0);

    if (onPlayStateChanged != nullptr)
        onPlayStateChanged();

    if (onPositionChanged != nullptr)
        onPositionChanged (0.0);

    repaint();
}

void Player::rewind()
{
    position.store (0.0);

    if (onPositionChanged != nullptr)
        onPositionChanged (0.0);

    repaint();
}

void Player::togglePlayPause()
{
    // Playing becomes paused; stopped and paused both lead to playing.
    int expected = playing;

    // The editor's timer may have stopped the player meanwhile; only a state
    // that is still Playing becomes Paused.
    if (! playState.compare_exchange_strong (expected, paused))
        playState.store (playing);

    runTimerWhilePlaying();

    if (onPlayStateChanged != nullptr)
        onPlayStateChanged();
}

void Player::setPlayState (PlayState newState)
{
    playState.store (newState);
    runTimerWhilePlaying();
    repaint();
}

void Player::runTimerWhilePlaying()
{
    // A stopped or paused head does not move: no frames to wait for.
    if (playState.load() == playing)
    {
        // Starting only when idle keeps repeated calls from restarting the timer's period.
        if (! isTimerRunning())
            startTimer (16);
    }
    else
    {
        stopTimer();
    }
}

void Player::setLooping (bool shouldLoop)
{
    // The processor receives the switch together with the current range, so its markers match the
    // player's when looping changes.
    looping.store (shouldLoop ? 1 : 0);

    if (auto* p = processor())
    {
        p->setLoopEnabled (shouldLoop);
        p->setLoopStartQ (loopStart.load());
        p->setLoopEndQ (loopEnd.load());
    }

    if (onLoopChanged)
        onLoopChanged();

    repaint();
}

void Player::setLoopRange (double startQ, double endQ)
{
    loopStart.store (startQ);
    loopEnd.store (endQ);
    repaint();
}

void Player::showLoop (bool enabled, double startQ, double endQ)
{
    // A marker being dragged keeps what the pointer says.
    if (! gestureInProgress())
        setLoopRange (startQ, endQ);

    // Unlike setLooping, this writes nothing to the processor and calls no callback.
    looping.store (enabled ? 1 : 0);
    repaint();
}

//==============================================================================
int Player::xForQuarter (double q) const
{
    if (! hasGrid())
        return gridRect.getX();

    // The geometry's offset minus the scroll, truncated toward zero, then clamped to ±1e9 before
    // the cast. A double outside int range would make the cast undefined.
    const double x = std::trunc (geometry().offsetOf (q) - scrollX());

    // A position that has run far past the arrangement must still map to an int.
    return (int) juce::jlimit (-1.0e9, 1.0e9, x) + gridRect.getX();
}

double Player::quarterAtX (int x) const
{
    if (! hasGrid())
        return 0.0;

    // Without a grid every x maps to quarter 0.
    return geometry().xToQuarterExact (x - gridRect.getX());
}

std::vector<Player::BarLabel> Player::barsToLabel (int gridWidth, int bars, int scroll)
{
    std::vector<BarLabel> labels;

    if (bars < 1)
        return labels;

    // Bars more than 50 px left of the grid are skipped, so a label partly in view still shows.
    // The loop ends at the first bar past the right edge. Above 8 visible bars only even bars are
    // kept: at 16 bars, 0, 2, 4 and so on.
    for (int b = 0; b <= 32; ++b)
    {
        const int x = ArrangementGeometry{ gridWidth, bars, scroll }.barToX (b);

        if (x < -50)
            continue;

        if (x > gridWidth)
            break;

        if (bars <= 8 || b % 2 == 0)
            labels.push_back ({ b, x });
    }

    return labels;
}

//==============================================================================
bool Player::hitTest (int, int y)
{
    if (! hasGrid())
        return false;

    // Only the ruler strip takes clicks. While a gesture runs, every point is accepted.
    return gestureInProgress() || (y >= 0 && y < gridRect.getY());
}

void Player::mouseDown (const juce::MouseEvent& e)
{
    if (! hasGrid() || e.y < 0 || e.y >= gridRect.getY())
        return;

    // Distances from the pointer to each of the three handles. With the play head and the loop
    // start both 5 px away, the loop start is grabbed.
    const int dp = std::abs (e.x - xForQuarter (position.load()));
    const int ds = std::abs (e.x - xForQuarter (loopStart.load()));
    const int de = std::abs (e.x - xForQuarter (loopEnd.load()));

    // The nearest within reach; on a tie a loop marker wins over the play
    // head, which a press anywhere else in the ruler moves, while nothing
    // else can move a marker that the play head sits on.
    const int nearest = juce::jmin (ds, de, dp);

    // More than 15 px from all three handles, the press seeks to the quarter under the pointer.
    if (nearest > grabDistance)
        setPosition (quarterAtX (e.x));
    else if (ds == nearest)
        draggingLoopStart = true;
    else if (de == nearest)
        draggingLoopEnd = true;
    else
        draggingPlayHead = true;
}

void Player::mouseDrag (const juce::MouseEvent& e)
{
    // The pointer is held inside the grid's x span.
    const int x = juce::jlimit (gridRect.getX(), gridRect.getRight(), e.x);

    if (draggingPlayHead)
    {
        setPosition (quarterAtX (x));
    }
    else if (draggingLoopStart)
    {
        // The start marker moves only while it stays more than 10 px left of the end marker. It
        // snaps down to a multiple of 4 quarters and never below 0: quarter 9.5 gives start 8.
        if (x < xForQuarter (loopEnd.load()) - markerGap)
        {
            const double start = juce::jmax (std::floor (quarterAtX (x) / 4.0) * 4.0, 0.0);
            loopStart.store (start);

            if (auto* p = processor())
                p->setLoopStartQ (start);

            repaint();
        }
    }
    else if (draggingLoopEnd)
    {
        // The end snaps up to a multiple of 4; if that is not past the start, it becomes start +
        // 4. Quarter 9.5 with start 8 gives end 12. With start 12, the snap also gives 12, so the
        // end becomes 16.
        if (x > xForQuarter (loopStart.load()) + markerGap)
        {
            const double start = loopStart.load();
            double c = std::ceil (quarterAtX (x) / 4.0) * 4.0;

            if (start >= c)
                c = start + 4.0;

            const double end = juce::jmax (c, start + 1.0);
            loopEnd.store (end);

            if (auto* p = processor())
                p->setLoopEndQ (end);

            repaint();
        }
    }
}

// A loop drag reports once, on release; the processor was already written during the drag.
void Player::mouseUp (const juce::MouseEvent&)
{
    const bool loopMoved = draggingLoopStart || draggingLoopEnd;
    draggingPlayHead = draggingLoopStart = draggingLoopEnd = false;

    if (loopMoved && onLoopChanged)
        onLoopChanged();
}

void Player::timerCallback()
{
    if (playState.load() == playing)
        repaintPlayHead();
    else
        stopTimer(); // stopped by a path that did not say so
}

void Player::repaintPlayHead()
{
    // Nothing repaints while the head stays on the same pixel.
    const int x = xForQuarter (position.load());

    if (x == playHeadPaintedAt)
        return;

    // The head's triangle reaches 7 px either side in the ruler, its line 2 px
    // right in the grid.
    repaint (0, 0, getWidth(), gridRect.getY());

    // The old and the new strip, each 18 px from x−8, plus the full ruler above.
    for (const int at : { playHeadPaintedAt, x })
        repaint (at - 8, gridRect.getY(), 18, gridRect.getHeight());

    playHeadPaintedAt = x;
}

//==============================================================================
void Player::paint (juce::Graphics& g)
{
    if (! hasGrid())
        return;

    const int width = getWidth();
    // The ruler is the strip from 0 down to the grid's top; the bar labels, loop markers and head
    // triangle are drawn inside it.
    const int rulerHeight = gridRect.getY();
    const bool loopOn = isLooping();

    g.setColour (juce::Colour (rulerColour));
    g.fillRect (0, 0, width, rulerHeight);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (0, rulerHeight - 1, width, 1);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.setFont (12.0f);

    for (const auto& label : barsToLabel (gridRect.getWidth(), visibleBars(), scrollX()))
        g.drawText (juce::String (BarNumbers::shownBar (label.bar)), label.x + 4, 2, 40, 14, juce::Justification::centredLeft, false);

    const int startX = xForQuarter (loopStart.load());
    const int endX = xForQuarter (loopEnd.load());

    if (loopOn)
    {
        // The loop shading is clipped to the grid's x span and drawn only when start lies left of
        // end. The ruler gets a stronger tint than the grid.
        const int l = juce::jmax (startX, gridRect.getX());
        const int r = juce::jmin (endX, gridRect.getRight());

        if (l < r)
        {
            g.setColour (juce::Colour (0x40ffd700));
            g.fillRect (l, 0, r - l, rulerHeight);
            g.setColour (juce::Colour (0x20ffd700));
            g.fillRect (l, gridRect.getY(), r - l, gridRect.getHeight());
        }
    }

    // A flag-shaped path anchored at x: dir +1 points it right for the start marker, −1 mirrors it
    // for the end marker.
    auto markerShape = [] (float x, float dir)
    {
        juce::Path p;
        p.startNewSubPath (x, 4.0f);
        p.lineTo (x + dir * 10.0f, 4.0f);
        p.lineTo (x + dir * 10.0f, 12.0f);
        p.lineTo (x + dir * 14.0f, 12.0f);
        p.lineTo (x + dir * 5.0f, 22.0f);
        p.lineTo (x - dir * 4.0f, 12.0f);
        p.lineTo (x, 12.0f);
        p.closeSubPath();
        return p;
    };

    auto drawMarker = [&] (int x, float dir, juce::uint32 onColour, juce::uint32 offColour)
    {
        // Markers outside the component are not drawn. Their line down through the grid shows only
        // while looping.
        if (x < 0 || x > width)
            return;

        g.setColour (juce::Colour (loopOn ? onColour : offColour));
        g.fillPath (markerShape ((float) x, dir));

        if (loopOn)
        {
            g.setColour (juce::Colour (onColour).withAlpha ((juce::uint8) 0xb2));
            g.fillRect (x, gridRect.getY(), 1, gridRect.getHeight());
        }
    };

    drawMarker (startX, 1.0f, loopStartOn, loopStartOff);
    drawMarker (endX, -1.0f, loopEndOn, loopEndOff);

    const int playX = xForQuarter (position.load());

    // The head is a triangle 14 px wide in the ruler plus a 2 px line through the grid, drawn only
    // when it is on the component.
    if (playX >= 0 && playX <= width)
    {
        juce::Path head;
        head.addTriangle ((float) playX - 7.0f, 2.0f, (float) playX + 7.0f, 2.0f, (float) playX, 22.0f);
        g.setColour (juce::Colour (playHeadColour));
        g.fillPath (head);
        g.fillRect (playX, gridRect.getY(), 2, gridRect.getHeight());
    }
}
} // namespace morvane
