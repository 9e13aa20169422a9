/*
 * Tests MidiFileWriter's three layouts, the file operations built on them, and readMidiFileClips
 * with MidiFileReader::normalise. The layouts are the arrangement export (a conductor plus one
 * named track per arrangement track), the merged single-track save, and the one-clip drag file.
 * Writer results are compared as tracksOf line lists, and reader results as describe strings of
 * imported clips. A quadratic reference reader checks the reader's clips on thousands of random
 * files. A Python script using mido, skipped when unavailable, checks that an independent reader
 * finds the same events in written files. Tests that move the export folder or lower the file-size
 * limit restore them afterwards.
 */
#include "MidiFileHelpers.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#if !JUCE_WINDOWS
#include <csignal>
#include <sys/resource.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace
{
// Pointers into clips, valid only while that vector lives unresized; the writer functions take
// clips this way.
std::vector<const Clip*> pointers (const std::vector<Clip>& clips)
{
    std::vector<const Clip*> out;
    for (const auto& c : clips)
        out.push_back (&c);
    return out;
}

// The merged layout as bytes, or empty bytes when mergedFile reports nothing to write.
Bytes mergedBytes (const std::vector<Clip>& clips)
{
    juce::MidiFile f;
    return MidiFileWriter::mergedFile (pointers (clips), f) ? bytesOf (f) : Bytes();
}

// The drag-file layout as bytes, or empty when clipFile refuses the clip.
Bytes clipBytes (const Clip& clip)
{
    juce::MidiFile f;
    return MidiFileWriter::clipFile (clip, f) ? bytesOf (f) : Bytes();
}

// Reads clips from bytes; ok, when given, receives the reader's result so a test can check both
// the list and the flag.
std::vector<ImportedClip> read (const Bytes& bytes, bool* ok = nullptr)
{
    std::vector<ImportedClip> out;
    const auto result = readMidiFileClips (bytes.data(), bytes.size(), out);
    if (ok != nullptr)
        *ok = result;
    return out;
}
} // namespace

//==============================================================================
TEST (MidiExport, FourEmptyTracksGiveAConductorAndFourNamedTracks)
{
    // No clips and four tracks still give the full layout.
    const auto bytes = bytesOf (MidiFileWriter::arrangementFile ({}, 4));

    // "MThd", 6, format 1, five tracks, 960 ticks per quarter.
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 14), (Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, 0x03, 0xc0 }));

    const auto tracks = tracksOf (bytes);
    ASSERT_EQ (tracks.size(), 5u);
    // The conductor holds the tempo and time signature and ends one tick in.
    EXPECT_EQ (tracks[0], (TrackLines { "0 name Conductor", "0 tempo 500000", "0 timesig 04 02 01 60", "1 end" }));

    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ (tracks[(size_t) i], (TrackLines { "0 name Track " + std::to_string (i), "3841 end" }));
}

TEST (MidiExport, NoteTimesChannelsAndEndsOfTheThreeLayouts)
{
    // A note at tick 120 of a clip at quarter 8 on track 3, velocity 200; a CC1 point at the clip's start.
    const Clip clip { 3, 8, 4, { { 60, 120, 480, 200 } }, { { 0, 64 } }, {} };

    // Quarter 8 is tick 8 × 960 = 7680, where the CC1 point sits (b2 is a controller on channel 3,
    // 0x40 = 64). The note starts 120 later at 7800 with velocity 200 held to 127, ends 480 later
    // at 8280, and the track ends one tick after.
    const auto exported = tracksOf (bytesOf (MidiFileWriter::arrangementFile ({ &clip }, 4)));
    ASSERT_EQ (exported.size(), 5u);
    EXPECT_EQ (exported[3], (TrackLines { "0 name Track 3", "7680 b2 01 40", "7800 on 3 60 127", "8280 off 3 60 0", "8281 end" }));
    // A track without clips gets only its name and the one-bar end.
    EXPECT_EQ (exported[2], (TrackLines { "0 name Track 2", "3841 end" }));

    // Merged: the same absolute times and track channel in one track headed by tempo and time
    // signature, with no names.
    EXPECT_EQ (tracksOf (mergedBytes ({ clip })),
               (std::vector<TrackLines> { { "0 tempo 500000", "0 timesig 04 02 01 60", "7680 b2 01 40", "7800 on 3 60 127",
                                            "8280 off 3 60 0", "8281 end" } }));

    // Drag file: times from the clip's start and channel 1, so CC1 sits at 0 and the note at 120.
    EXPECT_EQ (tracksOf (clipBytes (clip)),
               (std::vector<TrackLines> { { "0 tempo 500000", "0 timesig 04 02 01 60", "0 b0 01 40", "120 on 1 60 127",
                                            "600 off 1 60 0", "601 end" } }));

    // The document's tempo and time signature.
    Timing waltz;
    waltz.tempoBpm = 90.0;
    waltz.timeSigNumerator = 3;
    // 90 beats per minute is 60000000 / 90 = 666666.7 microseconds per quarter, written rounded as
    // 666667; the numerator 3 is the first timesig byte. Zero tracks leave just the conductor.
    EXPECT_EQ (tracksOf (bytesOf (MidiFileWriter::arrangementFile ({}, 0, waltz)))[0],
               (TrackLines { "0 name Conductor", "0 tempo 666667", "0 timesig 03 02 01 60", "1 end" }));
}

TEST (MidiExport, WhichClipsGoWhereAndOnWhichChannel)
{
    const std::vector<Clip> clips {
        { 0, 0, 1, { { 40, 0, 10, 90 } }, {}, {} }, // below track 1
        { 2, 0, 1, { { 41, 0, 10, 90 } }, {}, {} },
        { 20, 0, 1, { { 42, 0, 10, 90 } }, {}, {} }, // beyond the tracks
        { 2, 1, 1, {}, {}, {} }, // no notes
    };

    // The export takes clips of tracks 1..trackCount only.
    const auto exported = tracksOf (bytesOf (MidiFileWriter::arrangementFile (pointers (clips), 2)));
    // With two tracks, only the track 2 clip is written: tracks 0 and 20 fall outside 1..2, and
    // the clip without notes adds nothing.
    ASSERT_EQ (exported.size(), 3u);
    EXPECT_EQ (exported[1], (TrackLines { "0 name Track 1", "3841 end" }));
    EXPECT_EQ (exported[2], (TrackLines { "0 name Track 2", "0 on 2 41 90", "10 off 2 41 0", "11 end" }));

    // Save MIDI takes every clip, its channel limited to 1..16.
    EXPECT_EQ (tracksOf (mergedBytes (clips)),
               (std::vector<TrackLines> { { "0 tempo 500000", "0 timesig 04 02 01 60", "0 on 1 40 90", "0 on 2 41 90", "0 on 16 42 90", "10 off 1 40 0",
                                            "10 off 2 41 0", "10 off 16 42 0", "11 end" } }));

    // Nothing to write: no merged file, no drag file.
    EXPECT_TRUE (mergedBytes ({ clips[3] }).empty());
    EXPECT_TRUE (clipBytes (clips[3]).empty());
    EXPECT_TRUE (clipBytes ({ 1, 0, 1, { { 60, 0, 0, 100 } }, {}, {} }).empty()); // its only note ends at 0
}

// At one tick: note-offs, then controllers, then note-ons; velocities 1..127;
// notes of no length left out.
TEST (MidiExport, EventOrderAtOneTickAndVelocityLimits)
{
    // The expected lines show the fields as channel, pitch, velocity, start tick and end tick.
    // Velocity 0 goes out as 1, 300 as 127 and −5 as 1, and pitch 188 & 0x7f = 60.
    const std::vector<Arrangement::PlacedNote> notes {
        { 1, 60, 0, 480, 960 },    // velocity 0 is raised to 1
        { 1, 60, 300, 0, 480 },    // ends where the next one starts
        { 2, 62, 90, 480, 480 },   // no length
        { 2, 62, 90, 480, 400 },   // ends before it starts
        { 1, 188, -5, 960, 1000 }, // pitch & 0x7f
    };
    // Channel, controller, value and tick: 300 is held to 127 (7f) and −3 to 0.
    const std::vector<Arrangement::PlacedController> controllers { { 1, 11, 300, 480 }, { 1, 1, -3, 960 } };

    juce::MidiMessageSequence track;
    // Times pass through an identity map; the returned 1000 is the latest tick written, the last
    // note-off.
    EXPECT_EQ (MidiFileWriter::addEvents (track, notes, controllers, [] (int t) { return t; }), 1000);

    TrackLines lines;
    for (const auto* e : track)
        lines.push_back (describe (e->message));

    // At 480 the first note's off comes before the controller and the second note's on, so the
    // restruck key is released before it is struck again.
    EXPECT_EQ (lines, (TrackLines { "0 on 1 60 127", "480 off 1 60 0", "480 b0 0b 7f", "480 on 1 60 1", "960 off 1 60 0",
                                    "960 b0 01 00", "960 on 1 60 1", "1000 off 1 60 0" }));
}

TEST (MidiExport, AbsurdTimesAreClampedNotOverflowed)
{
    constexpr auto big = std::numeric_limits<int>::max();
    // The first clip's start, note start and length all overflow an int when added. The second
    // clip starts 50 quarters before zero with a note 51 quarters long.
    const std::vector<Clip> clips {
        { 1, big, 1, { { 60, big, big, 100 } }, {}, {} },
        { 1, -50, 1, { { 61, 0, 48960, 100 } }, {}, {} },
    };

    // Times end at the largest four-byte delta, so every reader gets to the
    // end of the track.
    const auto exported = tracksOf (bytesOf (MidiFileWriter::arrangementFile (pointers (clips), 1)));
    // −50 × 960 = −48000, so the second note spans −48000 to 960 and is written from 0 to 960.
    ASSERT_EQ (exported.size(), 2u);
    // The first note, clamped to the last tick, would have no length: it is left out.
    EXPECT_EQ (exported[1], (TrackLines { "0 name Track 1", "0 on 1 61 100", "960 off 1 61 0", "961 end" }));
}

//==============================================================================
TEST (MidiFiles, ExportingTwiceReplacesTheFile)
{
    ScratchFolder folder;
    const auto previous = MidiFileWriter::exportFolder();
    MidiFileWriter::setExportFolder (folder.get());

    const Clip longClip { 1, 0, 4, { { 60, 0, 960, 100 }, { 62, 960, 960, 100 }, { 64, 1920, 960, 100 } }, {}, {} };
    const Clip shortClip { 1, 0, 1, { { 67, 0, 240, 100 } }, {}, {} };

    // The export goes to one fixed name in the export folder, so a second export returns the same
    // path.
    const auto path = MidiFileWriter::exportArrangement ({ &longClip }, 1);
    EXPECT_EQ (path, folder.file ("MorvaneVST_Export.mid").getFullPathName());
    EXPECT_EQ (MidiFileWriter::exportArrangement ({ &shortClip }, 1), path);

    // The second, shorter export fully replaced the first, with no leftover bytes of the longer
    // file.
    EXPECT_EQ (readBytes (juce::File (path)), bytesOf (MidiFileWriter::arrangementFile ({ &shortClip }, 1)));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind

    // A folder in the way is not replaced.
    folder.file ("MorvaneVST_Export.mid").deleteFile();
    folder.file ("MorvaneVST_Export.mid").createDirectory();
    // An empty path reports that nothing was written.
    EXPECT_EQ (MidiFileWriter::exportArrangement ({ &shortClip }, 1), "");

    MidiFileWriter::setExportFolder ({});
    // An empty folder falls back to the user's documents folder.
    EXPECT_EQ (MidiFileWriter::exportFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    MidiFileWriter::setExportFolder (previous);
}

TEST (MidiFiles, SaveMidiFileExtensionsAndEmptyArrangements)
{
    ScratchFolder folder;
    const std::vector<Clip> clips { { 2, 1, 1, { { 60, 0, 480, 100 } }, {}, {} } };

    // No clips, or clips without notes, give false and write no file.
    EXPECT_FALSE (MidiFileWriter::saveMidiFile (folder.file ("none.mid"), {}));
    const Clip empty { 1, 0, 4, {}, {}, {} };
    EXPECT_FALSE (MidiFileWriter::saveMidiFile (folder.file ("empty.mid"), { &empty }));
    EXPECT_FALSE (folder.file ("empty.mid").exists());

    struct Case
    {
        const char* given;
        const char* written;
    };

    // .mid and .midi are kept, another extension is replaced by .mid, and a name without one gets
    // .mid appended.
    for (const auto& c : { Case { "a.mid", "a.mid" }, Case { "b.midi", "b.midi" }, Case { "c.txt", "c.mid" }, Case { "d", "d.mid" } })
    {
        EXPECT_TRUE (MidiFileWriter::saveMidiFile (folder.file (c.given), pointers (clips))) << c.given;
        EXPECT_EQ (readBytes (folder.file (c.written)), mergedBytes (clips)) << c.given;
    }
}

TEST (MidiFiles, DragFileNameAndPlace)
{
    ScratchFolder folder;
    const Clip clip { 3, 12, 2, { { 60, 0, 480, 100 } }, {}, {} };

    const auto before = juce::Time::currentTimeMillis();
    const juce::File file (MidiFileWriter::writeClipDragFile (&clip, folder.get()));
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), folder.get());
    EXPECT_TRUE (file.getFileName().startsWith ("VST_Clip_3_12_")) << file.getFileName();
    // The name ends in the write time in milliseconds, checked against readings taken before and
    // after the write.
    const auto millis = file.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getLargeIntValue();
    EXPECT_GE (millis, before);
    EXPECT_LE (millis, after);
    EXPECT_EQ (readBytes (file), clipBytes (clip));

    // No clip gives an empty path.
    EXPECT_EQ (MidiFileWriter::writeClipDragFile (nullptr, folder.get()), "");

    // Without a folder the drag file goes to the temporary folder; the test deletes it.
    const juce::File inTemp (MidiFileWriter::writeClipDragFile (&clip));
    EXPECT_EQ (inTemp.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    inTemp.deleteFile();
}

#if !JUCE_WINDOWS // a file size limit (setrlimit) stands in for the full disk
// A disk that fills up during the write: the old file must survive and the
// write must be reported as failed (the stream's own status is not enough).
TEST (MidiFiles, AFailedWriteLeavesTheOldFile)
{
    ScratchFolder folder;
    const auto target = folder.file ("song.mid");
    const Bytes old { 'o', 'l', 'd' };
    // An existing file whose contents must survive every failed write.
    target.replaceWithData (old.data(), old.size());

    std::vector<Clip> clips { { 1, 0, 4, {}, {}, {} } };
    // 3000 notes ten ticks apart, each five ticks long, make the file long enough to be cut by
    // either limit.
    for (int i = 0; i < 3000; ++i)
        clips[0].notes.push_back ({ 60 + i % 12, i * 10, 5, 100 });

    // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a signal that
    // ends the process.
    auto* previous = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);

    for (const rlim_t limit : { (rlim_t) 100, (rlim_t) 20000 }) // inside the first buffer, and after it
    {
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        const auto wrote = MidiFileWriter::saveMidiFile (target, pointers (clips));
        // The limit is restored at once, before any expectation, so test output and later writes
        // are not cut.
        setrlimit (RLIMIT_FSIZE, &saved);

        EXPECT_FALSE (wrote) << limit;
        EXPECT_EQ (readBytes (target), old) << limit;
        // No temporary file stays beside the target.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << limit;
    }

    std::signal (SIGXFSZ, previous);
    // With the limit gone the same save succeeds and replaces the old bytes.
    EXPECT_TRUE (MidiFileWriter::saveMidiFile (target, pointers (clips)));
    EXPECT_EQ (readBytes (target), mergedBytes (clips));
}
#endif

//==============================================================================
TEST (MidiImport, ReadingRules)
{
    // A tempo meta and a track name meta: a track without channel events, which the reader can
    // take as a conductor.
    const auto tempoAndName = TrackBody().event (0, { 0xff, 0x51, 3, 0x07, 0xa1, 0x20 }).event (0, { 0xff, 0x03, 1, 'x' });

    struct Case
    {
        const char* name;
        Bytes file;
        std::vector<std::string> clips;
    };

    // Tracing the first case: the conductor is skipped, so the notes' chunk is track 1. The note
    // runs from 960 to 1920 inside bar 0, so the clip starts at quarter 0 and is 1920 / 960 = 2
    // quarters long.
    const Case cases[] = {
        { "a conductor track is no clip's track; the clip starts at its bar",
          smf ({ tempoAndName, TrackBody().event (960, { 0x90, 60, 100 }).event (960, { 0x80, 60, 0 }) }),
          { "track 1, 0+2q: 60@960+960v100 | cc1 | cc11" } },
        { "480 ticks per quarter are scaled to 960",
          smf ({ TrackBody().event (480, { 0x90, 64, 90 }).event (240, { 0x80, 64, 0 }) }, withTimeFormat (480)),
          { "track 1, 0+2q: 64@960+480v90 | cc1 | cc11" } },
        { "SMPTE time reads as 480 per quarter",
          smf ({ TrackBody().event (0, { 0x90, 64, 90 }).event (480, { 0x80, 64, 0 }) }, withTimeFormat (0xe728)),
          { "track 1, 0+1q: 64@0+960v90 | cc1 | cc11" } },
        { "a note-off at the note-on's tick ends nothing; nor does a missing one",
          smf ({ TrackBody().event (100, { 0x90, 60, 100 }).event (0, { 0x80, 60, 0 }).event (10, { 0x90, 62, 100 }) }),
          {} },
        { "a note-off on another channel ends nothing; velocity 0 ends the note",
          smf ({ TrackBody().event (0, { 0x91, 60, 100 }).event (960, { 0x85, 60, 64 }).event (0, { 0x90, 61, 80 }).event (480, { 0x90, 61, 0 }) }),
          { "track 1, 0+2q: 61@960+480v80 | cc1 | cc11" } },
        { "a restruck key: the first note-off ends the first note, the second never ends",
          smf ({ TrackBody().event (0, { 0x90, 60, 100 }).event (480, { 0x90, 60, 90 }).event (480, { 0x80, 60, 0 }) }),
          { "track 1, 0+1q: 60@0+960v100 | cc1 | cc11" } },
        { "only controllers 1 and 11 count; the clip starts at the bar of its first event",
          smf ({ TrackBody().event (0, { 0xb0, 7, 100 }),
                 TrackBody().event (4800, { 0xb0, 11, 40 }).event (960, { 0xb0, 1, 50 }).event (0, { 0xb0, 7, 1 }) }),
          { "track 2, 4+2q: | cc1 1920:50 | cc11 960:40" } },
        { "a chunk of another type takes a declared place but is no track",
          smf (std::vector<Bytes> { chunk ("XFIH", { 1, 2 }), chunk ("MTrk", TrackBody().event (0, { 0xb0, 1, 9 }).bytes) }),
          { "track 1, 0+1q: | cc1 0:9 | cc11" } },
    };

    // In the 480 case every time doubles: the note-on at 480 becomes 960 and its 240 ticks become
    // 480, ending at 1440, which rounds up to two quarters.
    for (const auto& c : cases)
    {
        bool ok = false;
        EXPECT_EQ (describe (read (c.file, &ok)), c.clips) << c.name;
        // A read succeeds exactly when at least one clip comes out, so the flag follows whether
        // any clip was expected.
        EXPECT_EQ (ok, ! c.clips.empty()) << c.name;
    }
}

TEST (MidiImport, FilesTheExportWroteComeBackAsClips)
{
    const std::vector<Clip> clips {
        { 1, 4, 4, { { 60, 0, 960, 100 }, { 64, 480, 960, 90 } }, { { 0, 10 } }, {} },
        { 2, 2, 8, { { 48, 960, 3840, 70 } }, {}, {} },
        { 2, 20, 2, {}, {}, {} },
    };

    // Export: arrangement track k comes back as track k, at the bar of its first event.
    bool ok = false;
    // Track 1's clip at quarter 4 returns at bar 1 with its notes unchanged. Track 2's clip at
    // quarter 2 starts in bar 0, so its note lands at 2 × 960 + 960 = 2880 and runs to 6720,
    // giving 7 quarters. The empty clip at quarter 20 leaves no trace.
    EXPECT_EQ (describe (read (bytesOf (MidiFileWriter::arrangementFile (pointers (clips), 3)), &ok)),
               (std::vector<std::string> { "track 1, 4+2q: 60@0+960v100 64@480+960v90 | cc1 0:10 | cc11",
                                           "track 2, 0+7q: 48@2880+3840v70 | cc1 | cc11" }));
    EXPECT_TRUE (ok);

    // Save MIDI: one clip of every note, in time order.
    EXPECT_EQ (describe (read (mergedBytes (clips))),
               (std::vector<std::string> { "track 1, 0+7q: 48@2880+3840v70 60@3840+960v100 64@4320+960v90 | cc1 3840:10 | cc11" }));

    // Drag file: the clip's notes from its start.
    EXPECT_EQ (describe (read (clipBytes (clips[1]))), (std::vector<std::string> { "track 1, 0+5q: 48@960+3840v70 | cc1 | cc11" }));
}

TEST (MidiImport, HeaderExtrasAndTrailingBytesAreAcceptedTruncationIsNot)
{
    const TrackBody notes = TrackBody().event (0, { 0x90, 60, 100 }).event (960, { 0x80, 60, 0 }).event (0, { 0xff, 0x2f, 0 });
    const auto expected = std::vector<std::string> { "track 1, 0+1q: 60@0+960v100 | cc1 | cc11" };
    const auto clean = smf ({ notes });

    FileShape longHeader;
    longHeader.extraHeader = { 0xde, 0xad };
    FileShape trailing;
    trailing.trailing = { 0, 0, 0, 0, 'j', 'u', 'n', 'k' };
    FileShape both = longHeader;
    both.trailing = trailing.trailing;

    // A RIFF wrapper around the same clean file, with a LIST chunk after it.
    auto riff = Bytes { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0 };
    riff.insert (riff.end(), clean.begin(), clean.end());
    riff.insert (riff.end(), { 'L', 'I', 'S', 'T', 0, 0, 0, 0 });

    for (const auto& file : { smf ({ notes }, longHeader), smf ({ notes }, trailing), smf ({ notes }, both), riff })
    {
        // JUCE's reader alone refuses these...
        juce::MemoryInputStream in (file.data(), file.size(), false);
        juce::MidiFile juceFile;
        EXPECT_FALSE (juceFile.readFrom (in));

        // ...which hold the same file.
        bool ok = false;
        EXPECT_EQ (describe (read (file, &ok)), expected);
        EXPECT_TRUE (ok);
        // normalise turns each of these into the clean bytes.
        const auto normalised = MidiFileReader::normalise (file.data(), file.size());
        EXPECT_EQ (normalised, block (clean));
    }

    // A clean file passes through unchanged.
    EXPECT_EQ (MidiFileReader::normalise (clean.data(), clean.size()), block (clean));

    FileShape shortHeader;
    auto tooShort = smf ({ notes });
    // Byte 7 is the low byte of the header's length field.
    tooShort[7] = 5; // header length 5

    FileShape formatZeroWithTwo;
    formatZeroWithTwo.format = 0;
    FileShape formatThree;
    formatThree.format = 3;
    FileShape moreDeclared;
    moreDeclared.declaredTracks = 2;

    const std::vector<std::pair<const char*, Bytes>> refused {
        { "empty", {} },
        { "no header", { 'M', 'T', 'r', 'k' } },
        { "header length 5", tooShort },
        { "format 0 with two tracks", smf ({ notes, notes }, formatZeroWithTwo) },
        { "format 3", smf ({ notes }, formatThree) },
        { "a declared track missing", smf ({ notes }, moreDeclared) },
        { "a chunk cut short", Bytes (clean.begin(), clean.end() - 1) },
        { "RIFF without a header", { 'R', 'I', 'F', 'F', 0, 0, 0, 0 } },
    };

    for (const auto& [name, file] : refused)
    {
        // The list starts with one entry, to show that a refused read neither clears nor appends.
        std::vector<ImportedClip> out { ImportedClip {} };
        EXPECT_FALSE (readMidiFileClips (file.data(), file.size(), out)) << name;
        EXPECT_EQ (out.size(), 1u) << name << ": a refused file leaves the list alone";
        // normalise refuses the same files, giving an empty block.
        EXPECT_EQ (MidiFileReader::normalise (file.data(), file.size()).getSize(), 0u) << name;
    }
}

TEST (MidiImport, HugeTimesAreClampedNotOverflowed)
{
    // Ten of the largest deltas: 2.7e9 ticks, beyond an int.
    TrackBody body;
    body.event (0, { 0x90, 60, 100 });
    // Each controller sits 0x0fffffff ticks after the last, the largest delta four bytes can hold;
    // ten of them reach 2684354550 ticks.
    for (int i = 0; i < 10; ++i)
        body.event (0x0fffffff, { 0xb0, 11, i });
    body.event (0, { 0x80, 60, 0 });

    constexpr auto most = std::numeric_limits<int>::max();
    bool ok = false;
    auto clips = read (smf ({ body }, withTimeFormat (960)), &ok);
    ASSERT_TRUE (ok);
    ASSERT_EQ (clips.size(), 1u);
    // The clip's length rounds up to whole quarters, (2684354550 + 959) / 960, which still fits an
    // int.
    EXPECT_EQ (clips[0].lengthQ, (10LL * 0x0fffffff + 959) / 960);
    ASSERT_EQ (clips[0].notes.size(), 1u);
    // The note lasts all 2684354550 ticks and is clamped to the largest int.
    EXPECT_EQ (clips[0].notes[0].lengthTicks, most);
    EXPECT_EQ (clips[0].cc11Points.front().tick, 0x0fffffff);
    // The first point sits at the first delta; the last, past the int range, is clamped.
    EXPECT_EQ (clips[0].cc11Points.back().tick, most);

    // At one tick per quarter the length in quarters is beyond an int too.
    clips = read (smf ({ body }, withTimeFormat (1)), &ok);
    ASSERT_TRUE (ok);
    // The length would be 2684354550 quarters, so it is clamped too.
    EXPECT_EQ (clips[0].lengthQ, most);
}

//==============================================================================
namespace
{
/** The plain way to read clips: each track's events parsed one by one as
    JUCE's reader does but kept in file order, then for each note-on a search
    forward for the first note-off of its channel and pitch that no earlier
    note-on took. Quadratic, but obvious. */
bool referenceRead (const juce::MemoryBlock& bytes, std::vector<ImportedClip>& out)
{
    // Under 14 bytes there is no full header; a file normalise refused arrives here as an empty
    // block.
    if (bytes.getSize() < 14)
        return false;

    const auto* d = static_cast<const juce::uint8*> (bytes.getData());
    const auto format = (d[8] << 8) | d[9];
    // The time format is read as signed: a negative value is SMPTE time, which counts as 480 per
    // quarter.
    const auto timeFormat = (short) ((d[12] << 8) | d[13]);
    const int resolution = timeFormat > 0 ? timeFormat : 480;

    struct Track
    {
        std::vector<juce::MidiMessage> events;
        bool channelEvents = false;
    };
    std::vector<Track> tracks;

    for (size_t pos = 14; pos + 8 <= bytes.getSize();)
    {
        const auto size = (int) juce::ByteOrder::bigEndianInt (d + pos + 4);
        const bool isTrack = juce::ByteOrder::bigEndianInt (d + pos) == juce::ByteOrder::bigEndianInt ("MTrk");
        const auto* data = d + pos + 8;
        pos += 8 + (size_t) size;
        // A non-track chunk still advances pos, so it takes a declared place without becoming a
        // track.
        if (! isTrack)
            continue;

        Track t;
        int left = size;
        double time = 0;
        juce::uint8 running = 0;
        while (left > 0)
        {
            // An invalid delta ends the track, keeping the events read so far.
            const auto delta = juce::MidiMessage::readVariableLengthValue (data, left);
            if (! delta.isValid())
                break;
            data += delta.bytesUsed;
            left -= delta.bytesUsed;
            time += delta.value;
            // A delta with no event after it also ends the track.
            if (left <= 0)
                break;
            int used = 0;
            const juce::MidiMessage m (data, left, used, running, time);
            if (used <= 0)
                break;
            data += used;
            left -= used;
            // Channel messages set the running status and mark the track as holding channel
            // events; meta and sysex events do neither.
            if ((m.getRawData()[0] & 0xf0) != 0xf0)
            {
                running = m.getRawData()[0];
                t.channelEvents = true;
            }
            t.events.push_back (m);
        }
        tracks.push_back (t);
    }

    out.clear();
    // A format 1 file of two or more tracks whose first track has no channel events has a
    // conductor, which gets no clip.
    const bool conductor = format == 1 && tracks.size() > 1 && ! tracks[0].channelEvents;

    for (size_t n = conductor ? 1 : 0; n < tracks.size(); ++n)
    {
        const auto& events = tracks[n].events;
        ImportedClip clip;
        // With a conductor, chunk n is track n; without one, it is track n + 1.
        clip.track = (int) n + (conductor ? 0 : 1);
        long long lo = std::numeric_limits<long long>::max(), hi = std::numeric_limits<long long>::min();
        std::vector<long long> starts, cc1, cc11;
        std::vector<bool> taken (events.size());
        // A note-off is status 0x80, or a note-on with velocity 0.
        const auto isOff = [] (const juce::MidiMessage& m)
        { return (m.getRawData()[0] & 0xf0) == 0x80 || ((m.getRawData()[0] & 0xf0) == 0x90 && m.getRawData()[2] == 0); };

        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& m = events[i];
            const auto t = (long long) m.getTimeStamp();

            if ((m.getRawData()[0] & 0xf0) == 0x90 && m.getRawData()[2] != 0)
            {
                size_t j = i + 1;
                // Finds the first later event that is an unclaimed note-off on the same channel
                // and pitch.
                while (j < events.size() && ! (! taken[j] && isOff (events[j]) && events[j].getRawData()[0] % 16 == m.getRawData()[0] % 16
                                               && events[j].getRawData()[1] == m.getRawData()[1]))
                    ++j;

                // With no matching note-off the note is left out.
                if (j == events.size())
                    continue;
                // The off is claimed even if the note is then dropped for zero length, so a later
                // note-on cannot take it.
                taken[j] = true;

                const auto off = (long long) events[j].getTimeStamp();
                if (off - t < 1)
                    continue;

                // Times scale to 960 per quarter: at 480 per quarter, tick 480 becomes 960. A
                // length that scales to 0 is raised to 1.
                const auto start = t * 960 / resolution;
                const auto length = std::max (1LL, (off - t) * 960 / resolution);
                // startTick is filled in once the bar is known, from starts.
                clip.notes.push_back ({ m.getRawData()[1], 0, (int) std::min (length, (long long) std::numeric_limits<int>::max()), m.getRawData()[2] });
                starts.push_back (start);
                lo = std::min (lo, start);
                hi = std::max (hi, start + length);
            }
            else if (m.isController() && (m.getControllerNumber() == 1 || m.getControllerNumber() == 11))
            {
                // Only controllers 1 and 11 give points; their ticks are kept aside like note
                // starts.
                const auto time = t * 960 / resolution;
                (m.getControllerNumber() == 1 ? clip.cc1Points : clip.cc11Points).push_back ({ 0, m.getControllerValue() });
                (m.getControllerNumber() == 1 ? cc1 : cc11).push_back (time);
                lo = std::min (lo, time);
                hi = std::max (hi, time);
            }
        }

        // A track with nothing usable gives no clip but keeps its number, since track numbers come
        // from the chunk index.
        if (clip.notes.empty() && clip.cc1Points.empty() && clip.cc11Points.empty())
            continue;

        // At the bar of its first event; the random files hold no time signature.
        const auto base = lo / 3840 * 3840;
        const auto clampInt = [] (long long v) { return (int) std::min (v, (long long) std::numeric_limits<int>::max()); };
        clip.startQ = clampInt (base / 960);
        for (size_t i = 0; i < clip.notes.size(); ++i)
            clip.notes[i].startTick = clampInt (starts[i] - base);
        for (size_t i = 0; i < cc1.size(); ++i)
            clip.cc1Points[i].tick = clampInt (cc1[i] - base);
        for (size_t i = 0; i < cc11.size(); ++i)
            clip.cc11Points[i].tick = clampInt (cc11[i] - base);

        // The length is in whole quarters, rounded up and at least 1. With events at 4800 and
        // 5760, the end 5760 − 3840 = 1920 gives (1920 + 959) / 960 = 2.
        clip.lengthQ = clampInt (std::max (1LL, (hi - base + 959) / 960));
        out.push_back (clip);
    }

    // As with the reader, success means at least one clip.
    return ! out.empty();
}

/** A small random track: notes on few pitches and channels (so keys are
    restruck and note-offs cross channels), equal times, velocity-0 note-ons,
    controllers, running status, metas, sysex, bytes a parser must stop at. */
Bytes randomTrack (juce::Random& r)
{
    TrackBody t;
    int running = 0;
    const auto events = r.nextInt (40);

    for (int i = 0; i < events; ++i)
    {
        // Six deltas in ten are 0, so events often share a tick; of the rest, one in ten is up to
        // 99999 ticks and the others 0 to 2.
        const auto delta = (juce::uint32) (r.nextInt (10) < 6 ? 0 : r.nextInt (10) == 0 ? r.nextInt (100000) : r.nextInt (3));
        const auto channel = r.nextInt (3);
        const auto pitch = 60 + r.nextInt (3) + (r.nextInt (30) == 0 ? 100 : 0); // a few beyond 127
        const int velocities[] = { 0, 1, 64, 127 };
        int status = 0;
        std::vector<int> data;

        // Out of 12: four note-ons, three note-offs, two controllers, one program change, one meta
        // and one sysex.
        switch (r.nextInt (12))
        {
            case 0: case 1: case 2: case 3: status = 0x90 | channel; data = { pitch, velocities[r.nextInt (4)] }; break;
            case 4: case 5: case 6: status = 0x80 | channel; data = { pitch, r.nextInt (128) }; break;
            case 7: case 8: status = 0xb0 | channel; data = { r.nextBool() ? 1 : (r.nextBool() ? 11 : 7), r.nextInt (128) }; break;
            case 9: status = 0xc0 | channel; data = { r.nextInt (128) }; break;
            // A tempo or end-of-track meta, both with three data bytes, written with its own
            // status; the continue leaves running unchanged.
            case 10: t.event (delta, { 0xff, r.nextBool() ? 0x51 : 0x2f, 3, 7, 0xa1, 0x20 }); continue;
            default: t.event (delta, { 0xf0, 2, 0x7e, 0xf7 }); continue;
        }

        appendVariableLength (t.bytes, delta);
        // When the status repeats it is left out two times in three, giving running status; metas
        // and sysex never update running, so the status can be left out across them.
        if (status != running || r.nextInt (3) != 0)
            t.bytes.push_back ((juce::uint8) status);
        running = status;
        for (auto d : data)
            t.bytes.push_back ((juce::uint8) d);
    }

    // One track in ten each ends inside an event, with a five-byte delta, or with a data byte in
    // place of a status; the rest end with an end-of-track meta.
    switch (r.nextInt (10))
    {
        case 0: t.bytes.push_back (0x90); break; // cut inside an event
        case 1: t.bytes.insert (t.bytes.end(), { 0x81, 0x80, 0x80, 0x80, 0x00 }); break; // a five-byte delta
        case 2: t.bytes.insert (t.bytes.end(), { 0, 0x40 }); break; // a data byte where a status must be
        default: t.event (0, { 0xff, 0x2f, 0 });
    }

    return t.bytes;
}
} // namespace

TEST (MidiImport, LinearReadingGivesTheSameClipsAsTheDirectOne)
{
    // A fixed seed keeps the 3000 files the same on every run.
    juce::Random r (20240611);
    int withClips = 0;

    for (int round = 0; round < 3000; ++round)
    {
        std::vector<Bytes> chunks;
        const auto tracks = 1 + r.nextInt (3);
        // One chunk in 15 is of another type, holding a declared place without being a track.
        for (int i = 0; i < tracks; ++i)
            chunks.push_back (r.nextInt (15) == 0 ? chunk ("XFIH", { 1 }) : chunk ("MTrk", randomTrack (r)));

        FileShape shape;
        // The resolutions include 1 tick per quarter and an SMPTE value, read as 480 per quarter.
        const int formats[] = { 96, 480, 960, 1, 0xe728 };
        shape.timeFormat = formats[r.nextInt (5)];
        // Format 0 is used only for a single chunk; extra header bytes and trailing bytes each
        // appear one time in five.
        shape.format = tracks == 1 && r.nextBool() ? 0 : 1;
        if (r.nextInt (5) == 0)
            shape.extraHeader = { 1, 2, 3 };
        if (r.nextInt (5) == 0)
            shape.trailing = { 'x', 'y' };

        const auto file = smf (chunks, shape);
        std::vector<ImportedClip> ours, theirs;
        const auto ok = readMidiFileClips (file.data(), file.size(), ours);
        // The reference is given normalised bytes, since it assumes the file starts with a 14-byte
        // header.
        const auto referenceOk = referenceRead (MidiFileReader::normalise (file.data(), file.size()), theirs);

        ASSERT_EQ (ok, referenceOk) << "round " << round;
        // Comparing describe strings shows the first differing clip in full on failure.
        ASSERT_EQ (describe (ours), describe (theirs)) << "round " << round;
        withClips += ok ? 1 : 0;
    }

    // The random files must exercise both outcomes.
    EXPECT_GT (withClips, 1000);
    EXPECT_LT (withClips, 3000);
}

//==============================================================================
namespace
{
// Prints each file's format, resolution and tracks as mido sees them, one
// line per event in the same "tick what" shape as describe(); exit code 3
// when mido is not installed.
const char* const midoScript = R"(
import sys, json
try:
    import mido
except ImportError:
    sys.exit(3)
out = []
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    tracks = []
    for t in f.tracks:
        now, lines = 0, []
        for m in t:
            now += m.time
            if m.type in ('note_on', 'note_off'):
                lines.append('%d %s %d %d %d' % (now, 'on' if m.type == 'note_on' else 'off', m.channel + 1, m.note, m.velocity))
            elif m.type == 'set_tempo':
                lines.append('%d tempo %d' % (now, m.tempo))
            elif m.type == 'track_name':
                lines.append('%d name %s' % (now, m.name))
            elif m.type == 'time_signature':
                lines.append('%d timesig %02x %02x %02x %02x' % (now, m.numerator, m.denominator.bit_length() - 1,
                                                                m.clocks_per_click, m.notated_32nd_notes_per_beat))
            elif m.type == 'end_of_track':
                lines.append('%d end' % now)
            else:
                lines.append('%d %s' % (now, m.type))
        tracks.append(sorted(lines))
    out.append({'format': f.type, 'ticks': f.ticks_per_beat, 'tracks': tracks})
print(json.dumps(out))
)";

// One file as the script reported it; each track's lines arrive sorted, since the script sorts
// them.
struct MidoFile
{
    int format = -1, ticks = 0;
    std::vector<TrackLines> tracks; // each sorted
};

/** Empty when mido cannot be run. */
std::optional<std::vector<MidoFile>> readWithMido (const juce::StringArray& paths)
{
    // No output at all means Python or mido is unavailable, and the caller skips.
    const auto output = runMidoScript (midoScript, paths);
    if (! output.has_value())
        return std::nullopt;

    std::vector<MidoFile> files;
    const auto parsed = juce::JSON::parse (*output);
    if (! parsed.isArray())
        return files; // mido failed on a file: the size check reports it

    for (const auto& f : *parsed.getArray())
    {
        // format and ticks come from the JSON object's fields as the script named them.
        MidoFile m { (int) f["format"], (int) f["ticks"], {} };
        for (const auto& t : *f["tracks"].getArray())
        {
            TrackLines lines;
            for (const auto& line : *t.getArray())
                lines.push_back (line.toString().toStdString());
            m.tracks.push_back (lines);
        }
        files.push_back (m);
    }
    return files;
}

/** Note lines a file should hold for these clips, worked out from the clip
    values alone; sorted. */
TrackLines expectedNotes (const std::vector<Clip>& clips, bool fromClipStart, const std::function<int (const Clip&)>& channel,
                          long long& latestOff)
{
    // latestOff ends as the latest note-off tick, or 0 when no clip has notes.
    TrackLines lines;
    latestOff = 0;
    for (const auto& c : clips)
    {
        for (const auto& n : c.notes)
        {
            // Absolute ticks are startQ × 960 + startTick, or just startTick from the clip's
            // start. Track 2's note at quarter 8 and tick 120 gives "7800 on 2 48 90" and "8280
            // off 2 48 0"; velocities above 127 are capped.
            const auto on = (fromClipStart ? 0LL : c.startQ * 960LL) + n.startTick;
            const auto off = on + n.lengthTicks;
            lines.push_back (std::to_string (on) + " on " + std::to_string (channel (c)) + " " + std::to_string (n.pitch) + " "
                             + std::to_string (std::min (n.velocity, 127)));
            lines.push_back (std::to_string (off) + " off " + std::to_string (channel (c)) + " " + std::to_string (n.pitch) + " 0");
            latestOff = std::max (latestOff, off);
        }
    }
    return lines;
}

// A sorted copy, to match the script's sorted track lines.
TrackLines sorted (TrackLines lines)
{
    std::sort (lines.begin(), lines.end());
    return lines;
}
} // namespace

// mido (Debian's python3-mido) reads every kind of file the program writes
// and finds the notes, tempo, names and ends the clips call for.
TEST (MidiFiles, AnIndependentReaderAgrees)
{
    ScratchFolder folder;
    // The second note on track 1 has velocity 200 and expects 127; the track 3 clip is empty.
    const std::vector<Clip> clips {
        { 1, 0, 4, { { 60, 0, 480, 100 }, { 64, 480, 960, 200 } }, { { 0, 5 } }, {} },
        { 2, 8, 4, { { 48, 120, 480, 90 } }, {}, {} },
        { 3, 2, 2, {}, {}, {} },
        { 5, 1, 1, { { 72, 0, 240, 70 } }, {}, {} }, // beyond the four tracks
    };
    const auto ptrs = pointers (clips);

    const auto previous = MidiFileWriter::exportFolder();
    MidiFileWriter::setExportFolder (folder.get());
    // The export is written into the scratch folder and the old folder restored at once.
    const auto exportPath = MidiFileWriter::exportArrangement (ptrs, 4);
    MidiFileWriter::setExportFolder (previous);
    ASSERT_TRUE (MidiFileWriter::saveMidiFile (folder.file ("merged.mid"), ptrs));
    const auto dragPath = MidiFileWriter::writeClipDragFile (&clips[1], folder.get());

    const auto files = readWithMido ({ exportPath, folder.file ("merged.mid").getFullPathName(), dragPath });
    if (! files.has_value())
        GTEST_SKIP() << "mido is not importable from /usr/bin/python3";
    ASSERT_EQ (files->size(), 3u);

    for (const auto& f : *files)
    {
        EXPECT_EQ (f.format, 1);
        EXPECT_EQ (f.ticks, 960);
    }

    long long latest = 0;
    const auto& exported = (*files)[0];
    ASSERT_EQ (exported.tracks.size(), 5u);
    EXPECT_EQ (exported.tracks[0], sorted ({ "0 name Conductor", "0 tempo 500000", "0 timesig 04 02 01 60", "1 end" }));

    for (int t = 1; t <= 4; ++t)
    {
        std::vector<Clip> own;
        std::copy_if (clips.begin(), clips.end(), std::back_inserter (own), [t] (const Clip& c) { return c.track == t; });
        // Each arrangement track holds only its own clips, with its number as the channel.
        auto lines = expectedNotes (own, false, [t] (const Clip&) { return t; }, latest);
        lines.push_back ("0 name Track " + std::to_string (t));
        // mido's line for the CC1 point gives only its type, as the script prints it.
        if (t == 1)
            lines.push_back ("0 control_change"); // the CC1 point
        // The end falls one tick after the latest off, or one tick after a bar (3840) for a track
        // without notes, as tracks 3 and 4 are.
        lines.push_back (std::to_string ((latest > 0 ? latest : 3840) + 1) + " end");
        EXPECT_EQ (exported.tracks[(size_t) t], sorted (lines)) << "track " << t;
    }

    // The merged file takes every clip, track 5's included, on channels limited to 1..16.
    auto merged = expectedNotes (clips, false, [] (const Clip& c) { return juce::jlimit (1, 16, c.track); }, latest);
    merged.push_back ("0 tempo 500000");
    merged.push_back ("0 timesig 04 02 01 60");
    merged.push_back ("0 control_change");
    merged.push_back (std::to_string (latest + 1) + " end");
    EXPECT_EQ ((*files)[1].tracks, (std::vector<TrackLines> { sorted (merged) }));

    // The drag file counts from the track 2 clip's start on channel 1: on at 120, off at 600, end
    // at 601.
    auto dragged = expectedNotes ({ clips[1] }, true, [] (const Clip&) { return 1; }, latest);
    dragged.push_back ("0 tempo 500000");
    dragged.push_back ("0 timesig 04 02 01 60");
    dragged.push_back (std::to_string (latest + 1) + " end");
    EXPECT_EQ ((*files)[2].tracks, (std::vector<TrackLines> { sorted (dragged) }));
}

// The odd files the tests write, read by mido and by JUCE: the same events.
TEST (MidiFiles, AnIndependentReaderAgreesOnEdgeCases)
{
    ScratchFolder folder;
    constexpr auto big = std::numeric_limits<int>::max();
    // Edge cases: pitch 60 struck three times with overlaps and a velocity of 256; every field of
    // absurd out of range; early starting four quarters before zero.
    const Clip restruck { 2, 0, 4, { { 60, 0, 960, 100 }, { 60, 480, 960, 90 }, { 60, 480, 100, 256 } }, {}, {} };
    const Clip absurd { 1, big, 1, { { 300, big, big, -1 } }, {}, {} };
    const Clip early { 1, -4, 8, { { 61, 0, 7680, 0 } }, {}, {} };

    juce::Array<juce::File> written;
    const auto write = [&] (const juce::String& name, const juce::MidiFile& file)
    {
        written.add (folder.file (name));
        // Each path is kept in written, so mido reads the files in the order they were written.
        ASSERT_TRUE (MidiFileWriter::writeFile (file, written.getLast()));
    };

    write ("empty.mid", MidiFileWriter::arrangementFile ({}, 4));
    write ("sixteen.mid", MidiFileWriter::arrangementFile ({ &restruck, &early }, 16));
    write ("absurd.mid", MidiFileWriter::arrangementFile ({ &absurd, &early }, 1));
    juce::MidiFile f;
    // f is filled for the merged file and written, then filled again for the drag file.
    ASSERT_TRUE (MidiFileWriter::mergedFile ({ &restruck, &absurd, &early }, f));
    write ("merged.mid", f);
    ASSERT_TRUE (MidiFileWriter::clipFile (restruck, f));
    write ("drag.mid", f);

    juce::StringArray paths;
    for (const auto& w : written)
        paths.add (w.getFullPathName());

    const auto files = readWithMido (paths);
    if (! files.has_value())
        GTEST_SKIP() << "mido is not importable from /usr/bin/python3";
    ASSERT_EQ (files->size(), (size_t) written.size());

    // None of these clips has controller points, so every event falls under a line form that
    // describe and the script print alike; sorting removes differences of order within a tick.
    for (int i = 0; i < written.size(); ++i)
    {
        std::vector<TrackLines> juceTracks;
        for (const auto& t : tracksOf (readBytes (written[i])))
            juceTracks.push_back (sorted (t));

        EXPECT_EQ ((*files)[(size_t) i].tracks, juceTracks) << written[i].getFileName();
    }
}
