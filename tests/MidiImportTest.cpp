#include "MidiFileHelpers.h"
#include "MidiRoundTripHelpers.h"
#include "core/formats/MidiImport.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
// Builds a meta event at delta time zero: 0xff, the type, the data length as one byte, then the
// data bytes, which is enough for the short data used in these tests.
TrackBody meta (int type, std::initializer_list<int> data)
{
    TrackBody t;
    std::vector<int> bytes { 0xff, type, (int) data.size() };
    bytes.insert (bytes.end(), data.begin(), data.end());
    appendVariableLength (t.bytes, 0);
    for (auto b : bytes)
        t.bytes.push_back ((juce::uint8) b);
    return t;
}

// Joins track bodies byte for byte, so events and metas chain in file order; the left operand is
// taken by value, extended and returned.
TrackBody operator+ (TrackBody a, const TrackBody& b)
{
    a.bytes.insert (a.bytes.end(), b.bytes.begin(), b.bytes.end());
    return a;
}

const TrackBody tempo100 = meta (0x51, { 0x09, 0x27, 0xc0 }); // 600000 us: 100 BPM
// Time signature 3/4: the denominator byte is a power of two, so 2 stands for quarter notes.
const TrackBody threeFour = meta (0x58, { 3, 2, 24, 8 });
// Track-name meta holding "Vc".
const TrackBody named = meta (0x03, { 'V', 'c' });
// End-of-track meta with no data.
const TrackBody end = meta (0x2f, {});

// Shape for a format-0 file; its other fields keep FileShape's defaults.
FileShape format0()
{
    FileShape s;
    s.format = 0;
    return s;
}
} // namespace

TEST (MidiImport, ImportTable)
{
    // Tempo and time signature default to 120 BPM in 4/4 for cases that do not name them.
    struct Case
    {
        const char* name;
        Bytes file;
        std::vector<std::string> clips;
        double tempo = 120.0;
        int numerator = 4, denominator = 4;
    };

    // Worked placement: the cello note-on at 3840 + 2880 = 6720 ticks is quarter 7, so its clip
    // starts at the bar on quarter 4 and the note sits 2880 in. With 96 ticks per quarter, 96 file
    // ticks become 960, and a note ending at quarter 1.5 gives a clip length rounded up to 2
    // quarters. For one pitch on one channel, the first note-off ends the earliest open note.
    // Note-offs only match notes on their own channel.
    const Case cases[] = {
        { "format 0, tempo and 3/4 read",
          smf ({ tempo100 + threeFour + TrackBody().event (0, { 0x90, 60, 100 }).event (960, { 0x80, 60, 0 }) + end }, format0()),
          { "track 1, 0+1q: 60@0+960v100 | cc1 | cc11" }, 100.0, 3, 4 },
        { "format 1: a conductor is recognised, the cello enters at bar 2 beat 4 and stays there",
          smf ({ named + tempo100 + end,
                 TrackBody().event (3840 + 2880, { 0x90, 48, 80 }).event (960, { 0x80, 48, 0 }) + end }),
          { "track 1, 4+4q: 48@2880+960v80 | cc1 | cc11" }, 100.0 },
        { "running status, note-ons of velocity 0 as note-offs",
          smf ({ TrackBody().event (0, { 0x90, 60, 100 }).event (480, { 62, 90 }).event (480, { 60, 0 }).event (0, { 62, 0 }) }),
          { "track 1, 0+1q: 60@0+960v100 62@480+480v90 | cc1 | cc11" } },
        { "96 ticks per quarter",
          smf ({ TrackBody().event (96, { 0x90, 64, 90 }).event (48, { 0x80, 64, 0 }) }, withTimeFormat (96)),
          { "track 1, 0+2q: 64@960+480v90 | cc1 | cc11" } },
        { "480 ticks per quarter, a clip at bar 3",
          smf ({ TrackBody().event (480 * 9, { 0x90, 64, 90 }).event (240, { 0x80, 64, 0 }) }, withTimeFormat (480)),
          { "track 1, 8+2q: 64@960+480v90 | cc1 | cc11" } },
        { "a pickup on beat 4 stays on beat 4",
          smf ({ TrackBody().event (2880, { 0x90, 67, 100 }).event (960, { 0x80, 67, 0 }).event (0, { 0x90, 72, 100 }).event (3840, { 0x80, 72, 0 }) }),
          { "track 1, 0+8q: 67@2880+960v100 72@3840+3840v100 | cc1 | cc11" } },
        { "a pickup written as a short first bar is moved to the end of a full bar",
          smf ({ meta (0x58, { 1, 2, 24, 8 }) + TrackBody().event (0, { 0x90, 67, 100 }) + TrackBody().event (960, { 0x80, 67, 0 })
                 + meta (0x58, { 4, 2, 24, 8 }) + TrackBody().event (0, { 0x90, 72, 100 }).event (3840, { 0x80, 72, 0 }) }),
          { "track 1, 0+8q: 67@2880+960v100 72@3840+3840v100 | cc1 | cc11" } },
        { "overlapping notes of one pitch keep their lengths",
          smf ({ TrackBody().event (0, { 0x90, 60, 100 }).event (480, { 0x90, 60, 90 }).event (480, { 0x80, 60, 0 }).event (960, { 0x80, 60, 0 }) }),
          { "track 1, 0+2q: 60@0+960v100 60@480+1440v90 | cc1 | cc11" } },
        { "a unison on two channels keeps both lengths",
          smf ({ TrackBody().event (0, { 0x90, 60, 100 }).event (0, { 0x91, 60, 80 }).event (960, { 0x81, 60, 0 }).event (960, { 0x80, 60, 0 }) }),
          { "track 1, 0+2q: 60@0+1920v100 60@0+960v80 | cc1 | cc11" } },
        { "CC1 and CC11 come into the clip; other controllers do not",
          smf ({ TrackBody().event (0, { 0xb0, 1, 20 }).event (0, { 0xb0, 7, 99 }).event (0, { 0x90, 60, 100 }).event (480, { 0xb0, 11, 90 }).event (480, { 0x80, 60, 0 }) }),
          { "track 1, 0+1q: 60@0+960v100 | cc1 0:20 | cc11 480:90" } },
        { "a wave-1 export: a restruck key with the note-off it inserted, and a stray note-off",
          smf ({ meta (0x03, { 'C' }) + tempo100 + end,
                 meta (0x03, { 'T' }) + TrackBody().event (0, { 0x90, 60, 100 }).event (480, { 0x80, 60, 0 }).event (0, { 0x90, 60, 90 }).event (480, { 0x80, 60, 0 }).event (480, { 0x80, 60, 0 }) + end }),
          { "track 1, 0+1q: 60@0+480v100 60@480+480v90 | cc1 | cc11" }, 100.0 },
        { "a note-off on another channel ends nothing",
          smf ({ TrackBody().event (0, { 0x91, 60, 100 }).event (960, { 0x85, 60, 64 }) }),
          {} },
    };

    // SCOPED_TRACE tags any failure with the case name; an ASSERT_TRUE failure ends the whole
    // test, not just this case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto content = MidiFileReader::read (c.file.data(), c.file.size());
        ASSERT_TRUE (content.has_value());
        EXPECT_EQ (describe (content->clips), c.clips);
        EXPECT_EQ (content->timing.tempoBpm, c.tempo);
        EXPECT_EQ (content->timing.timeSigNumerator, c.numerator);
        EXPECT_EQ (content->timing.timeSigDenominator, c.denominator);
    }
}

// Three tracks: a named conductor with only a tempo, a flute track whose note-on never gets a
// note-off, and an unnamed track with one 10-tick note.
TEST (MidiImport, TrackNamesConductorAndDroppedNotes)
{
    const auto file = smf ({ named + tempo100 + end, meta (0x03, { 'F', 'l' }) + TrackBody().event (0, { 0x90, 60, 1 }),
                             TrackBody().event (0, { 0x90, 61, 1 }).event (10, { 0x80, 61, 0 }) });
    const auto content = MidiFileReader::read (file.data(), file.size());
    ASSERT_TRUE (content.has_value());
    // numTracks counts only the tracks after the conductor, while trackNames keeps all three, with
    // "" for the unnamed one. Clip track numbers also start after the conductor, which is why the
    // last track is track 2.
    EXPECT_TRUE (content->hasConductor);
    EXPECT_EQ (content->numTracks, 2);
    EXPECT_EQ (content->trackNames, juce::StringArray ({ "Vc", "Fl", "" }));
    EXPECT_EQ (content->droppedNotes, 1); // the first track's note never ends
    EXPECT_EQ (describe (content->clips), (std::vector<std::string> { "track 2, 0+1q: 61@0+10v1 | cc1 | cc11" }));

    // A format-0 file or a single track has no conductor even without channel events.
    const auto single = smf ({ named + tempo100 + end });
    EXPECT_FALSE (MidiFileReader::read (single.data(), single.size())->hasConductor);
}

TEST (MidiImport, DocumentsLoadMidiGives)
{
    // A controller-only file changes nothing.
    const auto controllers = smf ({ TrackBody().event (0, { 0xb0, 11, 40 }) });
    const auto cc = MidiFileReader::read (controllers.data(), controllers.size());
    ASSERT_TRUE (cc.has_value());
    EXPECT_EQ (cc->clips.size(), 1u);
    EXPECT_FALSE (MidiImport::toDocument (*cc, 4).has_value());
    EXPECT_STREQ (MidiImport::noNotesMessage, "No notes found");

    // Twenty tracks: tracks are added up to 16, the rest left out and counted.
    std::vector<TrackBody> tracks { named + end };
    // Twenty note tracks after a named conductor; the reader numbers them 1 to 20.
    for (int i = 0; i < 20; ++i)
        tracks.push_back (TrackBody().event (0, { 0x90, 60 + i, 100 }).event (10, { 0x80, 60 + i, 0 }));
    const auto many = smf (tracks);
    const auto content = MidiFileReader::read (many.data(), many.size());
    ASSERT_TRUE (content.has_value());
    const auto doc = MidiImport::toDocument (*content, 4);
    ASSERT_TRUE (doc.has_value());
    // Passing 4 still yields 16: the track count grows to fit the imported tracks but stops at 16.
    // The four tracks beyond that are counted in tracksLeftOut rather than merged, and imported
    // clips come in with steps curve mode.
    EXPECT_EQ (doc->numTracks, 16);
    EXPECT_EQ (doc->clips.size(), 16u);
    EXPECT_EQ (doc->tracksLeftOut, 4);
    EXPECT_EQ (doc->clips.back().track, 16);
    EXPECT_EQ (doc->clips.back().curveMode, CurveMode::steps);

    // Fewer tracks than there are: none removed.
    const auto two = smf ({ TrackBody().event (0, { 0x90, 60, 100 }).event (10, { 0x80, 60, 0 }) });
    // With one imported track and 6 passed, the document keeps 6 tracks, so the second argument
    // works as a floor.
    EXPECT_EQ (MidiImport::toDocument (*MidiFileReader::read (two.data(), two.size()), 6)->numTracks, 6);
}

// The app's own export loads back onto the same tracks at the same quarters,
// with its tempo and time signature.
TEST (MidiImport, TheOwnExportLoadsBackInPlace)
{
    // Each clip is given as track, start and length in quarters, then notes as pitch, tick, length
    // and velocity, then CC1 and CC11 points. Track 3 has no clip, and clip 2 is 8 quarters long
    // though its note ends at quarter 5.
    const std::vector<Clip> clips {
        { 1, 4, 4, { { 60, 0, 960, 100 }, { 64, 480, 960, 90 } }, { { 0, 10 }, { 960, 70 } }, {} },
        { 2, 6, 8, { { 48, 960, 3840, 70 } }, {}, { { 0, 100 } } },
        { 4, 20, 2, { { 72, 0, 240, 1 } }, {}, {} },
        { 5, 1, 1, { { 40, 0, 240, 1 } }, {}, {} },
    };
    Timing timing;
    timing.tempoBpm = 87.5;
    timing.timeSigNumerator = 6;
    timing.timeSigDenominator = 8;

    // Writes five tracks with this timing. Reading back must restore 87.5 BPM and 6/8 exactly, and
    // keep five tracks even though the floor passed is 4 and track 3 is empty.
    const auto bytes = bytesOf (MidiFileWriter::arrangementFile (pointersTo (clips), 5, timing));
    const auto content = MidiFileReader::read (bytes.data(), bytes.size());
    ASSERT_TRUE (content.has_value());
    const auto doc = MidiImport::toDocument (*content, 4);
    ASSERT_TRUE (doc.has_value());
    EXPECT_EQ (doc->numTracks, 5);
    EXPECT_EQ (doc->timing, timing);

    // Bars of 6/8 are 3 quarters: track 1's clip at quarter 4 starts at the bar on quarter 3.
    ASSERT_EQ (doc->clips.size(), 4u);
    std::vector<std::string> got;
    for (const auto& c : doc->clips)
        got.push_back (describe (ImportedClip { c.track, c.startQ, c.lengthQ, c.notes, {}, c.cc11Points }));

    // Track 2 starts on the bar at quarter 6 and is 5 quarters long, from its note ending at 960 +
    // 3840 = 4800 ticks. Track 4 at quarter 20 falls back to the bar at 18, so its note moves 1920
    // ticks in, ends at 2160, and rounds up to a 3-quarter clip.
    EXPECT_EQ (got, (std::vector<std::string> {
                        "track 1, 3+3q: 60@960+960v100 64@1440+960v90 | cc1 | cc11",
                        "track 2, 6+5q: 48@960+3840v70 | cc1 | cc11 0:100",
                        "track 4, 18+3q: 72@1920+240v1 | cc1 | cc11",
                        "track 5, 0+2q: 40@960+240v1 | cc1 | cc11",
                    }));

    // The Linear CC1 line comes back as the values it sent, as steps, one quarter later in its clip.
    auto sent = Lanes::controllerEvents (clips[0].cc1Points, CurveMode::linear);
    // Shifts the expected events by the 960 ticks that the clip start moved back, from quarter 4
    // to 3.
    for (auto& p : sent)
        p.tick += 960;
    EXPECT_EQ (doc->clips[0].cc1Points, sent);
    // More than the two source points come back, so the linear ramp was sampled into steps running
    // from 10 at tick 960 to 70 at tick 1920.
    EXPECT_GT (sent.size(), 10u);
    EXPECT_EQ (sent.front(), (ControllerPoint { 960, 10 }));
    EXPECT_EQ (sent.back(), (ControllerPoint { 1920, 70 }));
}

TEST (MidiImport, ATimeSignatureWithAnImpossibleDenominatorReadsAsFourFour)
{
    // The denominator is stored as a power of two; 228 is none a file can hold.
    const auto file = smf ({ meta (0x58, { 3, 228, 24, 8 }) + TrackBody().event (0, { 0x90, 60, 90 }).event (960, { 0x80, 60, 0 }) });
    const auto content = MidiFileReader::read (file.data(), file.size());
    ASSERT_TRUE (content.has_value());
    // Only the denominator is invalid, yet the numerator 3 is dropped too: the whole time
    // signature falls back to 4/4 while the note still imports.
    EXPECT_EQ (content->timing.timeSigNumerator, 4);
    EXPECT_EQ (content->timing.timeSigDenominator, 4);
    EXPECT_EQ (content->clips.size(), 1u);
}
