#include "EditorFixture.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;

Clip clipAt (int track, int startQ, int lengthQ) { return { track, startQ, lengthQ, {}, {}, {} }; }

/** The editor with clips and a way to press with modifiers. */
struct Arrangement : EditorFixture
{
    explicit Arrangement (std::vector<Clip> clips)
    {
        for (const auto& c : clips)
            EXPECT_GE (ed().model().addClip (c), 0);
        ed().onMessageBox = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
        { messages.add (title + ": " + message); };
    }

    juce::MouseEvent event (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p.toFloat(), now, 1, false };
    }

    void click (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        ed().mouseDown (event (ed(), p, mods));
        ed().mouseUp (event (ed(), p, mods));
    }

    void band (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = {})
    {
        ed().mouseDown (event (ed(), from, mods));
        ed().mouseDrag (event (ed(), to, mods));
        EXPECT_FALSE (ed().getRubberBand().isEmpty());
        ed().mouseUp (event (ed(), to, mods));
        EXPECT_TRUE (ed().getRubberBand().isEmpty());
    }

    bool key (int code, juce::ModifierKeys mods = {}) { return ed().keyPressed (juce::KeyPress (code, mods, 0)); }

    std::vector<Clip> clips() const { return editor->model().get().clips; }
    juce::String lastStep() { return ed().model().getUndoManager().getUndoDescription(); }

    juce::StringArray messages;
};

using Indices = std::vector<int>;
} // namespace

TEST (SelectionEditor, ClickShiftClickRubberBandSelectAllAndDelete)
{
    Arrangement a ({ clipAt (1, 0, 4), clipAt (2, 8, 4), clipAt (3, 16, 4), clipAt (1, 20, 4) });
    auto& e = a.ed();

    a.click (a.at (1, 0));
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 0 }));
    a.click (a.at (9, 1), shift);
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 0, 1 }));
    a.click (a.at (1, 0), shift);
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 1 }));
    EXPECT_EQ (e.getSelectedIndex(), 1);

    // A band over empty space from row 1 to row 2 catches clips 1 and 2;
    // with Shift it adds to what was selected.
    a.band (a.at (6, 1), a.at (17, 2));
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 1, 2 }));
    a.click (a.at (40, 3));
    EXPECT_TRUE (e.getSelectedIndices().empty());
    a.click (a.at (21, 0));
    a.band (a.at (6, 1), a.at (9, 1) + juce::Point<int> (0, 5), shift);
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 1, 3 }));

    // Every selected clip is drawn highlighted, and the band while it is dragged.
    const auto yellowish = [&] (int clip)
    {
        const auto shot = e.createComponentSnapshot (e.getLocalBounds());
        const auto b = e.getLocalArea (&e.getClipLayer(), e.getClip (clip).getBounds());
        const auto c = shot.getPixelAt (b.getX() - 2, b.getCentreY());
        return c.getRed() > c.getBlue() + 60;
    };
    EXPECT_TRUE (yellowish (1));
    EXPECT_TRUE (yellowish (3));
    EXPECT_FALSE (yellowish (0));
    e.mouseDown (a.event (e, a.at (60, 0), {}));
    e.mouseDrag (a.event (e, a.at (70, 2), {}));
    const auto band = e.getRubberBand();
    const auto inside = e.createComponentSnapshot (e.getLocalBounds()).getPixelAt (band.getCentreX(), band.getCentreY());
    EXPECT_GT (inside.getBrightness(), juce::Colour (0xff474747).getBrightness());
    e.mouseUp (a.event (e, a.at (70, 2), {}));

    // A plain click on one of them selects it alone.
    a.click (a.at (9, 1));
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 1 }));

    EXPECT_TRUE (a.key ('a', ctrl));
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 0, 1, 2, 3 }));

    // Delete takes the whole selection as one step.
    EXPECT_TRUE (a.key (juce::KeyPress::deleteKey));
    EXPECT_EQ (e.getNumClips(), 0);
    EXPECT_EQ (a.lastStep(), "Delete 4 clips");
    EXPECT_TRUE (a.key ('z', ctrl));
    EXPECT_EQ (e.getNumClips(), 4);

    // The Delete button too.
    a.click (a.at (1, 0));
    a.click (a.at (17, 2), shift);
    e.getButton (MorvaneVSTEditor::deleteButton).onClick();
    EXPECT_EQ (a.clips(), (std::vector<Clip>{ clipAt (2, 8, 4), clipAt (1, 20, 4) }));
    EXPECT_EQ (a.lastStep(), "Delete 2 clips");
}

TEST (SelectionEditor, CopyCutPasteAndDuplicateClips)
{
    Arrangement a ({ clipAt (1, 0, 4), clipAt (2, 2, 2) });
    auto& e = a.ed();

    EXPECT_TRUE (a.key ('a', ctrl));
    EXPECT_TRUE (a.key ('c', ctrl));

    // Nothing selected: at the play head on the copied clips' own top track.
    a.click (a.at (60, 3));
    a.processor->setPositionQ (20.6);
    EXPECT_TRUE (a.key ('v', ctrl));
    ASSERT_EQ (e.getNumClips(), 4);
    EXPECT_EQ (a.clips()[2], clipAt (1, 20, 4));
    EXPECT_EQ (a.clips()[3], clipAt (2, 22, 2));
    EXPECT_EQ (e.getSelectedIndices(), (Indices{ 2, 3 }));
    EXPECT_EQ (a.lastStep(), "Paste 2 clips");

    // Again at the same place: it would overlap, so the next free place.
    EXPECT_TRUE (a.key ('v', ctrl));
    EXPECT_EQ (a.clips()[4], clipAt (1, 24, 4));
    EXPECT_EQ (a.clips()[5], clipAt (2, 26, 2));

    // No room before the arrangement's end: refused, and the box says why.
    a.processor->setPositionQ (129.0);
    EXPECT_TRUE (a.key ('v', ctrl));
    EXPECT_EQ (e.getNumClips(), 6);
    ASSERT_EQ (a.messages.size(), 1);
    EXPECT_TRUE (a.messages[0].startsWith ("Cannot Paste: There is no free place")) << a.messages[0];

    // On the first selected track: track 3 selected puts the group's top there.
    e.model().addClip (clipAt (3, 100, 2));
    a.click (a.at (100, 2));
    a.processor->setPositionQ (40.0);
    EXPECT_TRUE (a.key ('v', ctrl));
    EXPECT_EQ (a.clips()[7], clipAt (3, 40, 4));
    EXPECT_EQ (a.clips()[8], clipAt (4, 42, 2));

    // Cut and duplicate.
    a.click (a.at (41, 2));
    EXPECT_TRUE (a.key ('x', ctrl));
    EXPECT_EQ (e.getNumClips(), 8);
    EXPECT_EQ (a.lastStep(), "Cut clip");
    a.click (a.at (1, 0));
    EXPECT_TRUE (a.key ('d', ctrl));
    EXPECT_EQ (a.clips().back(), clipAt (1, 4, 4));
    EXPECT_EQ (a.lastStep(), "Duplicate clip");
    EXPECT_TRUE (a.key ('z', ctrl));
    EXPECT_EQ (e.getNumClips(), 8);
}

TEST (SelectionEditor, ArrowsMoveTheSelectionOrNothing)
{
    Arrangement a ({ clipAt (1, 128, 4), clipAt (2, 120, 4), clipAt (2, 126, 2) });

    // Past the arrangement's end: refused, nothing moves, the key is used.
    a.click (a.at (129, 0));
    EXPECT_TRUE (a.key (juce::KeyPress::rightKey));
    EXPECT_EQ (a.clips()[0], clipAt (1, 128, 4));
    EXPECT_EQ (a.lastStep(), "Draw clip");
    EXPECT_TRUE (a.key (juce::KeyPress::upKey));
    EXPECT_EQ (a.clips()[0], clipAt (1, 128, 4));

    EXPECT_TRUE (a.key (juce::KeyPress::leftKey));
    EXPECT_EQ (a.clips()[0], clipAt (1, 127, 4));
    EXPECT_EQ (a.lastStep(), "Move clip");

    // Down onto track 2 would overlap the clip at 126: nothing moves.
    EXPECT_TRUE (a.key (juce::KeyPress::downKey));
    EXPECT_EQ (a.clips()[0], clipAt (1, 127, 4));

    // Two selected clips move together, one step.
    a.click (a.at (121, 1));
    a.click (a.at (126, 1), shift);
    EXPECT_TRUE (a.key (juce::KeyPress::leftKey));
    EXPECT_EQ (a.clips()[1], clipAt (2, 119, 4));
    EXPECT_EQ (a.clips()[2], clipAt (2, 125, 2));
    EXPECT_EQ (a.lastStep(), "Move 2 clips");
    EXPECT_TRUE (a.key (juce::KeyPress::upKey)); // beside the clip at 127 on track 1
    EXPECT_EQ (a.clips()[1].track, 1);
    EXPECT_TRUE (a.key ('z', ctrl));
    EXPECT_EQ (a.clips()[1], clipAt (2, 119, 4));

    // Without a selection the arrows are not used.
    a.click (a.at (60, 3));
    EXPECT_FALSE (a.key (juce::KeyPress::leftKey));
}

TEST (SelectionEditor, UndoButtonsNameTheirActions)
{
    Arrangement a ({});
    auto& e = a.ed();
    auto& history = e.model().getUndoManager();
    history.dispatchPendingMessages();

    EXPECT_FALSE (e.getUndoButton().isEnabled());
    EXPECT_FALSE (e.getRedoButton().isEnabled());
    EXPECT_EQ (e.getUndoButton().getTooltip(), "Nothing to undo");
    EXPECT_TRUE (e.getUndoButton().isVisible());
    EXPECT_TRUE (e.getLocalBounds().contains (e.getRedoButton().getBounds()));

    a.useTool (MorvaneVSTEditor::drawButton);
    a.gesture (a.at (4, 1), a.at (7, 1));
    history.dispatchPendingMessages();
    EXPECT_TRUE (e.getUndoButton().isEnabled());
    EXPECT_EQ (e.getUndoButton().getTooltip(), "Undo Draw clip");

    e.model().setTrackOctave (0, 2);
    history.dispatchPendingMessages();
    EXPECT_EQ (e.getUndoButton().getTooltip(), "Undo Set octave");

    e.getUndoButton().onClick();
    EXPECT_EQ (e.getUndoButton().getTooltip(), "Undo Draw clip");
    EXPECT_EQ (e.getRedoButton().getTooltip(), "Redo Set octave");
    EXPECT_TRUE (e.getRedoButton().isEnabled());
    e.getUndoButton().onClick();
    EXPECT_EQ (e.getNumClips(), 0);
    EXPECT_FALSE (e.getUndoButton().isEnabled());
    e.getRedoButton().onClick();
    EXPECT_EQ (e.getNumClips(), 1);
    EXPECT_EQ (e.getRedoButton().getTooltip(), "Redo Set octave");
}

TEST (SelectionEditor, PianoRollSelectionClipboardAndArrows)
{
    Clip c = clipAt (1, 8, 4);
    // High notes: the roll opens scrolled to its top.
    c.notes = { { 100, 0, 480, 100 }, { 102, 960, 480, 100 }, { 104, 1920, 480, 100 } };
    c.cc1Points = { { 0, 10 }, { 1000, 50 }, { 3000, 90 } };
    Arrangement a ({ c });
    auto& e = a.ed();
    e.openPianoRoll (&e.getClip (0));
    auto* roll = e.getPianoRoll();
    ASSERT_NE (roll, nullptr);
    roll->setTool (PianoRollTool::select);

    const auto noteCentre = [&] (int i)
    { return roll->getView().noteBounds (*roll->getEditNotes()[(size_t) i]).getCentre().toInt(); };
    const auto press = [&] (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        roll->mouseDown (a.event (*roll, p, mods));
        roll->mouseUp (a.event (*roll, p, mods));
    };
    const auto notes = [&]
    { return a.clips()[0].notes; };

    press (noteCentre (0));
    EXPECT_EQ (roll->getSelectedNotes().size(), 1u);
    press (noteCentre (1), shift);
    EXPECT_EQ (roll->getSelectedNotes().size(), 2u);
    press (noteCentre (0), shift);
    ASSERT_EQ (roll->getSelectedNotes().size(), 1u);
    EXPECT_EQ (roll->getSelectedNotes()[0]->pitch, 102);

    // A band from empty space over notes 1 and 2.
    const auto from = noteCentre (1) + juce::Point<int> (-20, 20);
    roll->mouseDown (a.event (*roll, from, {}));
    roll->mouseDrag (a.event (*roll, noteCentre (2) + juce::Point<int> (5, -5), {}));
    EXPECT_FALSE (roll->getRubberBand().isEmpty());
    roll->mouseUp (a.event (*roll, noteCentre (2), {}));
    EXPECT_EQ (roll->getSelectedNotes().size(), 2u);

    // The keys reach the roll through the editor; the clip behind stays.
    EXPECT_TRUE (a.key ('a', ctrl));
    EXPECT_EQ (roll->getSelectedNotes().size(), 3u);
    EXPECT_EQ (e.getNumClips(), 1);
    EXPECT_TRUE (a.key ('c', ctrl));

    // The play head inside the clip (quarter 9 = tick 960): the copy lands there,
    // with the CC points of the copied span.
    a.processor->setPositionQ (9.0);
    EXPECT_TRUE (a.key ('v', ctrl));
    EXPECT_EQ (a.lastStep(), "Paste notes");
    ASSERT_EQ (notes().size(), 6u);
    EXPECT_EQ (notes()[3], (Note{ 100, 960, 480, 100 }));
    EXPECT_EQ (notes()[5], (Note{ 104, 2880, 480, 100 }));
    EXPECT_EQ (a.clips()[0].cc1Points, (std::vector<ControllerPoint>{ { 0, 10 }, { 960, 10 }, { 1000, 50 }, { 1960, 50 }, { 3000, 90 } }));
    EXPECT_EQ (roll->getSelectedNotes().size(), 3u);

    // Arrows: a grid step (1/16) or a semitone; past the clip's start nothing moves.
    press (noteCentre (0));
    EXPECT_TRUE (a.key (juce::KeyPress::leftKey));
    EXPECT_EQ (notes()[0], (Note{ 100, 0, 480, 100 }));
    EXPECT_TRUE (a.key (juce::KeyPress::rightKey));
    EXPECT_TRUE (a.key (juce::KeyPress::upKey));
    EXPECT_EQ (notes()[0], (Note{ 101, 240, 480, 100 }));
    EXPECT_EQ (a.lastStep(), "Move note");

    // Delete takes every selected note, one step; Ctrl+Z brings them back.
    EXPECT_TRUE (a.key ('a', ctrl));
    EXPECT_TRUE (a.key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (notes().empty());
    EXPECT_EQ (e.getNumClips(), 1);
    EXPECT_EQ (a.lastStep(), "Delete notes");
    EXPECT_TRUE (a.key ('z', ctrl));
    EXPECT_EQ (notes().size(), 6u);

    // The play head outside the clip: at its start.
    a.processor->setPositionQ (30.0);
    EXPECT_TRUE (a.key ('v', ctrl));
    EXPECT_EQ (notes().size(), 9u);
    EXPECT_EQ (notes()[6], (Note{ 100, 0, 480, 100 }));
}
