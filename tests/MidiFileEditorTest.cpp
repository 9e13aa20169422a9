/*
 * Exercises the editor's MIDI file paths: files dropped onto the grid, a file loaded over the
 * whole arrangement, the arrangement saved to a chosen path, and MIDI dragged out of the window.
 * FileFixture extends EditorFixture by pointing the editor's message-box and external-drag hooks
 * at recording lists and by owning a scratch folder, so each test checks the boxes shown and the
 * paths dragged, in order. Input files are assembled byte by byte with TrackBody and smf. Outcomes
 * are read back through the editor's clips, the model's undo manager, the processor's saved state
 * and the bytes written. Save failures are produced by lowering the process file-size limit around
 * a single call.
 */
#include "EditorFixture.h"
#include "MidiFileHelpers.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
// One message box as the editor reported it; equality over icon, title and message lets a whole
// list of boxes be compared in one expectation.
struct Box
{
    juce::MessageBoxIconType icon;
    std::string title, message;

    bool operator== (const Box& o) const { return icon == o.icon && title == o.title && message == o.message; }
};

// Lets gtest print a box as title and message when an expectation on boxes fails.
std::ostream& operator<< (std::ostream& os, const Box& b) { return os << b.title << ": " << b.message; }

// Short names for the two icon types the expected boxes use.
constexpr auto warning = juce::MessageBoxIconType::WarningIcon;
constexpr auto info = juce::MessageBoxIconType::InfoIcon;

/** An editor whose message boxes and external drags are recorded, and a
    folder for the files a test needs. */
struct FileFixture : EditorFixture
{
    // Both hooks are replaced before any test step, so every box the editor raises lands in boxes
    // and every external drag in drags, in call order, and no real dialog or drag starts.
    FileFixture()
    {
        ed().onMessageBox = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
        { boxes.push_back ({ icon, title.toStdString(), message.toStdString() }); };
        ed().onExternalDrag = [this] (const juce::String& path) { drags.add (path); };
    }

    // Writes the bytes under the given name in the scratch folder, replacing any earlier file of
    // that name, and returns the file; the damaged-file test relies on this to reuse one name.
    juce::File write (const juce::String& name, const Bytes& bytes) const
    {
        const auto f = folder.file (name);
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    /** A file whose one track holds notes spanning the given quarters, and a CC1 point. */
    juce::File notesFile (const juce::String& name, int quarters) const
    {
        // At smf's default 960 ticks per quarter the note-off lands at quarters × 960, so
        // notesFile (name, 10) holds a note 9600 ticks long, with the CC1 point and the note-on
        // both at tick 0.
        return write (name, smf ({ TrackBody()
                                       .event (0, { 0xb0, 1, 64 })
                                       .event (0, { 0x90, 60, 100 })
                                       .event ((juce::uint32) quarters * 960, { 0x80, 60, 0 }) }));
    }

    // Boxes and drag paths in the order the editor reported them; tests clear boxes between steps
    // when only the next message matters.
    std::vector<Box> boxes;
    juce::StringArray drags;
    // Deleted with the fixture, taking every file the test wrote with it.
    ScratchFolder folder;
};
} // namespace

//==============================================================================
TEST (FileDrop, InterestAndHoverHighlight)
{
    FileFixture f;
    auto& e = f.ed();

    // Interest needs only one name ending in .mid or .midi, in any case; a bare "mid" or a name
    // that merely contains ".mid" is refused.
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "notes.txt", "song.MID" }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/a/b.midi" }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "notes.txt", "mid", "song.mid.txt" }));

    // Quarter 10 of row 1: x = 880 × 10 / 128 = 68, four quarters to 880 × 14 / 128 = 96.
    const auto p = f.at (10, 1);
    e.fileDragEnter ({ "a.mid" }, p.x, p.y);
    // The highlight starts at the grid's origin (210, 130), one 50 px row down plus a 6 px inset,
    // is 38 px tall, and spans four quarters from the hovered one: 96 − 68 = 28 px.
    EXPECT_EQ (e.getDropHighlight(), juce::Rectangle<int> (210 + 68, 130 + 50 + 6, 96 - 68, 38));

    // Scrolled past the end, the view stops where quarter 131 ends at the
    // right edge (907 px of quarters in 880), and the last column holds it.
    e.scrollBarMoved (&e.getScrollBar(), 200.0);
    // The arrangement's 132 quarters take 880 × 132 / 128 = 907 px, so the scroll stops at 907 −
    // 880 = 27 however far the bar is moved.
    EXPECT_EQ (e.getScrollX(), 880 * 132 / 128 - 880);
    e.fileDragMove ({ "a.mid" }, 210 + 879, 130 + 199);
    // x 879 plus the 27 px scroll is content pixel 906, inside quarter 131. The highlight starts
    // at that quarter's 900 px mark minus the scroll and keeps four quarters' width, 928 − 900 =
    // 28 px, running past the view's right edge. y 199 falls in row 3.
    EXPECT_EQ (e.getDropHighlight(), juce::Rectangle<int> (210 + 880 * 131 / 128 - 27, 130 + 150 + 6, 880 * 135 / 128 - 880 * 131 / 128, 38));
    // Scrolls back to the start so the positions from f.at below are again unscrolled.
    e.scrollBarMoved (&e.getScrollBar(), 0.0);

    e.fileDragMove ({ "a.mid" }, 100, p.y); // over the track headers
    EXPECT_TRUE (e.getDropHighlight().isEmpty());

    e.fileDragMove ({ "a.mid" }, p.x, p.y);
    // Leaving the editor clears the highlight that the previous move had set.
    e.fileDragExit ({ "a.mid" });
    EXPECT_TRUE (e.getDropHighlight().isEmpty());
}

TEST (FileDrop, PlacesTheFirstUsableFileCutToTheArrangement)
{
    FileFixture f;
    auto& e = f.ed();
    // Each of the first three entries is unusable for a different reason: a MIDI header under a
    // .txt name, a path with no file, and a .mid that is not MIDI. That makes ten.mid the one
    // placed; two.mid is not placed.
    const juce::StringArray files { f.write ("readme.txt", { 'M', 'T', 'h', 'd' }).getFullPathName(),
                                    f.folder.file ("missing.mid").getFullPathName(),
                                    f.write ("junk.mid", { 1, 2, 3 }).getFullPathName(),
                                    f.notesFile ("ten.mid", 10).getFullPathName(),
                                    f.notesFile ("two.mid", 2).getFullPathName() };

    // Ten quarters dropped at quarter 128 leave four. (33 bars in view.)
    e.getButton (MorvaneVSTEditor::zoomOutButton).onClick();
    // After zooming out, quarter 128 is on screen; row 1 is track 2.
    const auto p = f.at (128, 1);
    e.fileDragEnter (files, p.x, p.y);
    e.filesDropped (files, p.x, p.y);

    ASSERT_EQ (e.getNumClips(), 1);
    const auto& c = e.getClip (0).clip;
    // The file's CC1 comes along; its values play as they are (steps).
    auto expected = Clip { 2, 128, 4, { { 60, 0, 9600, 100 } }, { { 0, 64 } }, {} };
    expected.curveMode = CurveMode::steps;
    // The clip is cut at the arrangement's end, 132 − 128 = 4 quarters, while its note keeps its
    // full 10 × 960 = 9600 ticks.
    EXPECT_EQ (c, expected);
    // The placed clip becomes the selection and the highlight is cleared.
    EXPECT_EQ (e.getSelectedClip(), &e.getClip (0));
    EXPECT_TRUE (e.getDropHighlight().isEmpty());
    // The skipped files raise no message.
    EXPECT_TRUE (f.boxes.empty());

    // Dropped outside the grid: nothing.
    e.fileDragMove (files, 100, 100);
    e.filesDropped (files, 100, 100);
    EXPECT_EQ (e.getNumClips(), 1);
}

TEST (FileDrop, TouchingIsAcceptedOverlapIsRefused)
{
    struct Case
    {
        int quarter;
        bool placed;
    };

    // The existing clip on track 1 covers quarters 4 to 8, and the dropped clip is two quarters
    // long. At 2 it ends at 4 and at 8 it starts at 8, so both touch; at 3, 5 and 7 it shares at
    // least one quarter.
    for (const auto& c : { Case { 2, true }, Case { 8, true }, Case { 3, false }, Case { 7, false }, Case { 5, false } })
    {
        // A fresh editor per case, so a clip placed by one case cannot block the next.
        FileFixture f;
        auto& e = f.ed();
        e.addClip ({ 1, 4, 4, {}, {}, {} });
        const auto two = f.notesFile ("two.mid", 2).getFullPathName();

        const auto p = f.at (c.quarter, 0);
        e.fileDragEnter ({ two }, p.x, p.y);
        e.filesDropped ({ two }, p.x, p.y);

        // The quarter streamed after each expectation names the failing case.
        EXPECT_EQ (e.getNumClips(), c.placed ? 2 : 1) << c.quarter;
        if (c.placed)
            EXPECT_TRUE (f.boxes.empty()) << c.quarter;
        else
            EXPECT_EQ (f.boxes, (std::vector<Box> { { warning, "Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip." } }))
                << c.quarter;
    }
}

//==============================================================================
TEST (LoadMidi, ReplacesEveryClipKeepsTheTracksAndSaves)
{
    FileFixture f;
    auto& e = f.ed();
    // Two clips, on tracks 1 and 2, that the load must replace.
    e.addClip ({ 1, 0, 4, { { 60, 0, 960, 100 } }, { { 0, 1 } }, {} });
    e.addClip ({ 2, 4, 4, {}, {}, {} });

    // An export of five tracks: clips come back on their tracks (the
    // conductor is recognised), the last beyond the editor's four tracks,
    // notes at their places in the bar of the first one, tracks added for
    // the fifth; one undoable step.
    const Clip a { 1, 2, 2, { { 62, 0, 480, 90 } }, {}, {} };
    const Clip b { 5, 0, 1, { { 67, 0, 240, 80 } }, {}, {} };
    // Track 5 lies past the editor's four, so the load has to add a track.
    const auto file = f.write ("five.mid", bytesOf (MidiFileWriter::arrangementFile ({ &a, &b }, 5)));

    const auto before = e.model().get();
    e.loadMidiFrom (file);

    // Loaded clips come back in steps curve mode, so expected values are set to match before
    // comparing.
    auto steps = [] (Clip c)
    {
        c.curveMode = CurveMode::steps;
        return c;
    };
    EXPECT_EQ (e.getNumTracks(), 5);
    // Clip a, at quarter 2 with its note at tick 0, returns at its bar's start, quarter 0. Its
    // note moves to 2 × 960 = 1920 and the clip's length becomes ceil ((1920 + 480) / 960) = 3
    // quarters. Clip b returns as it was, one quarter for 240 ticks.
    EXPECT_EQ (e.getClipValues(), (std::vector<Clip> { steps ({ 1, 0, 3, { { 62, 1920, 480, 90 } }, {}, {} }), steps ({ 5, 0, 1, { { 67, 0, 240, 80 } }, {}, {} }) }));
    // Loading leaves nothing selected.
    EXPECT_EQ (e.getSelectedClip(), nullptr);
    // The count in the message is the number of clips that were there before the load.
    EXPECT_EQ (f.boxes, (std::vector<Box> { { info, "MIDI Loaded", "Successfully loaded: five.mid\n2 clips were replaced; Undo brings them back." } }));

    // Undo brings back the clips and the tracks as they were.
    const auto loaded = e.model().get();
    // A single undo restores both the clips and the four tracks, and redo returns exactly the
    // loaded state.
    ASSERT_TRUE (e.model().getUndoManager().undo());
    EXPECT_EQ (e.model().get(), before);
    ASSERT_TRUE (e.model().getUndoManager().redo());
    EXPECT_EQ (e.model().get(), loaded);

    // The processor's saved state already holds the loaded clips, read back through
    // SavedState::read.
    const auto saved = SavedState::read (*f.processor->getStateXml());
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->clips, e.getClipValues());

    // A file of a single clip still replaces both.
    e.loadMidiFrom (f.notesFile ("one.mid", 1));
    EXPECT_EQ (e.getNumClips(), 1);
}

TEST (LoadMidi, FailuresLeaveTheArrangementAlone)
{
    FileFixture f;
    auto& e = f.ed();
    e.addClip ({ 1, 0, 4, { { 60, 0, 960, 100 } }, {}, {} });
    const auto before = e.getClipValues();

    // Nothing chosen, a folder, a missing file: no message.
    for (const auto& file : { juce::File(), f.folder.get(), f.folder.file ("missing.mid") })
        e.loadMidiFrom (file);
    // None of the three reached a file to read, and each was ignored without a box.
    EXPECT_TRUE (f.boxes.empty());

    // Text under a .mid name fails as unreadable.
    e.loadMidiFrom (f.write ("text.mid", { 'h', 'e', 'l', 'l', 'o' }));
    // A real MIDI file holding only controller 7 fails with the no-notes message, since controller
    // 7 yields no clip.
    e.loadMidiFrom (f.write ("volume.mid", smf ({ TrackBody().event (0, { 0xb0, 7, 100 }) })));

    EXPECT_EQ (f.boxes, (std::vector<Box> { { warning, "Load Failed", "Failed to load MIDI file: text.mid" },
                                            { warning, "Load Failed", "No notes found in volume.mid" } }));
    // Neither failure touched the clip added at the start.
    EXPECT_EQ (e.getClipValues(), before);
}

// Damaged files either load or change nothing, never crash or hang. The
// crafted one holds every key pressed and never released, then many
// controller events: pairing by searching forward would take 10^9 steps.
TEST (LoadMidi, CorruptedFilesLoadOrChangeNothing)
{
    FileFixture f;
    auto& e = f.ed();
    const Clip a { 1, 0, 4, { { 60, 0, 480, 100 }, { 64, 480, 480, 90 } }, {}, {} };
    const Clip b { 2, 4, 2, { { 48, 0, 960, 80 } }, {}, {} };
    // The intact file: a conductor and three tracks, two of them holding notes.
    const auto good = bytesOf (MidiFileWriter::arrangementFile ({ &a, &b }, 3));

    std::vector<Bytes> variants;

    // Cut at every chunk boundary, and a byte either side.
    for (size_t pos = 8 + 6; pos + 8 <= good.size();)
    {
        // For each chunk start the loop keeps four cuts: one byte before, at, one after, and just
        // past the 8-byte chunk header, each capped at the file's size.
        for (auto cut : { pos - 1, pos, pos + 1, pos + 8 })
            variants.emplace_back (good.begin(), good.begin() + (long) std::min (cut, good.size()));
        // Steps to the next chunk by reading this chunk's big-endian length at pos + 4 to pos + 7;
        // the walk starts after the 14-byte header and stops once no full chunk header fits.
        pos += 8 + ((size_t) good[pos + 4] << 24 | (size_t) good[pos + 5] << 16 | (size_t) good[pos + 6] << 8 | good[pos + 7]);
    }

    // A fixed seed, so every run tests the same damaged files.
    juce::Random r (99);
    for (int i = 0; i < 300; ++i)
    {
        auto v = good;
        // One to three single-bit flips at random bytes, and in one variant of four a cut at a
        // random length as well.
        for (int flips = 1 + r.nextInt (3); --flips >= 0;)
            v[(size_t) r.nextInt ((int) v.size())] ^= (juce::uint8) (1 << r.nextInt (8));
        if (r.nextInt (4) == 0)
            v.resize ((size_t) r.nextInt ((int) v.size()));
        variants.push_back (v);
    }

    // 2048 note-ons, one per key of every channel, all at tick 0 and none released.
    TrackBody held;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            held.event (0, { 0x90 | channel, key, 100 });
    // Then 500000 controller 7 events follow, one tick apart.
    for (int i = 0; i < 500000; ++i)
        held.event (1, { 0xb0, 7, i & 0x7f });
    variants.push_back (smf ({ held }));

    for (size_t i = 0; i < variants.size(); ++i)
    {
        // Every variant reuses one file name, replacing the previous variant's bytes.
        const auto file = f.write ("damaged.mid", variants[i]);
        const auto before = e.getClipValues();
        std::vector<ImportedClip> expected;
        // The expected outcome is whatever readMidiFileClips makes of the same file, so the test
        // checks the editor against the reader rather than against fixed answers.
        const auto readable = readMidiFileClips (file, expected);
        f.boxes.clear();

        e.loadMidiFrom (file);

        // Every load, good or bad, raises exactly one box.
        ASSERT_EQ (f.boxes.size(), 1u) << i;
        if (readable)
        {
            EXPECT_EQ (f.boxes[0].title, "MIDI Loaded") << i;
            // A readable file replaces every clip, so the editor's clips match the reader's,
            // compared note by note.
            ASSERT_EQ (e.getNumClips(), (int) expected.size()) << i;
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_EQ (e.getClip ((int) k).clip.notes, expected[k].notes) << i;
        }
        else
        {
            EXPECT_EQ (f.boxes[0].title, "Load Failed") << i;
            // A failed load keeps what the previous variant left, which is why before is taken
            // each round.
            EXPECT_EQ (e.getClipValues(), before) << i;
        }
    }
}

//==============================================================================
TEST (SaveMidi, NoClipsWarnsBeforeAnyDialog)
{
    FileFixture f;
    // With no clips the warning comes straight from the button.
    f.ed().getButton (MorvaneVSTEditor::saveMidiButton).onClick();
    EXPECT_EQ (f.boxes, (std::vector<Box> { { warning, "No Clips", "There are no clips to export. Create some clips with notes first!" } }));
}

TEST (SaveMidi, WhatTheDialogsAnswerWrites)
{
    FileFixture f;
    auto& e = f.ed();
    e.addClip ({ 3, 8, 4, { { 60, 120, 480, 200 } }, {}, {} });
    juce::MidiFile merged;
    const auto clips = e.getClipValues();
    // The expected bytes are the merged layout of the editor's one clip.
    ASSERT_TRUE (MidiFileWriter::mergedFile ({ &clips[0] }, merged));
    const auto expected = bytesOf (merged);
    const Bytes old { 'o', 'l', 'd' };
    f.write ("taken.mid", old);
    f.write ("other.mid", old);

    // A missing folder and a cancelled dialog write nothing and say nothing.
    for (const auto& chosen : { f.folder.file ("nowhere/song.mid"), juce::File() })
        e.saveMidiAs (chosen);
    // A path into a folder that does not exist and an empty file, as a cancelled dialog gives, are
    // dropped without a box.
    EXPECT_TRUE (f.boxes.empty());

    // An existing file: "Replace?" first; "Cancel" keeps it as it was.
    juce::StringArray questions;
    bool replace = false;
    // Records each question and answers it at once with the current value of replace.
    e.onConfirm = [&] (const juce::String& title, const juce::String& question, std::function<void (bool)> answer)
    {
        questions.add (title + " " + question);
        answer (replace);
    };
    e.saveMidiAs (f.folder.file ("taken.mid"));
    e.saveMidiAs (f.folder.file ("other")); // would become "other.mid"
    // Both questions name the final file name, so "other" was given its .mid before the existence
    // check.
    EXPECT_EQ (questions, juce::StringArray ({ "Replace? \"taken.mid\" already exists. Replace it?", "Replace? \"other.mid\" already exists. Replace it?" }));
    EXPECT_TRUE (f.boxes.empty());
    // With the answer false both files keep their old bytes and no box is raised.
    EXPECT_EQ (readBytes (f.folder.file ("taken.mid")), old);
    EXPECT_EQ (readBytes (f.folder.file ("other.mid")), old);
    EXPECT_FALSE (f.folder.file ("other").exists());

    // "Replace" writes it.
    replace = true;
    e.saveMidiAs (f.folder.file ("taken.mid"));
    // A single success box follows the replace.
    EXPECT_EQ (readBytes (f.folder.file ("taken.mid")), expected);
    EXPECT_EQ (f.boxes.size(), 1u);
    f.boxes.clear();

    struct Case
    {
        const char* chosen;
        const char* written;
    };

    // No extension gains .mid, an upper-case .MID is written as .mid, and .midi is kept.
    for (const auto& c : { Case { "song", "song.mid" }, Case { "loud.MID", "loud.mid" }, Case { "long.midi", "long.midi" } })
    {
        f.boxes.clear();
        e.saveMidiAs (f.folder.file (c.chosen));
        const auto written = f.folder.file (c.written);
        EXPECT_EQ (readBytes (written), expected) << c.chosen;
        EXPECT_EQ (f.boxes, (std::vector<Box> { { info, "MIDI Saved", "Successfully saved to:\n" + written.getFullPathName().toStdString() } }));
    }

    // The disk fills up: reported, and nothing is left behind.
    auto* previous = std::signal (SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored so that passing the 20-byte file-size limit makes the write fail instead
    // of ending the process; the limit and the handler are put back right after the one save.
    rlimit saved {}, small {};
    getrlimit (RLIMIT_FSIZE, &saved);
    small = saved;
    small.rlim_cur = 20;
    f.boxes.clear();
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    e.saveMidiAs (f.folder.file ("full.mid"));
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previous);

    EXPECT_EQ (f.boxes, (std::vector<Box> { { warning, "Save Failed", "Failed to save MIDI file." } }));
    // The failed save reports once and leaves no partial full.mid.
    EXPECT_FALSE (f.folder.file ("full.mid").exists());
}

//==============================================================================
TEST (DragOut, DragMidiExportsTheArrangementAndDragsIt)
{
    FileFixture f;
    auto& e = f.ed();
    e.addClip ({ 2, 1, 2, { { 62, 0, 480, 90 } }, {}, {} });
    const auto clips = e.getClipValues();

    // Pressing the drag button writes the whole arrangement to the export file and hands that path
    // to the external drag.
    f.press (e.getButton (MorvaneVSTEditor::dragMidiButton).getBounds().getCentre());

    ASSERT_EQ (f.drags.size(), 1);
    EXPECT_EQ (juce::File (f.drags[0]), MidiFileWriter::exportFile());
    // The exported bytes use the editor's four tracks.
    EXPECT_EQ (readBytes (juce::File (f.drags[0])), bytesOf (MidiFileWriter::arrangementFile ({ &clips[0] }, 4)));

    // No export, no drag.
    const auto previous = MidiFileWriter::exportFolder();
    // With the export folder missing the export fails, so no drag follows; the folder is put back
    // before the check.
    MidiFileWriter::setExportFolder (f.folder.file ("missing"));
    f.press (e.getButton (MorvaneVSTEditor::dragMidiButton).getBounds().getCentre());
    MidiFileWriter::setExportFolder (previous);
    EXPECT_EQ (f.drags.size(), 1);
}

TEST (DragOut, AClipWithNotesLeavesAsAFileOnce)
{
    FileFixture f;
    auto& e = f.ed();
    // Track 1 holds a clip with one note; track 2 holds an empty one of the same span.
    e.addClip ({ 1, 0, 2, { { 60, 120, 480, 100 } }, {}, {} });
    e.addClip ({ 2, 0, 2, {}, {}, {} });

    // Pressing on quarter 0 of row 0 grabs the first clip; dragging above the window turns the
    // gesture into an external drag of that clip's file.
    f.press (f.at (0, 0));
    f.drag ({ 400, -20 }); // out of the window, above it
    f.drag (f.at (6, 1)); // back in: the gesture has ended
    f.release (f.at (6, 1));

    ASSERT_EQ (f.drags.size(), 1);
    const juce::File file (f.drags[0]);
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (file.getFileName().startsWith ("VST_Clip_1_0_"));
    // The drag file counts from the clip's start on channel 1: the note at tick 120 ends at 120 +
    // 480 = 600, and the track ends one tick later.
    EXPECT_EQ (tracksOf (readBytes (file)), (std::vector<TrackLines> { { "0 tempo 500000", "0 timesig 04 02 01 60", "120 on 1 60 100", "600 off 1 60 0", "601 end" } }));
    // The clip did not move, though the pointer came back in over quarter 6 of row 1.
    EXPECT_EQ (e.getClip (0).clip.startQ, 0);
    EXPECT_EQ (e.getClip (0).clip.track, 1);
    // The drag file sits in the shared temporary folder, so the test removes it.
    file.deleteFile();

    // Without notes nothing is dragged, and the clip stays for the rest of the gesture.
    f.press (f.at (0, 1));
    f.drag ({ 400, -20 });
    f.drag (f.at (6, 1));
    f.release (f.at (6, 1));
    EXPECT_EQ (f.drags.size(), 1);
    EXPECT_EQ (e.getClip (1).clip.startQ, 0);
}
