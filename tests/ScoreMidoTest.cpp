/*
 * Cross-checks the written file against an independent reader, Python's mido, run as a child
 * process on a temporary copy. One score with chords, holds, velocities and both lanes plus
 * seventeen one-bar horn parts is written to disk, dumped by the script, and compared line by line
 * with the writer's own part tracks rendered by test::describeEvent. The test is skipped when
 * /usr/bin/python3 or the mido module is missing.
 */
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include "MidiFileHelpers.h"

#include <gtest/gtest.h>

using namespace morvane;

// Debian's python3-mido reads the written file: the same tracks, names, notes,
// channels and controllers, in the order they were written.
namespace
{
const char* const python = "/usr/bin/python3";

// Sums mido's delta times into absolute ticks and prints channels 1-based so lines match
// describeEvent; any unhandled event type prints as "other" and so breaks the comparison.
const char* const dumpScript = R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'tracks', len(f.tracks), 'division', f.ticks_per_beat)
for i, track in enumerate(f.tracks):
    print('track', i)
    t = 0
    for m in track:
        t += m.time
        if m.type == 'note_on':
            print(t, 'on', m.channel + 1, m.note, m.velocity)
        elif m.type == 'note_off':
            print(t, 'off', m.channel + 1, m.note)
        elif m.type == 'control_change':
            print(t, 'cc%d' % m.control, m.channel + 1, m.value)
        elif m.type == 'track_name':
            print(t, 'name', m.name)
        elif m.type == 'set_tempo':
            print(t, 'tempo', round(mido.tempo2bpm(m.tempo)))
        elif m.type == 'time_signature':
            print(t, 'timesig %d/%d' % (m.numerator, m.denominator))
        elif m.type != 'end_of_track':
            print(t, 'other', m.type)
)";

bool run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess p;
    if (! p.start (command))
        return false;
    output = p.readAllProcessOutput();
    // Output is read until the process closes it, then the process gets up to 30 seconds and must
    // exit with 0.
    return p.waitForProcessToFinish (30000) && p.getExitCode() == 0;
}

} // namespace

TEST (ScoreMido, ReadsTheSameEvents)
{
    juce::String ignored;
    if (! juce::File (python).existsAsFile() || ! run ({ python, "-c", "import mido" }, ignored))
        GTEST_SKIP() << "python3-mido is not installed";

    juce::String text = "tempo: 72\ntime_signature: 3/4\ntotal_bars: 3\n\n"
                        "instrument: Strings (div.)\ncell: 1/8\nstart_bar: 0\nend_bar: 3\n"
                        "voice: 1\n| C4 E4 G4 | - | - | _ | A4 | Bb4 |\n| C5 | - | - | - | D5 | - |\n| - | - | C4 | C4 | C4 | _ |\n"
                        "velocity1\n| 30 | | | | 90 | 127 |\n| 1 |\n"
                        "voice: 2\n| C3 | - | - | - | - | - |\n| G2 | - | - | - | - | - |\n| C3 | - | - | - | - | - |\n"
                        "expression\n| 20 | - | - | - | - | 100 |\n| - |\n| 50 |\n"
                        "modulation\n| 0 | 127 |\n| 64 |\n| 64 |\n\n";
    // The horns start at bars 0, 1 and 2 in turn and use a lower-case "c4".
    for (int i = 0; i < 17; ++i)
        text << "instrument: Horn " << (i + 1) << "\ncell: 1/4\nstart_bar: " << (i % 3) << "\nend_bar: " << (i % 3 + 1) << "\nvoice: 1\n| F3 A3 | - | c4 |\n";

    ParsedScore score;
    ASSERT_TRUE (ScoreParser::parseScore (text, score));

    juce::TemporaryFile midi (".mid"), script (".py");
    ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (score, midi.getFile()));
    ASSERT_TRUE (script.getFile().replaceWithText (dumpScript));

    juce::String dump;
    ASSERT_TRUE (run ({ python, script.getFile().getFullPathName(), midi.getFile().getFullPathName() }, dump)) << dump;

    juce::StringArray expected;
    // Eighteen tracks: the strings part and seventeen horns.
    expected.add ("type 1 tracks 18 division 960");

    for (int i = 0; i < (int) score.parts.size(); ++i)
    {
        expected.add ("track " + juce::String (i));
        // Expected lines come from buildPartTrack in stored order, so any reordering by the file
        // writer shows up as a mismatch.
        const auto track = ScoreMidiWriter::buildPartTrack (score, i);
        for (const auto* e : track)
            expected.add (test::describeEvent (e->message));
    }

    auto got = juce::StringArray::fromLines (dump.trimEnd());
    EXPECT_EQ (got.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    // Guards against an empty or truncated dump passing by accident.
    EXPECT_GT (got.size(), 300);
}
