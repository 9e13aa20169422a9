/*
 * Tests ScoreMidiWriter from cell and bar sizes through note timing, key pairing, controller
 * ramps, the file header and track layout, tempo and time-signature events, far-off times, and
 * writing to disk. Helpers parse text into a ParsedScore, write it to bytes and read it back with
 * JUCE, and render events through test::describeEvent as strings like "7680 on 1 60 100" so whole
 * tracks compare as lists. Some tests look at buildPartTrack directly where JUCE's reader would
 * reorder events. Timings throughout use 960 ticks per quarter, so a 4/4 bar is 3840 ticks.
 */
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include "MidiFileHelpers.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
ParsedScore parse (const juce::String& text)
{
    ParsedScore score;
    ScoreParseError error;
    // EXPECT rather than ASSERT lets the helper still return; a failure prints the parser's error
    // text.
    EXPECT_TRUE (ScoreParser::parseScore (text, score, &error)) << error.toString();
    return score;
}

/** The file as a reader sees it: written to bytes and read back. */
juce::MidiFile roundTrip (const ParsedScore& score, juce::MemoryBlock* bytesOut = nullptr)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (ScoreMidiWriter::writeMidiFile (score, out));
    // The false makes the stream read the output buffer in place, so out must outlive in, which
    // holds while both are locals here.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile file;
    EXPECT_TRUE (file.readFrom (in));
    if (bytesOut != nullptr)
        *bytesOut = out.getMemoryBlock();
    return file;
}


/** Events of a sequence in their stored order, end-of-track left out. */
std::vector<juce::String> eventsOf (const juce::MidiMessageSequence& seq, bool withMeta = false)
{
    std::vector<juce::String> out;

    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        // End-of-track is always left out; other meta events only unless withMeta is set.
        if (m.isEndOfTrackMetaEvent() || (! withMeta && m.isMetaEvent()))
            continue;
        out.push_back (test::describeEvent (m));
    }

    return out;
}

std::vector<juce::String> eventsOf (const juce::MidiFile& file, int track, bool withMeta = false)
{
    // A missing track yields a one-line marker, so the comparison fails with a readable message
    // instead of dereferencing null.
    if (track >= file.getNumTracks())
        return { "no track " + juce::String (track) };
    return eventsOf (*file.getTrack (track), withMeta);
}

std::vector<juce::String> controllersOf (const juce::MidiFile& file, int track, int controller)
{
    std::vector<juce::String> out;
    if (track >= file.getNumTracks())
        return { "no track " + juce::String (track) };
    const auto& seq = *file.getTrack (track);

    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        if (m.isController() && m.getControllerNumber() == controller)
            out.push_back (juce::String ((juce::int64) m.getTimeStamp()) + ":" + juce::String (m.getControllerValue()));
    }

    return out;
}

// Builds one part's header block; the trailing newline leaves a blank line between consecutive
// parts.
juce::String part (const juce::String& name, const juce::String& cell, int startBar, int endBar, const juce::String& body)
{
    return "instrument: " + name + "\ncell: " + cell + "\nstart_bar: " + juce::String (startBar) + "\nend_bar: " + juce::String (endBar)
           + "\n" + body + "\n";
}

using Events = std::vector<juce::String>;
} // namespace

TEST (ScoreMidiWriter, CellAndBarLengths)
{
    // Cells are fractions of a 3840-tick whole note; "1/3", an empty string and "1/8 " with a
    // trailing blank all fall back to a quarter, 960.
    const std::pair<const char*, int> cells[] = { { "1/16", 240 }, { "1/8", 480 }, { "1/4", 960 }, { "1/2", 1920 },
                                                  { "1/1", 3840 }, { "1/3", 960 }, { "", 960 }, { "1/8 ", 960 } };
    for (const auto& [cell, ticks] : cells)
        EXPECT_EQ (ScoreMidiWriter::cellTicks (cell), ticks) << cell;

    // Bars follow the time signature when it reads as N/D; anything else is 4/4.
    const std::pair<const char*, int> bars[] = { { "4/4", 3840 }, { "", 3840 }, { "3/4", 2880 }, { "6/8", 2880 },
                                                 { "12/8", 5760 }, { "2/2", 3840 }, { "5/4", 4800 }, { "7/16", 1680 },
                                                 { "64/1", 245760 }, { "1/32", 120 }, { " 3 / 4 ", 2880 }, { "3/5", 3840 },
                                                 { "65/4", 3840 }, { "0/4", 3840 }, { "3/4 waltz", 3840 }, { "C", 3840 },
                                                 { "-3/4", 3840 }, { "3/64", 3840 }, { "/4", 3840 }, { "3/", 3840 } };
    for (const auto& [sig, ticks] : bars)
        EXPECT_EQ (ScoreMidiWriter::barTicks (sig), ticks) << sig;
}

TEST (ScoreMidiWriter, EighthCellsFromBarTwo)
{
    // Start bar 2 is tick 7680 and cells are 480: C4 holds through "-" until "_" ends it at 8640,
    // and the chord at cell 3, tick 9120, lasts to bar 3's end at 11520.
    const auto file = roundTrip (parse (part ("Oboe", "1/8", 2, 3, "voice: 1\n| C4 | - | _ | E4 G4 |")));
    EXPECT_EQ (eventsOf (file, 0), (Events { "7680 on 1 60 100", "8640 off 1 60", "9120 on 1 64 100", "9120 on 1 67 100",
                                             "11520 off 1 64", "11520 off 1 67" }));
}

TEST (ScoreMidiWriter, NoteOffsPrecedeNoteOnsAtTheSameTickInTheWrittenTrack)
{
    // Readers reorder equal times themselves, so look at the track as written.
    const auto track = ScoreMidiWriter::buildPartTrack (parse (part ("P", "1/8", 0, 1, "voice: 1\n| C4 | C4 E4 | G4 |")), 0);
    EXPECT_EQ (eventsOf (track), (Events { "0 on 1 60 100", "480 off 1 60", "480 on 1 60 100", "480 on 1 64 100", "960 off 1 60",
                                           "960 off 1 64", "960 on 1 67 100", "3840 off 1 67" }));
}

TEST (ScoreMidiWriter, PairsRestruckKeysLikeJuce)
{
    // Against MidiMessageSequence::updateMatchedPairs + sort on random
    // tangles of note-ons and note-offs, equal times and stray note-offs.
    juce::Random random (7);

    for (int round = 0; round < 200; ++round)
    {
        std::vector<juce::MidiMessage> events;
        juce::MidiMessageSequence reference;

        for (int i = 0; i < 40; ++i)
        {
            const auto channel = 1 + random.nextInt (2);
            const auto note = 60 + random.nextInt (3);
            // Two channels, three keys and eight times that are multiples of 10 make equal-time
            // and unmatched events common.
            auto m = random.nextBool() ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127)))
                                       : juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);
            m.setTimeStamp ((double) (random.nextInt (8) * 10));
            events.push_back (m);
            reference.addEvent (m);
        }

        reference.updateMatchedPairs();
        reference.sort();
        // toMatchedSequence must give JUCE's own pairing and sort order event for event, restruck
        // and stray note-offs included.
        ASSERT_EQ (eventsOf (ScoreMidiWriter::toMatchedSequence (events)), eventsOf (reference)) << "round " << round;
    }

    // A cell naming one key many times stays linear and gives the same notes.
    juce::String cell;
    for (int i = 0; i < 20000; ++i)
        cell << "C4 ";
    const auto track = ScoreMidiWriter::buildPartTrack (parse (part ("P", "1/4", 0, 1, "voice: 1\n| " + cell + "|")), 0);
    // A fixed total means a pairing pass that drops or repeats an event fails, and 20000 restrikes
    // keep a slow pass noticeable.
    EXPECT_EQ (track.getNumEvents(), 2 + 20000 + 19999 + 20000); // name and tempo first
}

TEST (ScoreMidiWriter, NotesOfOneVoice)
{
    struct Case
    {
        const char* what;
        const char* cell;
        int bars;
        juce::String body;
        Events events;
    };

    // With 1/4 cells each cell is 960 ticks; an empty cell keeps the note sounding while "_" ends
    // it, unknown words and out-of-range keys like G#9 are skipped, and velocities 0, 128 or a
    // word fall back to 100.
    const Case cases[] = {
        { "a new note ends the whole chord", "1/4", 1, "voice: 1\n| C4 E4 G4 | - | D4 | |",
          { "0 on 1 60 100", "0 on 1 64 100", "0 on 1 67 100", "1920 off 1 60", "1920 off 1 64", "1920 off 1 67",
            "1920 on 1 62 100", "3840 off 1 62" } },
        { "empty cells take time and do nothing", "1/4", 1, "voice: 1\n| | C4 | | _ |", { "960 on 1 60 100", "2880 off 1 60" } },
        { "words are left out; the note goes on", "1/4", 1, "voice: 1\n| C4 | xyz | D4 G#9 C-2 | |",
          { "0 on 1 60 100", "1920 off 1 60", "1920 on 1 62 100", "3840 off 1 62" } },
        { "double blanks and case", "1/4", 1, "voice: 1\n| c4  e4 |", { "0 on 1 60 100", "0 on 1 64 100", "3840 off 1 60", "3840 off 1 64" } },
        { "a held note carries over bar lines", "1/2", 2, "voice: 1\n| C4 | - |\n| - | - |",
          { "0 on 1 60 100", "7680 off 1 60" } },
        { "an overfull bar's extra cells are left out", "1/2", 2, "voice: 1\n| C4 | D4 | E4 |\n| F4 | - |",
          { "0 on 1 60 100", "1920 off 1 60", "1920 on 1 62 100", "3840 off 1 62", "3840 on 1 65 100", "7680 off 1 65" } },
        { "velocities by bar and cell", "1/4", 2,
          "voice: 1\n| C4 | D4 | E4 | F4 |\n| G4 | A4 | B4 | C5 |\nvelocity1\n| 0 | 128 | loud | 1 |\n| 127 | - | _ |",
          { "0 on 1 60 100", "960 off 1 60", "960 on 1 62 100", "1920 off 1 62", "1920 on 1 64 100", "2880 off 1 64",
            "2880 on 1 65 1", "3840 off 1 65", "3840 on 1 67 127", "4800 off 1 67", "4800 on 1 69 100", "5760 off 1 69",
            "5760 on 1 71 100", "6720 off 1 71", "6720 on 1 72 100", "7680 off 1 72" } },
        { "two voices share the track and interleave", "1/2", 1, "voice: 1\n| C4 | D4 |\nvoice: 2\n| - | G3 |",
          { "0 on 1 60 100", "1920 off 1 60", "1920 on 1 62 100", "1920 on 1 55 100", "3840 off 1 62", "3840 off 1 55" } },
    };

    // SCOPED_TRACE labels each failure with the case's description.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (eventsOf (roundTrip (parse (part ("P", c.cell, 0, c.bars, c.body))), 0), c.events);
    }
}

TEST (ScoreMidiWriter, ControllerRampExamples)
{
    juce::MidiMessageSequence seq;
    // A 0-to-100 tick ramp from value 0 to 50 gives one point every 20 ticks, six in all, with
    // linearly spaced values.
    ScoreMidiWriter::addControllerRamp (seq, 1, 11, 0, 100, 0, 50);
    Events got;
    for (auto* e : seq)
        got.push_back (juce::String ((int) e->message.getTimeStamp()) + ":" + juce::String (e->message.getControllerValue()));
    EXPECT_EQ (got, (Events { "0:0", "20:10", "40:20", "60:30", "80:40", "100:50" }));

    juce::MidiMessageSequence rise;
    // 960 ticks is 48 steps, so 49 points; values run 40 + 60 * i / 48 truncated, giving 45 at i =
    // 4 and 97 at i = 46.
    ScoreMidiWriter::addControllerRamp (rise, 3, 1, 0, 960, 40, 100);
    ASSERT_EQ (rise.getNumEvents(), 49);
    std::vector<int> values;
    for (int i = 0; i < 49; ++i)
    {
        const auto& m = rise.getEventPointer (i)->message;
        EXPECT_EQ ((int) m.getTimeStamp(), i * 20);
        EXPECT_EQ (m.getChannel(), 3);
        EXPECT_EQ (m.getControllerNumber(), 1);
        values.push_back (m.getControllerValue());
    }
    EXPECT_EQ (std::vector<int> (values.begin(), values.begin() + 5), (std::vector<int> { 40, 41, 42, 43, 45 }));
    EXPECT_EQ (std::vector<int> (values.end() - 3, values.end()), (std::vector<int> { 97, 98, 100 }));

    // Every point lies on the 20-tick grid, also where a float fraction
    // would fall a tick short; falling ramps truncate towards the start value.
    juce::MidiMessageSequence bar;
    // One 4/4 bar is 192 steps of 20 ticks, so 193 points; value i is 127 - 127 * i / 192 in
    // integer arithmetic.
    ScoreMidiWriter::addControllerRamp (bar, 1, 11, 3840, 7680, 127, 0);
    ASSERT_EQ (bar.getNumEvents(), 193);
    for (int i = 0; i < 193; ++i)
    {
        EXPECT_EQ ((int) bar.getEventPointer (i)->message.getTimeStamp(), 3840 + i * 20);
        EXPECT_EQ (bar.getEventPointer (i)->message.getControllerValue(), 127 - (127 * i) / 192);
    }
}

TEST (ScoreMidiWriter, Lanes)
{
    auto cc = [] (const juce::String& cell, int startBar, int endBar, const juce::String& lanes, int controller)
    { return controllersOf (roundTrip (parse (part ("P", cell, startBar, endBar, "voice: 1\n" + lanes))), 0, controller); };

    // Equal values are single events, however far apart.
    EXPECT_EQ (cc ("1/1", 0, 3, "| C4 |\n| - |\n| - |\nexpression\n| 64 |\n| - |\n| 64 |", 11), (Events { "0:64", "7680:64" }));

    // 0 then 127 a bar later: a 193-event ramp from bar 2's start to bar 3's.
    const auto ramp = cc ("1/1", 2, 4, "| C4 |\n| - |\nexpression\n| 0 |\n| 127 |", 11);
    ASSERT_EQ (ramp.size(), 194u); // the single first point, then the ramp repeating it
    EXPECT_EQ (ramp[0], "7680:0");
    EXPECT_EQ (ramp[1], "7680:0");
    EXPECT_EQ (ramp.back(), "11520:127");

    // Neighbouring 1/16 cells, 240 ticks apart: 13 events.
    const auto sixteenth = cc ("1/16", 0, 1, "| C4 |\nmodulation\n| 10 | 70 |", 1);
    EXPECT_EQ (sixteenth.size(), 1u + 13u);
    EXPECT_EQ (sixteenth[2], "20:15");
    EXPECT_EQ (sixteenth.back(), "240:70");

    // An overfull bar line's extra cell is left out: no two values at one tick.
    const auto clash = cc ("1/2", 0, 2, "| C4 |\n| - |\nexpression\n| 5 | 6 | 90 |\n| 20 |", 11);
    ASSERT_EQ (clash.size(), 1u + 97u + 97u);
    EXPECT_EQ (clash.back(), "3840:20");

    // "-" carries the last point across bars: the glide spans the gap;
    // dynamics read as fixed values ("p" is 48), and values clamp to 0-127.
    const auto glide = cc ("1/1", 0, 3, "| C4 |\n| - |\n| - |\nexpression\n| 200 |\n| - |\n| p |", 11);
    EXPECT_EQ (glide.front(), "0:127");
    EXPECT_EQ (glide.size(), 1u + 385u);
    EXPECT_EQ (glide.back(), "7680:48");

    // Expression and modulation both end up on the part's channel.
    const auto file = roundTrip (parse (part ("A", "1/4", 0, 1, "voice: 1\n| C4 |") + part ("B", "1/4", 0, 1, "voice: 1\n| C4 |\nexpression\n| 3 |\nmodulation\n| 4 |")));
    EXPECT_EQ (eventsOf (file, 1), (Events { "0 on 2 60 100", "0 cc11 2 3", "0 cc1 2 4", "3840 off 2 60" }));
}

TEST (ScoreMidiWriter, FileLayout)
{
    // Seventeen one-bar parts in 3/4, so notes end at 2880 and the channels must wrap after 16.
    juce::String text = "tempo: 96\ntime_signature: 3/4\ntotal_bars: 1\n";
    for (int i = 0; i < 17; ++i)
        text << part ("Part " + juce::String (i + 1), "1/4", 0, 1, "voice: 1\n| C4 |");

    juce::MemoryBlock bytes;
    const auto file = roundTrip (parse (text), &bytes);

    // Header: format 1, one track per part, 960 ticks per quarter.
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    EXPECT_EQ ((b[8] << 8) | b[9], 1);
    EXPECT_EQ ((b[10] << 8) | b[11], 17);
    EXPECT_EQ ((b[12] << 8) | b[13], 960);
    ASSERT_EQ (file.getNumTracks(), 17);

    // The first track opens with its name, the tempo and the time signature;
    // the others with just their name. Part 17 is back on channel 1.
    EXPECT_EQ (eventsOf (file, 0, true), (Events { "0 name Part 1", "0 tempo 96", "0 timesig 3/4", "0 on 1 60 100", "2880 off 1 60" }));
    EXPECT_EQ (eventsOf (file, 1, true), (Events { "0 name Part 2", "0 on 2 60 100", "2880 off 2 60" }));
    EXPECT_EQ (eventsOf (file, 15, true)[1], "0 on 16 60 100");
    EXPECT_EQ (eventsOf (file, 16, true), (Events { "0 name Part 17", "0 on 1 60 100", "2880 off 1 60" }));
}

TEST (ScoreMidiWriter, TempoAndTimeSignatureEvents)
{
    auto metaOf = [] (const juce::String& header)
    {
        const auto events = eventsOf (roundTrip (parse (header + part ("X", "1/4", 0, 1, "voice: 1\n| _ |"))), 0, true);
        return juce::StringArray (events.data(), (int) events.size()).joinIntoString (", ");
    };

    // A score without tempo gets a 120 event, and without time_signature no time-signature event
    // at all.
    EXPECT_EQ (metaOf (""), "0 name X, 0 tempo 120");
    EXPECT_EQ (metaOf ("tempo: 60\ntime_signature: 6/8\n"), "0 name X, 0 tempo 60, 0 timesig 6/8");
    // A tempo of no use keeps 120; common time is 4/4.
    EXPECT_EQ (metaOf ("tempo: 0\ntime_signature: common\n"), "0 name X, 0 tempo 120, 0 timesig 4/4");
    EXPECT_EQ (metaOf ("tempo: -5\n"), "0 name X, 0 tempo 120");
}

TEST (ScoreMidiWriter, FarAwayTimesNeitherOverflowNorFlood)
{
    // Bars past what a MIDI file can place are left out, and negative times
    // are dropped rather than piled up at 0.
    const auto far = roundTrip (parse (part ("Far", "1/1", 2147483647, 2147483647, "voice: 1\n") + part ("Neg", "1/1", -1, 1, "voice: 1\n| C4 |\n| D4 |\nexpression\n| 0 |\n| 100 |")));
    EXPECT_TRUE (eventsOf (far, 0).empty());
    EXPECT_EQ (eventsOf (far, 1), (Events { "0 off 2 60", "0 on 2 62 100", "0 cc11 2 100", "3840 off 2 62" }));

    // A glide across a very long gap is spread over a bounded number of steps.
    juce::String body = "| C4 |\n";
    for (int i = 0; i < 99; ++i)
        body << "| - |\n";
    body << "expression\n| 0 |\n";
    for (int i = 0; i < 98; ++i)
        body << "| - |\n";
    body << "| 127 |\n";
    // 64/1 bars are 245760 ticks, so the 0-to-127 glide spans 99 bars, far more 20-tick steps than
    // maxRampSteps allows; expected are the leading point plus maxRampSteps + 1 ramp points.
    const auto events = controllersOf (roundTrip (parse ("time_signature: 64/1\n" + part ("Long", "1/1", 0, 100, "voice: 1\n" + body))), 0, 11);
    EXPECT_EQ ((int) events.size(), 1 + ScoreMidiWriter::maxRampSteps + 1);
    EXPECT_EQ (events.back(), juce::String (99 * 245760) + ":127");
}

TEST (ScoreMidiWriter, WritesFilesAndReportsFailure)
{
    const auto score = parse (part ("P", "1/4", 0, 1, "voice: 1\n| C4 |"));

    // writeScoreMidiFile picks its own path in the temp directory, named parsed_score_ followed by
    // digits.
    const auto temp = ScoreMidiWriter::writeScoreMidiFile (score);
    EXPECT_TRUE (temp.existsAsFile());
    EXPECT_EQ (temp.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (temp.getFileName().matchesWildcard ("parsed_score_*.mid", false));
    EXPECT_TRUE (temp.getFileNameWithoutExtension().fromFirstOccurrenceOf ("parsed_score_", false, false).containsOnly ("0123456789"));

    // Replacing a longer file leaves no trailing bytes behind.
    juce::TemporaryFile existing (".mid");
    // A 100000-byte zero-filled file stands in the way first, so a write that only overwrote the
    // start would leave it larger than the fresh file.
    existing.getFile().replaceWithData (juce::MemoryBlock (100000, true).getData(), 100000);
    ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (score, existing.getFile()));
    EXPECT_EQ (existing.getFile().getSize(), temp.getSize());
    temp.deleteFile();

    // A directory as target and a path under a directory that does not exist both report failure.
    EXPECT_FALSE (ScoreMidiWriter::writeMidiFile (score, juce::File::getSpecialLocation (juce::File::tempDirectory)));
    EXPECT_FALSE (ScoreMidiWriter::writeMidiFile (score, juce::File ("/nonexistent-dir/x/y.mid")));
}
