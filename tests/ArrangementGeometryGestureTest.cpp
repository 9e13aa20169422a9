#include "EditorFixture.h"
#include "gui/editor/ArrangementScroller.h"
#include "gui/panels/Parser.h"

#include <gtest/gtest.h>

#include <random>

using namespace morvane;
using namespace morvane::test;

namespace
{
struct GestureFixture : EditorFixture
{
    juce::MouseEvent mouseWith (juce::Point<int> p, juce::ModifierKeys mods) const
    {
        auto* c = editor.get();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, c, c, now, p.toFloat(), now, 1, false };
    }

    void wheel (juce::Point<int> p, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails w{};
        w.deltaY = deltaY;
        editor->mouseWheelMove (mouseWith (p, mods), w);
    }

    void setBars (int bars) { ed().model().setVisibleBars (bars); }

    /** Scrolls the way the scroll bar does. */
    void scrollTo (int x) { ed().getScrollBar().setCurrentRangeStart ((double) x, juce::sendNotificationSync); }

    /** Scrolls so that quarter q is in view. */
    void show (int q) { scrollTo (ArrangementScroller::scrollToShow (ed().geometry(), q + 0.5)); }

    const Clip& clip (int i) { return ed().getClip (i).clip; }

    // One wheel notch as JUCE reports it on this platform.
    static float notch() { return 50.0f / 256.0f; }
};
} // namespace

TEST (ArrangementGeometry, ScrollingReachesTheLastQuarterAtEverySizeAndZoom)
{
    GestureFixture f;
    auto& e = f.ed();

    for (auto size : { juce::Point<int> (800, 400), juce::Point<int> (1100, 600), juce::Point<int> (2000, 1200) })
    {
        for (int bars : { 1, 8, 16, 32 })
        {
            e.setSize (size.x, size.y);
            f.setBars (bars);
            f.scrollTo (1 << 20); // the bar clamps it to its end

            const auto A = e.getArrangementArea().getWidth();
            const auto& bar = e.getScrollBar();
            SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y) + ", " + juce::String (bars) + " bars");

            // The bar's range is the exact width of all quarters ...
            EXPECT_EQ (bar.getMaximumRangeLimit(), (double) ((juce::int64) A * 132 / (bars * 4)));
            EXPECT_EQ (bar.getCurrentRange().getEnd(), bar.getMaximumRangeLimit());
            // ... so at its end the last quarter is in view and ends at the right edge.
            EXPECT_EQ (e.xToQuarter (A - 1), 131);
            EXPECT_EQ (e.quarterToX (132), A);
            EXPECT_LT (e.quarterToX (131), A);
        }
    }
}

TEST (ArrangementGeometry, ResizeEndsOnTheQuarterUnderThePointer)
{
    GestureFixture f;
    auto& e = f.ed();
    e.addClip ({ 1, 4, 2, {}, {}, {} });
    f.useTool (MorvaneVSTEditor::resizeButton);

    // The pointer positions and more, at two zooms.
    for (int bars : { 32, 12 })
    {
        f.setBars (bars);

        for (int q : { 5, 8, 20, 40, 80, 100, 127, 131 })
        {
            e.model().setClip (0, { 1, 4, 2, {}, {}, {} }, "back to two quarters");
            const auto strip = e.getClip (0).getBounds();
            f.press (e.getClipLayer().getBounds().getPosition() + juce::Point<int> (strip.getRight() - 1, strip.getCentreY()));
            f.show (q);
            const auto quarterWidth = e.quarterToX (q + 1) - e.quarterToX (q);

            // Just right of the quarter line, and just left of it.
            for (int dx : { 1, -1, quarterWidth / 3, -quarterWidth / 3 })
            {
                f.drag (f.at (q, 0, dx));
                EXPECT_EQ (f.clip (0).startQ + f.clip (0).lengthQ, q) << bars << " bars, quarter " << q << ", dx " << dx;
            }

            f.release (f.at (q, 0));
            f.scrollTo (0);
        }
    }
}

TEST (ArrangementGeometry, MovingStraightDownKeepsTheQuarter)
{
    GestureFixture f;
    auto& e = f.ed();
    e.addClip ({ 1, 9, 4, {}, {}, {} });

    // Eight places to take the clip by, at zooms where quarters are not
    // whole pixels wide.
    for (int bars : { 32, 27, 13, 5 })
    {
        f.setBars (bars);
        f.show (9);
        const auto b = e.getClip (0).getBounds() + e.getClipLayer().getPosition();

        for (int i = 0; i < 8; ++i)
        {
            const juce::Point<int> grab (b.getX() + 1 + (b.getWidth() - 2) * i / 7, b.getY() + 5 + 4 * i);
            const auto before = f.clip (0);
            f.press (grab);
            f.drag (grab + juce::Point<int> (0, 50));
            f.release (grab + juce::Point<int> (0, 50));
            EXPECT_EQ (f.clip (0).startQ, before.startQ) << bars << " bars, grab " << i;
            EXPECT_EQ (f.clip (0).track, before.track + 1) << bars << " bars, grab " << i;

            // And back up, again without a sideways step.
            const auto moved = e.getClip (0).getBounds() + e.getClipLayer().getPosition();
            const juce::Point<int> again (moved.getX() + (grab.x - b.getX()), moved.getY() + (grab.y - b.getY()));
            f.gesture (again, again - juce::Point<int> (0, 50));
            EXPECT_EQ (f.clip (0).startQ, before.startQ);
            EXPECT_EQ (f.clip (0).track, before.track);
        }
    }
}

TEST (ArrangementGeometry, MovingSidewaysGoesByWholeQuartersFromAnyGrabPoint)
{
    GestureFixture f;
    auto& e = f.ed();
    e.addClip ({ 2, 40, 4, {}, {}, {} });
    const auto seed = 2026121420u;
    std::mt19937 rng (seed);

    for (int run = 0; run < 400; ++run)
    {
        const auto bars = std::uniform_int_distribution<int> (6, 33) (rng);
        f.setBars (bars);
        f.scrollTo (0);
        const auto start = std::uniform_int_distribution<int> (0, 100) (rng);
        e.model().setClip (0, { 2, start, 4, {}, {}, {} }, "place");
        // The clip a third of the way in, so the move stays in the window.
        f.scrollTo ((int) e.geometry().offsetOf ((juce::int64) start) - e.getArrangementArea().getWidth() / 3);
        // Taken by a part of it that is in view.
        const auto b = (e.getClip (0).getBounds() + e.getClipLayer().getPosition()).getIntersection (e.getArrangementArea());
        const auto grabX = b.getX() + std::uniform_int_distribution<int> (0, juce::jmax (0, b.getWidth() - 1)) (rng);
        const auto shift = std::uniform_int_distribution<int> (-3, 3) (rng);
        const auto target = juce::jlimit (0, 128, start + shift);
        const auto dx = e.quarterToX (target) - e.quarterToX (start);
        const juce::Point<int> grab (grabX, b.getCentreY());

        f.gesture (grab, grab + juce::Point<int> (dx, 0));
        ASSERT_EQ (f.clip (0).startQ, target) << "seed " << seed << " run " << run << ": " << bars << " bars, from " << start << " by " << shift;
        ASSERT_EQ (f.clip (0).track, 2) << "seed " << seed << " run " << run;
    }
}

TEST (ArrangementGeometry, DragOutOnlyWhenThePointerLeavesTheWindowOrWithAModifier)
{
    GestureFixture f;
    auto& e = f.ed();
    juce::StringArray drags;
    e.onExternalDrag = [&] (const juce::String& path)
    { drags.add (path); };
    e.addClip ({ 1, 8, 4, { { 60, 0, 480, 100 } }, {}, {} });
    const auto grab = f.at (9, 0);

    // Overshooting the grid inside the window only clamps the move.
    for (auto p : { juce::Point<int> (grab.x, 110), juce::Point<int> (5, grab.y), juce::Point<int> (e.getWidth() - 3, grab.y), juce::Point<int> (grab.x, e.getHeight() - 5) })
    {
        f.gesture (grab, p);
        EXPECT_EQ (drags.size(), 0) << p.toString();
        f.gesture (f.at (f.clip (0).startQ + 1, f.clip (0).track - 1), grab);
    }

    // Out of the window: a drag-out.
    f.press (grab);
    f.drag ({ grab.x, -10 });
    f.release ({ grab.x, -10 });
    EXPECT_EQ (drags.size(), 1);

    // With Alt, leaving the grid is enough.
    e.mouseDown (f.mouseWith (grab, juce::ModifierKeys::altModifier));
    e.mouseDrag (f.mouseWith ({ grab.x, 110 }, juce::ModifierKeys::altModifier));
    e.mouseUp (f.mouseWith ({ grab.x, 110 }, juce::ModifierKeys::altModifier));
    EXPECT_EQ (drags.size(), 2);

    for (const auto& d : drags)
        juce::File (d).deleteFile();
}

TEST (ArrangementGeometry, SixteenTracksScrollInASixHundredPixelWindow)
{
    GestureFixture f;
    auto& e = f.ed();
    e.setSize (1100, 600);

    for (int i = e.getNumTracks(); i < 16; ++i)
        e.addTrack();

    // The window keeps its size; whole rows show and a scroll bar appears.
    EXPECT_EQ (e.getHeight(), 600);
    const auto rows = e.getArrangementArea().getHeight() / 50;
    EXPECT_GE (rows, 3);
    EXPECT_LT (rows, 16);
    EXPECT_EQ (e.getArrangementArea().getHeight() % 50, 0);
    EXPECT_TRUE (e.getVerticalScrollBar().isVisible());
    EXPECT_LE (e.getParser().getBottom(), 600);

    e.addClip ({ 16, 8, 4, {}, {}, {} });
    EXPECT_FALSE (e.getTrack (15).isVisible());

    // Scroll to the end with the bar: the last track and its clip are in view.
    e.getVerticalScrollBar().setCurrentRangeStart (100.0, juce::sendNotificationSync);
    EXPECT_EQ (e.getTopRow(), 16 - rows);
    EXPECT_TRUE (e.getTrack (15).isVisible());
    EXPECT_FALSE (e.getTrack (0).isVisible());
    EXPECT_EQ (e.getTrack (15).getBottom(), e.getArrangementArea().getBottom());
    EXPECT_EQ (e.getClip (0).getBottom() + e.getClipLayer().getY() + 6, e.getArrangementArea().getBottom());

    // Gestures work on the scrolled rows: draw on the last one, move up a row.
    f.useTool (MorvaneVSTEditor::drawButton);
    f.gesture (f.at (20, rows - 1), f.at (23, rows - 1));
    ASSERT_EQ (e.getNumClips(), 2);
    EXPECT_EQ (f.clip (1).track, 16);
    EXPECT_EQ (f.clip (1).startQ, 20);
    f.useTool (MorvaneVSTEditor::selectButton);
    f.gesture (f.at (21, rows - 1), f.at (21, rows - 2));
    EXPECT_EQ (f.clip (1).track, 15);
    EXPECT_EQ (f.clip (1).startQ, 20);

    // The wheel goes back up a row per notch, and stops at the top.
    const auto inGrid = f.at (60, 0);
    f.wheel (inGrid, f.notch());
    EXPECT_EQ (e.getTopRow(), 16 - rows - 1);
    for (int i = 0; i < 20; ++i)
        f.wheel (inGrid, f.notch());
    EXPECT_EQ (e.getTopRow(), 0);
    EXPECT_TRUE (e.getTrack (0).isVisible());
}

TEST (ArrangementGeometry, WheelScrollsSidewaysAndCtrlWheelZoomsAtThePointer)
{
    GestureFixture f;
    auto& e = f.ed();
    EXPECT_EQ (e.getScrollX(), 0);

    // All four tracks fit: the wheel scrolls sideways, as Shift+wheel does.
    f.wheel (f.at (10, 1), -f.notch());
    const auto one = e.getScrollX();
    EXPECT_GT (one, 0);
    f.wheel (f.at (10, 1), -f.notch(), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (e.getScrollX(), 2 * one);
    for (int i = 0; i < 500; ++i)
        f.wheel (f.at (10, 1), f.notch(), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (e.getScrollX(), 0);

    // Ctrl+wheel zooms in and out with the quarter under the pointer in place.
    for (int q : { 3, 40, 77, 120 })
    {
        f.setBars (32);
        f.scrollTo (0);
        const auto x = e.quarterToX (q);
        const auto p = juce::Point<int> (e.getArrangementArea().getX() + x, f.at (0, 1).y);

        for (int notches : { 1, 3, 8, -2 })
        {
            const auto before = e.getVisibleBars();
            f.wheel (p, notches * f.notch(), juce::ModifierKeys::ctrlModifier);
            EXPECT_EQ (e.getVisibleBars(), juce::jlimit (1, 33, before - notches));
            const auto exact = e.geometry().xToQuarterExact (x);
            // The quarter under the pointer stays there, unless the view had to stop at an end.
            if (e.getScrollX() > 0 && e.getScrollX() < e.geometry().maxScrollX())
                EXPECT_NEAR (exact, q, 0.6) << "quarter " << q << ", " << e.getVisibleBars() << " bars";
        }
    }
}

TEST (ArrangementGeometry, FollowKeepsThePlayHeadInView)
{
    GestureFixture f;
    auto& e = f.ed();
    f.setBars (4);
    EXPECT_TRUE (e.getFollowButton().getToggleState());

    for (double q : { 2.0, 15.5, 17.0, 60.25, 131.0, 3.0 })
    {
        e.getPlayer().setPositionForDisplay (q);
        e.followPlayHead();
        const auto x = e.getPlayer().xForQuarter (q);
        EXPECT_GE (x, 0) << q;
        EXPECT_LT (x, e.getArrangementArea().getWidth()) << q;
    }

    // Off: the view stays.
    e.getFollowButton().setToggleState (false, juce::dontSendNotification);
    const auto kept = e.getScrollX();
    e.getPlayer().setPositionForDisplay (100.0);
    e.followPlayHead();
    EXPECT_EQ (e.getScrollX(), kept);
}

TEST (ArrangementGeometry, RemovedTracksClipIsNotDrawnOnTheLastRow)
{
    GestureFixture f;
    auto& e = f.ed();
    e.addClip ({ 4, 8, 4, {}, {}, {} });
    EXPECT_TRUE (e.getClip (0).isVisible());
    e.removeLastTrack();
    ASSERT_EQ (e.getNumTracks(), 3);

    if (e.getNumClips() == 1 && e.getClip (0).clip.track == 4)
        EXPECT_FALSE (e.getClip (0).isVisible());

    e.addTrack();
    if (e.getNumClips() == 1)
        EXPECT_TRUE (e.getClip (0).isVisible());
}

TEST (ArrangementGeometry, TheVerticalScrollBarShowsWhereRowsAreHidden)
{
    GestureFixture f;
    auto& e = f.ed();

    for (auto size : { juce::Point<int> (800, 400), juce::Point<int> (1100, 600) })
    {
        e.setSize (size.x, size.y);
        auto& bar = e.getVerticalScrollBar();
        const auto hidden = e.getArrangementArea().getHeight() / 50 < e.getNumTracks();
        EXPECT_EQ (bar.isVisible(), hidden) << size.toString();

        if (! hidden)
            continue;

        EXPECT_TRUE (e.getLocalBounds().contains (bar.getBounds())) << bar.getBounds().toString();
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
        int painted = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (painted, 4) << "no thumb drawn in " << bar.getBounds().toString() << " range " << bar.getCurrentRangeStart() << "+" << bar.getCurrentRangeSize() << " of " << bar.getMaximumRangeLimit();
    }
}
