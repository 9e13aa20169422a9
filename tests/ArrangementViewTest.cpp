#include "EditorFixture.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
struct ViewFixture : EditorFixture
{
    ScoreComponent& clip (int track, int startQ, int lengthQ) { return ed().addClip ({ track, startQ, lengthQ, {}, {}, {} }); }

    std::vector<std::tuple<int, int, int>> placement()
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& c : ed().getClipValues())
            out.emplace_back (c.track, c.startQ, c.lengthQ);
        return out;
    }

    /** A point in clip-layer coordinates, as the editor sees it. */
    juce::Point<int> layer (int x, int y) const { return editor->getArrangementArea().getPosition() + juce::Point<int> (x, y); }

    using Places = std::vector<std::tuple<int, int, int>>;
};
} // namespace

TEST (ArrangementView, Geometry)
{
    ViewFixture f;
    auto& e = f.ed();
    ASSERT_EQ (e.getArrangementArea().getWidth(), 880);
    EXPECT_EQ (e.quarterToX (10), 68);
    EXPECT_EQ (e.xToQuarter (68), 9); // 68 × 128 / 880 = 9.9
    EXPECT_EQ (e.xToQuarter (69), 10);

    // A clip beyond the last track sits on the last row, one below 1 on the first.
    EXPECT_EQ (e.clipBounds ({ 9, 10, 4, {}, {}, {} }), juce::Rectangle<int> (68, 3 * 50 + 6, 28, 38));
    EXPECT_EQ (e.clipBounds ({ 0, 0, 1, {}, {}, {} }), juce::Rectangle<int> (0, 6, 6, 38));
}

TEST (ArrangementView, DrawCreatesFreeClipsOnly)
{
    ViewFixture f;
    f.clip (1, 8, 4);
    f.useTool (MorvaneVSTEditor::drawButton);

    // A press on a covered quarter starts nothing.
    f.gesture (f.at (9, 0), f.at (14, 0));
    EXPECT_EQ (f.placement(), (ViewFixture::Places { { 1, 8, 4 } }));

    // Drawing across the clip stops at its start.
    f.gesture (f.at (2, 0), f.at (20, 0));
    EXPECT_EQ (f.placement(), (ViewFixture::Places { { 1, 8, 4 }, { 1, 2, 6 } }));
    EXPECT_EQ (f.ed().getSelectedClip(), nullptr);
    EXPECT_TRUE (f.ed().getClip (1).clip.notes.empty());

    // A single press makes a one-quarter clip; presses outside the rows make nothing.
    f.gesture (f.at (30, 2), f.at (30, 2));
    EXPECT_EQ (std::get<2> (f.placement().back()), 1);
    f.gesture ({ 400, 600 }, { 420, 600 });
    f.gesture ({ 100, 200 }, { 420, 200 });
    EXPECT_EQ (f.ed().getNumClips(), 3);
}

TEST (ArrangementView, ResizeOnlyFromTheRightEdgeStrip)
{
    ViewFixture f;
    f.clip (1, 0, 4); // 27 px wide: the strip is x 23..27 and y 6..44
    f.useTool (MorvaneVSTEditor::resizeButton);

    struct Case { int x, y; bool starts; };
    for (auto c : { Case { 22, 20, false }, Case { 23, 20, true }, Case { 27, 44, true }, Case { 28, 20, false }, Case { 25, 45, false } })
    {
        f.press (f.layer (c.x, c.y));
        const bool started = f.ed().getSelectedClip() != nullptr;
        f.release (f.layer (c.x, c.y));
        EXPECT_EQ (started, c.starts) << c.x << "," << c.y;
        f.ed().getButton (MorvaneVSTEditor::selectButton).onClick();
        f.press ({ 5, 5 }); // deselect
        f.useTool (MorvaneVSTEditor::resizeButton);
    }

    // Resizing stops before another clip and at the end of the arrangement.
    f.clip (1, 10, 2);
    f.gesture (f.layer (25, 20), f.layer (f.ed().quarterToX (20), 20));
    EXPECT_EQ (f.placement()[0], std::make_tuple (1, 0, 4)); // 20 would overlap: refused
    // The pointer on quarter line 8: the clip ends there (it used to run
    // ahead to 9, counting whole pixels per quarter).
    f.gesture (f.layer (25, 20), f.layer (f.ed().quarterToX (8), 20));
    EXPECT_EQ (f.placement()[0], std::make_tuple (1, 0, 8));

    f.clip (2, 120, 4);
    const auto strip = f.ed().clipBounds ({ 2, 120, 4, {}, {}, {} });
    f.gesture (f.layer (strip.getRight(), 60), f.layer (879, 60));
    EXPECT_EQ (f.placement()[2], std::make_tuple (2, 120, 8)); // the nearest line to the last pixel is 128
    f.gesture (f.layer (f.ed().clipBounds ({ 2, 120, 8, {}, {}, {} }).getRight(), 60), f.layer (2000, 60));
    EXPECT_LE (std::get<1> (f.placement()[2]) + std::get<2> (f.placement()[2]), 132);
}

TEST (ArrangementView, MovingKeepsClipsApartAndInside)
{
    ViewFixture f;
    f.clip (1, 0, 4);
    f.clip (1, 8, 4);

    // Onto the other clip: it stays where it was.
    f.gesture (f.at (0, 0), f.at (9, 0, 6));
    EXPECT_EQ (f.placement()[0], std::make_tuple (1, 0, 4));

    // To another row and a free place.
    f.gesture (f.at (0, 0), f.at (20, 2, 6));
    EXPECT_EQ (f.placement()[0], std::make_tuple (3, 20, 4));

    // Past the end: a 4-quarter clip aimed at 130 lands at 128.
    f.ed().getButton (MorvaneVSTEditor::zoomOutButton).onClick(); // 33 bars: all 132 quarters visible
    f.gesture (f.at (20, 2), f.at (130, 2, 6));
    EXPECT_EQ (f.placement()[0], std::make_tuple (3, 128, 4));

    // Leaving the area starts a drag-out; the clip stays for the rest of the gesture.
    f.press (f.at (128, 2));
    f.drag (f.at (100, 9, 6));
    f.drag (f.at (100, 1, 6));
    f.release (f.at (100, 1, 6));
    EXPECT_EQ (f.placement()[0], std::make_tuple (3, 128, 4));
}

TEST (ArrangementView, SelectionAndDelete)
{
    ViewFixture f;
    f.clip (1, 0, 4);
    f.clip (2, 0, 4);

    f.press (f.at (1, 1));
    f.release (f.at (1, 1));
    ASSERT_EQ (f.ed().getSelectedClip(), &f.ed().getClip (1));
    EXPECT_EQ (f.placement()[1], std::make_tuple (2, 0, 4)); // a press without a move changes nothing

    // Delete only with the Select tool.
    f.useTool (MorvaneVSTEditor::drawButton);
    EXPECT_FALSE (f.ed().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (f.ed().getNumClips(), 2);
    f.useTool (MorvaneVSTEditor::selectButton);
    EXPECT_FALSE (f.ed().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (f.ed().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (f.placement(), (ViewFixture::Places { { 1, 0, 4 } }));
    EXPECT_EQ (f.ed().getSelectedClip(), nullptr);

    // A press on empty space deselects.
    f.press (f.at (1, 0));
    EXPECT_NE (f.ed().getSelectedClip(), nullptr);
    f.press (f.at (60, 3));
    EXPECT_EQ (f.ed().getSelectedClip(), nullptr);
    EXPECT_FALSE (f.ed().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

TEST (ArrangementView, ClipThumbnails)
{
    EXPECT_EQ (ScoreComponent::emptyClipBars (27).front(), juce::Rectangle<int> (6, 4, 6, 4));
    EXPECT_EQ (ScoreComponent::emptyClipBars (120).back(), juce::Rectangle<int> (6, 28, 36, 4));

    Clip c { 1, 0, 4, { { 60, 0, 960, 100 }, { 72, 1920, 1920, 100 } }, {}, {} };
    const auto r = ScoreComponent::noteThumbnails (c, 108, 38);
    ASSERT_EQ (r.size(), 2u);
    // fw 100, fh 26, range 13: pitch 60 at the bottom, 72 at the top.
    EXPECT_EQ (r[0], juce::Rectangle<int> (4, 32, 25, 2));
    EXPECT_EQ (r[1], juce::Rectangle<int> (54, 7, 50, 2)); // (1 - 12/13) × 26 truncates to 1
    EXPECT_TRUE (ScoreComponent::noteThumbnails (c, 8, 38).empty());
    EXPECT_TRUE (ScoreComponent::noteThumbnails (c, 108, 12).empty());
}

TEST (ArrangementView, PaintsAreaSelectionAndClips)
{
    ViewFixture f;
    f.clip (1, 4, 4);
    f.press (f.at (5, 0));
    juce::Image image (juce::Image::ARGB, f.ed().getWidth(), f.ed().getHeight(), true);
    {
        juce::Graphics g (image);
        f.ed().paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getPixelAt (600, 300).getARGB(), 0xff474747u); // empty area
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff303030u);      // header corner
    EXPECT_EQ (image.getPixelAt (150, 400).getARGB(), 0xff555555u);  // window background

    // The yellow selection outline, 2 px outside the clip.
    const auto clipInEditor = f.ed().getClip (0).getBounds() + f.ed().getArrangementArea().getPosition();
    const auto outline = image.getPixelAt (clipInEditor.getX() - 2, clipInEditor.getCentreY());
    EXPECT_GT (outline.getRed(), 150);
    EXPECT_GT (outline.getGreen(), 150);
    EXPECT_LT (outline.getBlue(), 120);
}

TEST (Transport, PlayRendersTheArrangementAndStopSilencesThePorts)
{
    EditorFixture f;
    f.ed().addClip ({ 1, 0, 4, { { 60, 0, 3840, 100 } }, {}, {} });
    f.ed().addClip ({ 2, 0, 4, { { 64, 480, 960, 90 } }, {}, {} });

    f.ed().getTransport().getPlayButton().onClick();
    EXPECT_TRUE (f.processor->isPlaying());
    EXPECT_EQ (f.ed().getPlayer().getPlayState(), Player::playing);

    std::vector<Event> all;
    for (int i = 0; i < 30; ++i)
        for (auto& ev : f.render (512))
            all.push_back (ev);

    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0], ev (0, { 0x90, 60, 100 }));
    EXPECT_EQ (all[1].status(), 0x91);

    f.devices->clearMessages();
    f.ed().getTransport().getStopButton().onClick();
    EXPECT_FALSE (f.processor->isPlaying());
    EXPECT_EQ (f.ed().getPlayer().getPosition(), 0.0);
    EXPECT_EQ (f.processor->getPositionQ(), 0.0);
    EXPECT_EQ (f.devices->messagesFor (0), (std::vector<juce::uint32> { MidiOutputPort::packShortMessage (0x80, 60, 0), MidiOutputPort::packShortMessage (0xB0, 123, 0) }));
    EXPECT_EQ (f.devices->messagesFor (1), (std::vector<juce::uint32> { MidiOutputPort::packShortMessage (0x81, 64, 0), MidiOutputPort::packShortMessage (0xB1, 123, 0) }));
    for (int port = 2; port < 16; ++port)
        EXPECT_EQ (f.devices->messagesFor (port), std::vector<juce::uint32> { MidiOutputPort::packShortMessage (0xB0 + port, 123, 0) });

    // The timer follows a processor that starts by itself.
    f.processor->startPlayback();
    f.ed().timerCallback();
    EXPECT_EQ (f.ed().getPlayer().getPlayState(), Player::playing);
    f.processor->stopPlayback();
    f.ed().timerCallback();
    EXPECT_EQ (f.ed().getPlayer().getPlayState(), Player::stopped);
}
