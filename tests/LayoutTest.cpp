/*
 * Checks the editor's layout at four window sizes: controls must not overlap except panels meant
 * to lie on top, marked areas such as captions, titles and note areas must stay free, the score
 * box must grow with the window, the default window must keep fixed places, and message box icons
 * must stay inside their boxes. Each test uses one EditorFixture across all its cases, so every
 * case sets tracks, mode and size itself. OverlapCheck gathers problems, and each test reports
 * every failing case at once rather than stopping at the first.
 */
#include "EditorFixture.h"
#include "OverlapCheck.h"
#include "gui/editor/EditorLayout.h"
#include "gui/editor/MorvaneLookAndFeel.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/panels/Parser.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
struct Size
{
    int w, h;
};

// The smallest, the default, a large and the largest window.
const Size sizes[] = { { 800, 400 }, { 1100, 600 }, { 1600, 1000 }, { 2000, 1200 } };

// Adds or removes one track at a time until the editor has exactly n; a count already reached
// leaves it unchanged.
void setTracks (MorvaneVSTEditor& e, int n)
{
    while (e.getNumTracks() < n)
        e.addTrack();
    while (e.getNumTracks() > n)
        e.removeLastTrack();
}

void setMode (MorvaneVSTEditor& e, bool orchestrating)
{
    // The synchronous notification applies the mode change before this returns, so the checks that
    // follow see it.
    e.getModeBox().setSelectedId (orchestrating ? 2 : 1, juce::sendNotificationSync);
}

/** Every case's problems, with the case named. */
juce::String checkEditor (EditorFixture& f, Size s, int tracks, bool orchestrating)
{
    auto& e = f.ed();
    setTracks (e, tracks);
    setMode (e, orchestrating);
    e.setSize (s.w, s.h);

    OverlapCheck check;
    // Panels opened over the window on purpose.
    check.overlays = { &e.getSettingsPanel() };
    // overlays lists components allowed to cover others; the piano roll and arpeggiator panel join
    // only when open.
    if (e.getPianoRoll() != nullptr)
        check.overlays.push_back (e.getPianoRoll());
    if (e.getArpeggiatorPanel() != nullptr)
        check.overlays.push_back (e.getArpeggiatorPanel());

    check.check (e);
    check.checkFree (e, e.currentLayout().tracksCaption, "\"Tracks\"");
    check.checkFree (e, e.currentLayout().lamp, "MIDI IN lamp");

    // The window keeps the user's size, whatever the number of tracks.
    if (e.getWidth() != s.w || e.getHeight() != s.h)
        check.problems.add ("window became " + e.getBounds().toString());

    // An empty string marks a passing case, so the caller can simply concatenate all cases.
    if (check.problems.isEmpty())
        return {};

    return juce::String (s.w) + "x" + juce::String (s.h) + ", " + juce::String (tracks) + " tracks, "
           + (orchestrating ? "ORCHESTRATOR" : "SEQUENCER") + ":\n" + check.report() + "\n";
}
} // namespace

TEST (Layout, NoControlsCoverEachOtherAtAnyAllowedSize)
{
    EditorFixture f;
    juce::String failures;

    // 4 sizes × 3 track counts × 2 modes give 24 cases on the same editor.
    for (auto s : sizes)
        for (int tracks : { 1, 4, 16 })
            for (bool orchestrating : { false, true })
                failures += checkEditor (f, s, tracks, orchestrating);

    EXPECT_TRUE (failures.isEmpty()) << failures;
}

TEST (Layout, PianoRollControlsLeaveTitleNotesAndLaneFree)
{
    EditorFixture f;
    auto& e = f.ed();
    // One clip with one note, so there is a clip for the piano roll to open on.
    e.addClip (Clip{ 1, 8, 4, { Note{ 60, 0, 480, 100 } }, {}, {} });
    e.openPianoRoll (&e.getClip (0));
    auto& roll = *e.getPianoRoll();
    juce::String failures;

    for (auto s : sizes)
    {
        // The roll stays open while the window is resized, so each size checks the roll as laid
        // out for that size.
        e.setSize (s.w, s.h);
        OverlapCheck check;
        check.check (roll);
        check.checkFree (roll, roll.getTitleArea(), "title");
        check.checkFree (roll, roll.getView().noteArea, "note area");
        check.checkFree (roll, roll.getView().laneArea, "lane");
        check.checkFree (roll, roll.getBarLabelStrip(), "bar numbers");

        if (! check.problems.isEmpty())
            failures += juce::String (s.w) + "x" + juce::String (s.h) + ":\n" + check.report() + "\n";
    }

    EXPECT_TRUE (failures.isEmpty()) << failures;
}

TEST (Layout, PanelsHaveNoCoveredControls)
{
    EditorFixture f;
    auto& e = f.ed();
    e.openArpeggiatorEditor (0);
    juce::String failures;

    for (auto s : sizes)
    {
        e.setSize (s.w, s.h);
        auto& settings = e.getSettingsPanel();
        settings.setVisible (true);
        settings.getVirtualPortsButton().setVisible (true); // shown where the system can make ports

        OverlapCheck check;
        check.check (settings);
        check.check (*e.getArpeggiatorPanel());
        check.check (e.getParser());

        // The settings title is not cut by the buttons beside it.
        auto& title = settings.getTitleLabel();
        // Compares the title text's width with the label's width minus its border; e.g. 130.5 px
        // of text in a 120 px room is reported.
        const auto textWidth = title.getFont().getStringWidthFloat (title.getText());
        const auto room = title.getBorderSize().subtractedFrom (title.getLocalBounds()).getWidth();
        if (textWidth > (float) room)
            check.problems.add ("settings title needs " + juce::String (textWidth) + " px, has " + juce::String (room));

        if (! check.problems.isEmpty())
            failures += juce::String (s.w) + "x" + juce::String (s.h) + ":\n" + check.report() + "\n";
    }

    EXPECT_TRUE (failures.isEmpty()) << failures;
}

TEST (Layout, ScoreBoxGrowsWithTheWindow)
{
    EditorFixture f;
    auto& e = f.ed();
    // Starting from 0, each larger size must give a strictly taller parser, whose bottom must stay
    // inside the window.
    int last = 0;

    for (auto s : sizes)
    {
        e.setSize (s.w, s.h);
        const auto h = e.getParser().getHeight();
        EXPECT_GT (h, last) << s.w << "x" << s.h;
        EXPECT_LE (e.getParser().getBottom(), s.h);
        last = h;
    }

    // The largest size must also reach an absolute minimum height.
    e.setSize (2000, 1200);
    EXPECT_GE (e.getParser().getHeight(), 600);
}

TEST (Layout, DefaultWindowKeepsTheClassicPlaces)
{
    EditorFixture f;
    auto& e = f.ed();
    setMode (e, true);
    using R = juce::Rectangle<int>;
    // Exact rectangles at the default size, so any change that moves these controls fails here.
    EXPECT_EQ (e.getArrangementArea(), R (210, 130, 880, 200));
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::addTrackButton).getBounds(), R (10, 15, 90, 30));
    EXPECT_EQ (e.getScaleBox().getBounds(), R (645, 15, 110, 30));
    // "-" moves right of the scale box it used to cover; the rest keep their order.
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::zoomOutButton).getBounds(), R (765, 10, 30, 30));
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::loadMidiButton).getBounds(), R (955, 10, 100, 30));
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::midiSettingsButton).getBounds(), R (940, 45, 120, 30));
    // The tool row ends above the ruler (which starts 25 px above the tracks).
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::selectButton).getBounds(), R (220, 76, 70, 28));
    EXPECT_EQ (e.getPlayer().getY(), 105);
    // The history buttons after the grid box, then "Follow".
    EXPECT_EQ (e.getUndoButton().getBounds(), R (785, 76, 60, 28));
    EXPECT_EQ (e.getRedoButton().getBounds(), R (850, 76, 60, 28));
    EXPECT_EQ (e.getFollowButton().getBounds(), R (920, 76, 70, 28));

    // At the largest width the zoom-out button moves with the window: 1650 here against 765 at the
    // default width.
    e.setSize (2000, 1200);
    EXPECT_EQ (e.getButton (MorvaneVSTEditor::zoomOutButton).getBounds(), R (1650, 10, 30, 30));
}

TEST (Layout, MessageBoxIconsStayInsideTheirBoxes)
{
    // (A message box needs a screen to be built; its icon's place is checked here.)
    for (int h = 60; h <= 400; h += 7)
    {
        for (int w : { 350, 500 })
        {
            const juce::Rectangle<int> box (1, 1, w - 2, h - 2);
            const auto icon = MorvaneLookAndFeel::alertIconArea (box);
            EXPECT_TRUE (box.reduced (4).contains (icon)) << icon.toString() << " in " << box.toString();
            EXPECT_LE (icon.getRight(), box.getX() + 80); // left of the text
            // The icon must be at least 36 px wide, or h - 26 in shorter boxes; e.g. h = 60 allows
            // 34.
            EXPECT_GE (icon.getWidth(), juce::jmin (36, h - 26));
        }
    }
}
