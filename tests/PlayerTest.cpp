/*
 * Tests the editor's Player and its TransportControls. Player draws a ruler with loop markers and
 * a play head over a note grid, and the tests cover its pixel-to-quarter mapping, button actions
 * and their callbacks, ruler presses and drags that seek or move markers, hit testing, painting
 * and bar labels. PlayerFixture connects a Player to a FakeHost that reports visible bars, scroll
 * and the fixture's processor, and records every play-state and position callback. Gestures call
 * mouseDown, mouseDrag and mouseUp directly with built events, and buttons run their onClick,
 * because no message loop runs.
 */
#include "TestHelpers.h"

#include "gui/editor/Player.h"
#include "gui/editor/TransportControls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace
{
// A host whose view values the tests set directly; its processor stays null unless a fixture
// assigns one.
struct FakeHost : PlayerHost
{
    int getVisibleBars() const override { return visibleBars; }
    int getScrollX() const override { return scrollX; }
    MorvaneVSTProcessor* getPlayerProcessor() override { return processor; }

    int visibleBars = 8;
    int scrollX = 0;
    MorvaneVSTProcessor* processor = nullptr;
};

/** A 640 x 225 player over a 640 x 200 grid below a 25-pixel ruler. With the
    default 8 visible bars a quarter is 20 pixels and a bar 80. Records every
    callback. */
struct PlayerFixture : ProcessorFixture
{
    PlayerFixture()
    {
        // Lets the player's loop and position changes reach the fixture's processor, which several
        // tests read back.
        host.processor = processor.get();
        player.setSize (640, 225);
        // The grid starts at y 25, so rows 0-24 are the ruler; the press helpers' default y of 10
        // falls inside it.
        player.setGridRect ({ 0, 25, 640, 200 });
        // Records the state as the callback sees it, so tests can check the new state was already
        // set.
        player.onPlayStateChanged = [this] { stateCallbacks.push_back (player.getPlayState()); };
        player.onPositionChanged = [this] (double q) { positionCallbacks.push_back (q); };
    }

    // A left-button event at (x, y) in the player's coordinates with the player as both event
    // component and originator; dragged is set for drag and release events.
    juce::MouseEvent mouse (int x, int y, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 { (float) x, (float) y },
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &player, &player, now, { (float) x, (float) y }, now, 1, dragged);
    }

    void press (int x, int y = 10) { player.mouseDown (mouse (x, y)); }
    void drag (int x, int y = 10) { player.mouseDrag (mouse (x, y, true)); }
    void release (int x, int y = 10) { player.mouseUp (mouse (x, y, true)); }

    // Paints into a transparent image, so any pixel the player leaves alone has alpha 0.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, player.getWidth(), player.getHeight(), true);
        juce::Graphics g (image);
        player.paint (g);
        return image;
    }

    void clearCallbacks()
    {
        stateCallbacks.clear();
        positionCallbacks.clear();
    }

    FakeHost host;
    Player player { &host };
    std::vector<Player::PlayState> stateCallbacks;
    std::vector<double> positionCallbacks;
};

juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

// triggerClick() is asynchronous and the tests run no message loop, so the
// button's click action is run directly.
void click (juce::Button& button)
{
    // A failed ASSERT here returns from click only, not from the calling test.
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}
} // namespace

//==============================================================================
TEST (PlayerTest, StartsStoppedAtZeroWithTheLoopZeroToSixteenOff)
{
    PlayerFixture f;
    // A new player is stopped at position 0 with looping off over quarters 0-16.
    EXPECT_EQ (f.player.getPlayState(), Player::stopped);
    EXPECT_EQ (f.player.getPosition(), 0.0);
    EXPECT_FALSE (f.player.isLooping());
    EXPECT_EQ (f.player.getLoopStart(), 0.0);
    EXPECT_EQ (f.player.getLoopEnd(), 16.0);
}

TEST (PlayerTest, MapsQuartersAndPixelsThroughTheViewAndGrid)
{
    struct Case
    {
        int bars, scroll;
        juce::Rectangle<int> grid;
        double q;
        int expectedX;
    };

    // 640 px over 3 bars: 53.33 px per quarter. Truncation goes toward zero,
    // also left of the view.
    const Case cases[] = {
        { 8, 0, { 0, 25, 640, 200 }, 4.0, 80 },
        { 8, 0, { 0, 25, 640, 200 }, 0.55, 11 },
        { 3, 0, { 0, 25, 640, 200 }, 1.0, 53 },
        { 3, 30, { 0, 25, 640, 200 }, 0.5, -3 },
        { 3, 30, { 0, 25, 640, 200 }, 0.0, -30 },
        { 8, 100, { 10, 25, 640, 200 }, 8.0, 70 },
        { 8, 0, { 7, 25, 0, 200 }, 8.0, 7 },
        { 8, 0, { 7, 25, 640, 0 }, 8.0, 7 },
    };

    // A fresh Player per case picks up the host's bars and scroll. E.g. 8 bars scrolled by 100
    // with the grid at x 10 puts quarter 8 at 8 * 20 - 100 + 10 = 70. A grid of zero width or
    // height maps every quarter to the grid's left edge, x 7.
    for (const auto& c : cases)
    {
        FakeHost host;
        host.visibleBars = c.bars;
        host.scrollX = c.scroll;
        Player player (&host);
        player.setGridRect (c.grid);
        EXPECT_EQ (player.xForQuarter (c.q), c.expectedX) << c.bars << " bars, scroll " << c.scroll << ", q " << c.q;
    }

    // quarterAtX inverts the mapping: x 20 with the grid at x 10 is 10 px in, half of a 20 px
    // quarter.
    FakeHost host;
    Player player (&host);
    player.setGridRect ({ 10, 25, 640, 200 });
    EXPECT_DOUBLE_EQ (player.quarterAtX (20), 0.5);    // fractional, not rounded
    EXPECT_DOUBLE_EQ (player.quarterAtX (5), 0.0);     // left of the grid
    // Scrolling by 100 px adds 5 quarters at 20 px each.
    host.scrollX = 100;
    EXPECT_DOUBLE_EQ (player.quarterAtX (20), 5.5);

    // With an empty grid every x maps to quarter 0.
    player.setGridRect ({});
    EXPECT_DOUBLE_EQ (player.quarterAtX (300), 0.0);
}

//==============================================================================
TEST (PlayerTest, TransportButtonsChangeStateAndPosition)
{
    struct Case
    {
        const char* button;
        Player::PlayState before, after;
        int stateCallbacks;
        std::vector<double> positionCallbacks;
    };

    // Rewind only moves to 0 and keeps the state; stop moves to stopped and to 0; play starts from
    // stopped and otherwise toggles between playing and paused, never moving the position.
    const Case cases[] = {
        { "<<", Player::playing, Player::playing, 0, { 0.0 } },
        { "<<", Player::paused, Player::paused, 0, { 0.0 } },
        { "[]", Player::paused, Player::stopped, 1, { 0.0 } },
        { "[]", Player::playing, Player::stopped, 1, { 0.0 } },
        { ">", Player::stopped, Player::playing, 1, {} },
        { ">", Player::playing, Player::paused, 1, {} },
        { ">", Player::paused, Player::playing, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from state " + juce::String ((int) c.before));
        PlayerFixture f;
        TransportControls controls (&f.player);
        f.player.setPlayState (c.before);
        // Sets the shown position without a position callback, which the next line checks.
        f.player.setPositionForDisplay (10.5);
        EXPECT_TRUE (f.positionCallbacks.empty());

        juce::TextButton* button = nullptr;
        // Buttons are found by their text, so a changed label fails the ASSERT below.
        for (auto* b : { &controls.getRewindButton(), &controls.getStopButton(), &controls.getPlayButton(), &controls.getLoopButton() })
            if (b->getButtonText() == c.button)
                button = b;

        ASSERT_NE (button, nullptr);
        click (*button);

        EXPECT_EQ (f.player.getPlayState(), c.after);
        // When no position callback is expected, the position stays at the 10.5 set above.
        EXPECT_EQ (f.player.getPosition(), c.positionCallbacks.empty() ? 10.5 : 0.0);
        ASSERT_EQ ((int) f.stateCallbacks.size(), c.stateCallbacks);
        if (c.stateCallbacks > 0)
        {
            EXPECT_EQ (f.stateCallbacks.back(), c.after); // the callback sees the new state
        }
        EXPECT_EQ (f.positionCallbacks, c.positionCallbacks);
    }
}

TEST (PlayerTest, StopRunsTheStateCallbackBeforeThePositionCallback)
{
    // Stop must report the new state before the position moves to 0.
    PlayerFixture f;
    std::vector<juce::String> order;
    f.player.onPlayStateChanged = [&] { order.push_back ("state"); };
    f.player.onPositionChanged = [&] (double) { order.push_back ("position"); };
    f.player.setPlayState (Player::playing);
    f.player.stop();
    EXPECT_EQ (order, (std::vector<juce::String> { "state", "position" }));
}

//==============================================================================
TEST (PlayerTest, APressInTheRulerAwayFromTheMarkersSeeksToAFractionalQuarter)
{
    PlayerFixture f;
    f.player.setPositionForDisplay (8.0); // play head at 160, loop markers at 0 and 320

    // x 250 is 90 px from the play head at 160 and 70 px from the loop end at 320, so the press
    // seeks to 250 / 20 = 12.5 quarters, unrounded.
    f.press (250);
    f.release (250);
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 12.5);
    EXPECT_EQ (f.positionCallbacks, (std::vector<double> { 12.5 }));

    // Below the ruler the player does nothing.
    f.clearCallbacks();
    // y 30 is in the grid, below the ruler.
    f.press (500, 30);
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 12.5);
    EXPECT_TRUE (f.positionCallbacks.empty());
}

TEST (PlayerTest, APressPicksTheNearestMarkerWithinFifteenPixels)
{
    // Which of the four gestures a press at a given x is expected to start.
    enum Gesture { seek, playHead, loopStart, loopEnd };

    struct Case
    {
        double position;
        int pressX;
        Gesture expected;
    };

    // Loop markers at x 0 and 320; a quarter is 20 px.
    const Case cases[] = {
        { 8.0, 175, playHead },   // 15 px from the play head
        { 8.0, 176, seek },       // 16 px from every marker
        { 24.0, 15, loopStart },
        { 24.0, 306, loopEnd },
        { 0.5, 5, loopStart },    // tie with the loop start: the marker wins
        { 0.5, 4, loopStart },
        { 0.5, 8, playHead },     // nearer the play head
        { 0.0, 0, loopStart },    // the play head on the loop start: the marker can still be taken
        { 15.5, 315, loopEnd },   // tie with the loop end
        { 16.0, 320, loopEnd },
        { 24.0, 160, seek },
    };

    // Ties go to a loop marker. At position 0.5 the play head is at x 10, so x 5 is 5 px from it
    // and from the loop start, and the loop start wins. A play head resting on the loop start also
    // leaves that marker to be taken.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("position " + juce::String (c.position) + ", press at " + juce::String (c.pressX));
        PlayerFixture f;
        f.player.setPositionForDisplay (c.position);
        f.press (c.pressX);

        // Only a seek reports a position on the press itself; grabbing any marker reports nothing.
        const bool seeked = ! f.positionCallbacks.empty();
        EXPECT_EQ (seeked, c.expected == seek);

        // Dragging to x 200 (quarter 10) tells which gesture was taken.
        f.drag (200);
        f.release (200);
        // A play-head drag to x 200 ends at quarter 10. After a seek, the position stays at the
        // pressed quarter, since the drag moves nothing. A loop-start drag snaps down to bar start
        // 8, and a loop-end drag snaps up to bar end 12.
        EXPECT_DOUBLE_EQ (f.player.getPosition(), c.expected == playHead ? 10.0 : seeked ? c.pressX / 20.0 : c.position);
        EXPECT_DOUBLE_EQ (f.player.getLoopStart(), c.expected == loopStart ? 8.0 : 0.0);
        EXPECT_DOUBLE_EQ (f.player.getLoopEnd(), c.expected == loopEnd ? 12.0 : 16.0);
    }
}

TEST (PlayerTest, DraggingThePlayHeadSeeksWithinTheGrid)
{
    PlayerFixture f;
    f.player.setPositionForDisplay (4.0);
    // The play head at quarter 4 sits at x 80, so x 82 grabs it.
    f.press (82);
    f.drag (130);
    // 130 / 20 = 6.5 quarters.
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 6.5);
    f.drag (900, 100); // clamped to the grid's right edge, below the ruler
    // x 900 is clamped to the grid's right edge at 640, quarter 32.
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 32.0);
    f.drag (-40);
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 0.0);
    // Each drag that moves the play head reports its new position.
    EXPECT_EQ (f.positionCallbacks, (std::vector<double> { 6.5, 32.0, 0.0 }));

    f.release (-40);
    f.drag (300);
    EXPECT_DOUBLE_EQ (f.player.getPosition(), 0.0) << "no gesture after the release";
}

TEST (PlayerTest, DraggingTheLoopStartSnapsToBarStartsShortOfTheLoopEnd)
{
    PlayerFixture f;
    // Gives the processor a loop start that no step expects, so the processor checks below see
    // only the player's writes.
    f.processor->setLoopStartQ (-1.0);
    f.player.setPositionForDisplay (28.0);
    // x 3 is 3 px from the loop start marker at 0, so the press takes the loop start.
    f.press (3);

    struct Step { int x; double expected; };
    const Step steps[] = {
        { 170, 8.0 },   // quarter 8.5 -> bar start 8
        { 315, 8.0 },   // within 10 px of the loop end at 320: ignored
        { 310, 8.0 },
        { 309, 12.0 },  // quarter 15.45 -> 12
        { 90, 4.0 },
        { -60, 0.0 },   // clamped to the grid
    };

    // Each drag writes the snapped bar start to the player and to the processor alike.
    for (const auto& s : steps)
    {
        f.drag (s.x);
        EXPECT_DOUBLE_EQ (f.player.getLoopStart(), s.expected) << "x " << s.x;
        EXPECT_DOUBLE_EQ (f.processor->getLoopStartQ(), s.expected) << "x " << s.x;
    }

    // Moving the loop start leaves the loop end, the processor's loop switch and the position
    // untouched.
    EXPECT_DOUBLE_EQ (f.player.getLoopEnd(), 16.0);
    EXPECT_FALSE (f.processor->isLoopEnabled());
    EXPECT_TRUE (f.positionCallbacks.empty());
}

TEST (PlayerTest, DraggingTheLoopEndSnapsToBarEndsPastTheLoopStart)
{
    PlayerFixture f;
    f.player.setLoopRange (4.0, 16.0); // markers at 80 and 320
    f.player.setPositionForDisplay (30.0);
    // x 318 is 2 px from the loop end marker at 320, so the press takes the loop end.
    f.press (318);

    struct Step { int x; double expected; };
    const Step steps[] = {
        { 410, 24.0 },  // quarter 20.5 -> bar end 24
        { 480, 24.0 },  // exactly on a bar end
        { 481, 28.0 },
        { 90, 28.0 },   // within 10 px of the loop start: ignored
        { 91, 8.0 },    // quarter 4.55 -> 8
        { 2000, 32.0 }, // clamped to the grid
    };

    // Each drag writes the bar end, rounded up, to the player and to the processor alike.
    for (const auto& s : steps)
    {
        f.drag (s.x);
        EXPECT_DOUBLE_EQ (f.player.getLoopEnd(), s.expected) << "x " << s.x;
        EXPECT_DOUBLE_EQ (f.processor->getLoopEndQ(), s.expected) << "x " << s.x;
    }

    EXPECT_DOUBLE_EQ (f.player.getLoopStart(), 4.0);
}

TEST (PlayerTest, TheLoopEndStaysAtLeastOneQuarterAfterAnOffBarLoopStart)
{
    // One bar across 400 px: 100 px per quarter, so 10 px is a tenth of a quarter.
    PlayerFixture f;
    // The host's bars and the player's size and grid all change together so the mapping stays
    // consistent.
    f.host.visibleBars = 1;
    f.player.setSize (400, 225);
    f.player.setGridRect ({ 0, 25, 400, 200 });
    f.player.setLoopRange (3.5, 4.0);      // markers at 350 and 400
    f.player.setPositionForDisplay (1.0);
    // x 395 is 5 px from the loop end marker at 400.
    f.press (395);
    f.drag (361);                          // quarter 3.61: bar end 4 is too close
    // Bar end 4 would leave only half a quarter after the loop start at 3.5, so the end goes one
    // quarter past the start, to 4.5.
    EXPECT_DOUBLE_EQ (f.player.getLoopEnd(), 4.5);
    EXPECT_DOUBLE_EQ (f.processor->getLoopEndQ(), 4.5);
}

//==============================================================================
TEST (PlayerTest, OnlyTheRulerOrARunningGestureTakesTheMouse)
{
    PlayerFixture f;
    // Rows 0-24 are the ruler and take the mouse; from row 25 down is the grid, and presses there
    // fall through.
    EXPECT_TRUE (f.player.hitTest (300, 0));
    EXPECT_TRUE (f.player.hitTest (300, 24));
    EXPECT_FALSE (f.player.hitTest (300, 25));
    EXPECT_FALSE (f.player.hitTest (300, 200));
    EXPECT_FALSE (f.player.hitTest (300, -1));

    // Starts a loop-start gesture; while it runs the player takes the mouse anywhere, and only
    // until the release.
    f.press (2); // loop start gesture
    EXPECT_TRUE (f.player.hitTest (300, 200));
    f.release (2);
    EXPECT_FALSE (f.player.hitTest (300, 200));

    // With a zero-width grid the player takes no hits, even in the ruler.
    f.player.setGridRect ({ 0, 25, 0, 200 });
    EXPECT_FALSE (f.player.hitTest (300, 10));
}

//==============================================================================
TEST (PlayerTest, LoopButtonTogglesLoopingColourAndTheProcessorLoop)
{
    PlayerFixture f;
    TransportControls controls (&f.player);
    auto& loop = controls.getLoopButton();
    // Reads the loop button's current fill colour as ARGB.
    auto colour = [&] { return loop.findColour (juce::TextButton::buttonColourId).getARGB(); };

    // All four buttons start with the same dark fill and white text.
    for (auto* b : { &controls.getRewindButton(), &controls.getStopButton(), &controls.getPlayButton(), &loop })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff2f4f4fu);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);
    }

    // Turning looping on sends the player's loop range to the processor along with the enable
    // flag.
    f.player.setLoopRange (8.0, 24.0);
    click (loop);
    EXPECT_TRUE (f.player.isLooping());
    EXPECT_EQ (colour(), 0xffff8c00u);
    EXPECT_TRUE (f.processor->isLoopEnabled());
    EXPECT_DOUBLE_EQ (f.processor->getLoopStartQ(), 8.0);
    EXPECT_DOUBLE_EQ (f.processor->getLoopEndQ(), 24.0);

    click (loop);
    EXPECT_FALSE (f.player.isLooping());
    EXPECT_EQ (colour(), 0xff2f4f4fu);
    EXPECT_FALSE (f.processor->isLoopEnabled());
    // Toggling the loop never fires the play-state callback.
    EXPECT_TRUE (f.stateCallbacks.empty());
}

TEST (PlayerTest, WorksWithoutAHostOrProcessor)
{
    // Player calls with no processor behind the host, or with no host at all, must still work
    // without faulting.
    FakeHost host; // no processor
    Player player (&host);
    player.setGridRect ({ 0, 25, 640, 200 });
    player.setLooping (true);
    EXPECT_TRUE (player.isLooping());

    Player orphan (nullptr);
    orphan.setGridRect ({ 0, 25, 640, 200 });
    EXPECT_EQ (orphan.xForQuarter (128.0), 640); // 32 bars by default
    orphan.setLooping (true);

    // Controls without a player must ignore clicks; the test passes as long as nothing faults.
    TransportControls controls (nullptr);
    click (controls.getLoopButton());
    click (controls.getPlayButton());
}

TEST (PlayerTest, TransportControlsLayOutFourButtons)
{
    struct Case
    {
        int w, h;
        std::vector<juce::Rectangle<int>> expected;
    };

    // Four equal columns inside a 2 px margin, 26 px tall at a height of 30. At 120 px wide each
    // column is 116 / 4 = 29 px. At 13 px wide the 9 px left split into 2, 2, 2 and 3, the last
    // taking the remainder. At 3 x 3 nothing is left and all four buttons collapse to zero size at
    // the margin corner.
    const Case cases[] = {
        { 120, 30, { { 2, 2, 29, 26 }, { 31, 2, 29, 26 }, { 60, 2, 29, 26 }, { 89, 2, 29, 26 } } },
        { 13, 30, { { 2, 2, 2, 26 }, { 4, 2, 2, 26 }, { 6, 2, 2, 26 }, { 8, 2, 3, 26 } } },
        { 3, 3, { { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        Player player (nullptr);
        TransportControls controls (&player);
        controls.setSize (c.w, c.h);
        const std::vector<juce::Rectangle<int>> actual { controls.getRewindButton().getBounds(), controls.getStopButton().getBounds(),
                                                         controls.getPlayButton().getBounds(), controls.getLoopButton().getBounds() };
        EXPECT_EQ (actual, c.expected) << c.w << " x " << c.h;
    }
}

//==============================================================================
TEST (PlayerTest, PaintsTheRulerMarkersAndPlayHead)
{
    PlayerFixture f;
    f.player.setPositionForDisplay (24.0); // play head at 480

    auto image = f.render();
    EXPECT_EQ (argb (image, 200, 20), 0xff252525u);      // ruler, below the bar numbers
    EXPECT_EQ (argb (image, 8, 6), 0xff006400u);         // loop start marker, looping off
    EXPECT_EQ (argb (image, 312, 6), 0xffb66400u);       // loop end marker, looping off
    EXPECT_EQ (argb (image, 480, 5), 0xffff0000u);       // play head triangle
    EXPECT_EQ (argb (image, 480, 100), 0xffff0000u);     // play head line, 2 px wide
    EXPECT_EQ (argb (image, 481, 100), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0); // no loop tint, no marker lines
    EXPECT_EQ (image.getPixelAt (0, 100).getAlpha(), 0);

    // With looping on, the markers brighten and a tint of alpha about 0x20 covers the ruler and
    // grid between the markers. Each marker also draws a line down the grid. The loop end's orange
    // line sits at x 320, just right of the tint, and nothing is painted at x 321.
    f.player.setLooping (true);
    image = f.render();
    EXPECT_EQ (argb (image, 8, 6), 0xff32cd32u);
    EXPECT_EQ (argb (image, 312, 6), 0xffffa500u);
    EXPECT_NE (argb (image, 200, 20), 0xff252525u);       // tinted ruler inside the loop
    EXPECT_EQ (argb (image, 400, 20), 0xff252525u);       // and plain outside it
    EXPECT_NEAR (image.getPixelAt (100, 100).getAlpha(), 0x20, 2);
    EXPECT_EQ (image.getPixelAt (400, 100).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (0, 100).getAlpha(), 0xb0); // loop start line over the tint
    EXPECT_NEAR (image.getPixelAt (320, 100).getAlpha(), 0xb2, 2); // loop end line, right of the tint
    EXPECT_NEAR (image.getPixelAt (320, 100).getRed(), 0xff, 3);
    EXPECT_NEAR (image.getPixelAt (320, 100).getGreen(), 0xa5, 3);
    EXPECT_NEAR (image.getPixelAt (320, 100).getBlue(), 0x00, 3);
    EXPECT_EQ (image.getPixelAt (321, 100).getAlpha(), 0);
}

TEST (PlayerTest, PaintsNothingWithoutAGrid)
{
    PlayerFixture f;
    // With a zero-size grid nothing is painted, not even the ruler or the markers.
    f.player.setGridRect ({ 0, 25, 0, 0 });
    const auto image = f.render();
    EXPECT_EQ (image.getPixelAt (8, 6).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (300, 10).getAlpha(), 0);
}

TEST (PlayerTest, LabelsEveryBarUpToEightVisibleBarsAndEvenBarsBeyond)
{
    using L = Player::BarLabel;

    // At 8 bars across 640 px each bar is 80 px wide, and each bar from 0 to 8 is labelled at its
    // left x.
    EXPECT_EQ (Player::barsToLabel (640, 8, 0),
               (std::vector<L> { { 0, 0 }, { 1, 80 }, { 2, 160 }, { 3, 240 }, { 4, 320 }, { 5, 400 }, { 6, 480 }, { 7, 560 }, { 8, 640 } }));

    // 9 bars: 71.1 px each, truncated.
    EXPECT_EQ (Player::barsToLabel (640, 9, 0),
               (std::vector<L> { { 0, 0 }, { 2, 142 }, { 4, 284 }, { 6, 426 }, { 8, 568 } }));

    // Scrolled: bars further than 50 px left of the view are skipped.
    EXPECT_EQ (Player::barsToLabel (640, 8, 130),
               (std::vector<L> { { 1, -50 }, { 2, 30 }, { 3, 110 }, { 4, 190 }, { 5, 270 }, { 6, 350 }, { 7, 430 }, { 8, 510 }, { 9, 590 } }));

    // Fully zoomed out, scrolled to the end: no bar past 32.
    const auto end = Player::barsToLabel (640, 32, 100);
    // At 32 visible bars a bar is 20 px wide; the last label must be bar 32 and every label must
    // be an even bar.
    ASSERT_FALSE (end.empty());
    EXPECT_EQ (end.back().bar, 32);
    for (const auto& l : end)
        EXPECT_EQ (l.bar % 2, 0);
}
