/*
 * Tests the "render" command by running the command-line tool in-process against files in a
 * temporary folder, then checking its exit code, its error text and the event lines it prints. The
 * Render fixture writes a one-bar score before each test and deletes the folder afterwards. Its
 * run method puts "render" in front of the given arguments, captures standard output and error in
 * string streams, and splits the output into non-empty lines. Each event line holds a sample
 * position, a channel and the MIDI message bytes in hex, so "0 1 90 30 64" is a note-on for note
 * 48 (C3) at velocity 100 on channel 1 at sample 0.
 */
#include "app/cli/CommandLineTool.h"
#include "app/cli/RenderCommand.h"
#include "core/formats/SavedState.h"
#include "core/music/Orchestrator.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <sstream>

using namespace morvane;

namespace
{
// One bar at 120 BPM in 4/4 with one Cellos voice holding C3 for the whole bar; every test except
// the MIDI-file test renders this score.
const char* const score = "tempo: 120\ntime_signature: 4/4\ntotal_bars: 1\n\n"
                          "instrument: Cellos\ncell: 1/1\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C3 |\n";

struct Render : ::testing::Test
{
    struct Outcome
    {
        int code;
        juce::StringArray lines;
        juce::String err;
    };

    Outcome run (juce::StringArray args)
    {
        // The command name goes first so that each test passes only the render command's own
        // arguments.
        args.insert (0, "render");
        std::ostringstream out, err;
        // No standard input is supplied, and the temporary folder is passed as the last argument,
        // which the relative names such as "score.txt" rely on.
        const auto code = CommandLineTool::run (args, {}, out, err, dir.getFile());
        juce::StringArray lines;
        lines.addLines (out.str());
        // Dropping empty strings removes the blank entry after the final newline, so that
        // lines.size() counts events only.
        lines.removeEmptyStrings();
        return { code, lines, err.str() };
    }

    juce::File file (const juce::String& name) { return dir.getFile().getChildFile (name); }

    void SetUp() override
    {
        dir.getFile().createDirectory();
        file ("score.txt").replaceWithText (score);
    }

    void TearDown() override { dir.getFile().deleteRecursively(); }

    // The temporary file's path is used as a folder: SetUp creates a directory there and TearDown
    // deletes it with everything in it.
    juce::TemporaryFile dir;
};
} // namespace

TEST_F (Render, BadInputExitsWithOneAndAMessage)
{
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };

    file ("bad.morvane").replaceWithText ("<Other/>");
    file ("bad.mid").replaceWithText ("not midi");
    file ("garbled.txt").replaceWithText ("instrument: Nobody\n| Q9 |\n");

    // Each case pairs the arguments with a fragment the error text must contain; every case must
    // fail with exit code 1 and print no events.
    const Case cases[] = {
        { {}, "no document given" },
        { { "missing.txt" }, "no such file" },
        { { "bad.morvane" }, "not a saved Morvane document" },
        { { "bad.mid" }, "Failed to import MIDI" },
        { { "score.txt", "--mode", "arranger" }, "--mode" },
        { { "score.txt", "--sample-rate", "fast" }, "--sample-rate" },
        { { "score.txt", "--block-size", "0" }, "--block-size" },
        { { "score.txt", "--seconds", "-1" }, "--seconds" },
        { { "score.txt", "--loop", "4:2" }, "--loop" },
        { { "score.txt", "--seek", "12" }, "--seek" },
        { { "score.txt", "--input", "nothing.mid" }, "performance" },
        { { "score.txt", "--frobnicate" }, "unknown option" },
        { { "score.txt", "--seconds" }, "needs a value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.code, 1);
        EXPECT_TRUE (r.err.startsWith ("morvane: render: ")) << r.err;
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        EXPECT_TRUE (r.lines.isEmpty());
    }
}

TEST_F (Render, EventsAreLinesOfSampleChannelAndHexBytes)
{
    // C3 for a bar at 120 BPM, 48 kHz: on at 0, off a 32nd before beat 4's end.
    const auto r = run ({ "score.txt", "--sample-rate", "48000", "--block-size", "random", "--seconds", "3", "--events" });
    ASSERT_EQ (r.code, 0) << r.err;
    ASSERT_GE (r.lines.size(), 2);
    EXPECT_EQ (r.lines[0], "0 1 90 30 64");
    // At 120 BPM a quarter lasts 0.5 s, which is 24000 samples at 48 kHz, so the note-off at
    // 3.96875 quarters falls at 3.96875 * 24000 = 95250.
    EXPECT_EQ (r.lines[1], juce::String ((int) ((4.0 - 0.03125) * 24000)) + " 1 80 30 00");
    // Stop at the end: all-notes-off on every channel.
    EXPECT_EQ (r.lines.size(), 18);
    // 144000 is the 3 requested seconds at 48 kHz; "bf 7b 00" is a controller-123 message on
    // channel 16.
    EXPECT_EQ (r.lines[17], "144000 16 bf 7b 00");
}

TEST_F (Render, LoopAndSeekMoveThePlayHead)
{
    const auto r = run ({ "score.txt", "--loop", "0:2", "--seek", "30000:1", "--seconds", "2", "--events" });
    ASSERT_EQ (r.code, 0) << r.err;
    // 44.1 kHz, 120 BPM: on at 0; the seek at 30000 ends it; the loop end
    // (quarter 2, reached at sample 30000 + 22050) restarts it.
    EXPECT_EQ (r.lines[0], "0 1 90 30 64");
    EXPECT_EQ (r.lines[1], "30000 1 80 30 00");
    EXPECT_EQ (r.lines[2], "52050 1 90 30 64");
}

TEST_F (Render, MidiFileHasOneTrackPerChannelAndTheEmittedNotes)
{
    // A saved document with notes on tracks 1 and 3.
    SavedState::Content content;
    content.numTracks = 3;
    // Clip fields are track, start and length in quarters, notes as pitch, start tick, length in
    // ticks and velocity, then two lists of controller points.
    content.clips.push_back ({ 1, 0, 4, { { 60, 0, 960, 100 } }, {}, {} });
    content.clips.push_back ({ 3, 1, 4, { { 67, 480, 960, 90 } }, {}, {} });
    file ("doc.morvane").replaceWithText (SavedState::write (std::move (content))->toString());

    const auto r = run ({ "doc.morvane", "-o", "out.mid", "--events" });
    ASSERT_EQ (r.code, 0) << r.err;

    juce::MidiFile midi;
    juce::FileInputStream in (file ("out.mid"));
    ASSERT_TRUE (midi.readFrom (in));
    // Worked ticks: track 1's note plays from 0 to 960 - 30 = 930. Track 3's clip starts at
    // quarter 1, so its note starts at 960 + 480 = 1440 and stops at 1440 + 960 - 30 = 2370, on
    // file track index 2 with channel-3 status bytes 0x92 and 0x82.
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 16); // the stop's all-notes-off reaches every channel

    struct Expected { int track, status, tick; };
    for (auto e : { Expected { 0, 0x90, 0 }, Expected { 0, 0x80, 930 }, Expected { 2, 0x92, 1440 }, Expected { 2, 0x82, 2370 } })
    {
        bool found = false;
        for (const auto* h : *midi.getTrack (e.track))
            found |= h->message.getRawData()[0] == e.status && (int) h->message.getTimeStamp() == e.tick;
        EXPECT_TRUE (found) << "status " << e.status << " at tick " << e.tick;
    }
}

TEST_F (Render, OrchestratorModePlaysTheInputChordThroughTheClips)
{
    // A performance: C E G held from 0.5 s to 1.5 s.
    juce::MidiMessageSequence keys;
    for (int n : { 60, 64, 67 })
    {
        // At 960 ticks per quarter and the default MIDI tempo of 120 BPM, tick 960 is 0.5 s and
        // tick 2880 is 1.5 s.
        keys.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), 960);
        keys.addEvent (juce::MidiMessage::noteOff (1, n), 2880);
    }
    juce::MidiFile performance;
    performance.setTicksPerQuarterNote (960);
    performance.addTrack (keys);
    {
        juce::FileOutputStream out (file ("keys.mid"));
        ASSERT_TRUE (performance.writeTo (out));
    }

    // --input supplies the performance that orchestrator mode plays through the score's clip.
    const auto r = run ({ "score.txt", "--mode", "orchestrator", "--input", "keys.mid", "--events" });
    ASSERT_EQ (r.code, 0) << r.err;
    ASSERT_GE (r.lines.size(), 2);
    // The key at 0.5 s starts the loop (the clip's span) at its own sample;
    // the soprano track plays the top note at the key's velocity.
    EXPECT_EQ (r.lines[0], "22050 1 90 43 7f");
    // 66150 is 1.5 s at 44.1 kHz, the moment the last key is released.
    EXPECT_EQ (r.lines[1], "66150 1 80 43 00"); // the last key's release stops it
}
