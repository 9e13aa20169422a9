/*
 * Tests the command-line tool's convert, check, inspect and prompt commands, plus its top-level
 * usage, help and version output. The CommandLine fixture runs the tool in-process with a
 * temporary folder, captured output and error streams, and a standard-input supplier that returns
 * the bytes a test gives. Scores are written as files in that folder, and the exit codes the tests
 * expect are 0 for success, 1 for failure, 2 for bad usage and 3 when check or --strict finds only
 * warnings. Inspection output is compared through its clip and note lines.
 */
#include "app/cli/CommandLineTool.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane;

namespace
{
// At 96 BPM over two 4/4 bars, Cellos hold C3 and G3 for both bars at velocity 70 with two
// expression values, and Flute plays E5 in bar 2 with one modulation value.
const char* const exampleScore = "tempo: 96\ntime_signature: 4/4\ntotal_bars: 2\n\n"
                                 "instrument: Cellos\ncell: 1/1\nstart_bar: 0\nend_bar: 2\nvoice: 1\n| C3 G3 |\n| - |\n"
                                 "velocity1\n| 70 |\n| - |\nexpression\n| 40 |\n| 90 |\n\n"
                                 "instrument: Flute\ncell: 1/1\nstart_bar: 1\nend_bar: 2\nvoice: 1\n| E5 |\nmodulation\n| 30 |\n";

struct Outcome
{
    int code;
    juce::String out, err;
};

struct CommandLine : ::testing::Test
{
    Outcome run (const juce::StringArray& args, const juce::MemoryBlock& stdinBytes = {})
    {
        std::ostringstream out, err;
        // The supplier returns the given bytes, which are empty by default; the tests pass bytes
        // when "-" names standard input.
        const auto code = CommandLineTool::run (args, [&] { return stdinBytes; }, out, err, dir.getFile());
        return { code, out.str(), err.str() };
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto f = dir.getFile().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    void SetUp() override { dir.getFile().createDirectory(); }
    void TearDown() override { dir.getFile().deleteRecursively(); }

    juce::TemporaryFile dir;
};

// Convert prints this log before naming the file it created.
const char* const exampleConvertLog = "Parsing score...\nScore parsed successfully:\n  Tempo: 96\n  Time Signature: 4/4\n"
                                      "  Total Bars: 2\n  Instruments: 2\nConverting to MIDI...\n";

// Worked values: the Cellos clip spans 8 quarters, so its notes last 8 * 960 = 7680 ticks. Pitches
// 48 and 55 are C3 and G3. The Flute clip starts at quarter 4 (bar 1) and lasts 3840 ticks, with
// E5 as 76 at the default velocity of 100 and one CC1 point from its modulation line.
const char* const exampleInspection = "  Clip: track=1, start=0, length=8, notes=2, CC1=0, CC11=194\n"
                                      "    Note: pitch=48, startTick=0, lengthTicks=7680, velocity=70\n"
                                      "    Note: pitch=55, startTick=0, lengthTicks=7680, velocity=70\n"
                                      "  Clip: track=2, start=4, length=4, notes=1, CC1=1, CC11=0\n"
                                      "    Note: pitch=76, startTick=0, lengthTicks=3840, velocity=100\n";

/** The clip and note lines of an inspection, without the tempo, names and points. */
juce::String clipAndNoteLines (const juce::String& inspection)
{
    juce::String out;
    // Only lines starting with these prefixes are kept, so the check does not depend on the tempo,
    // names or controller point lines.
    for (const auto& line : juce::StringArray::fromLines (inspection))
        if (line.startsWith ("  Clip:") || line.startsWith ("    Note:"))
            out << line << "\n";
    return out;
}
} // namespace

TEST_F (CommandLine, ConvertsTheExampleAndInspectsIt)
{
    write ("example.txt", exampleScore);

    auto r = run ({ "convert", "example.txt", "-o", "out/example.mid" });
    // Writing into a folder that does not exist fails with exit code 1.
    EXPECT_EQ (r.code, 1) << "the output folder does not exist";
    EXPECT_EQ (r.err, "ERROR: Failed to create MIDI file\n");

    r = run ({ "convert", "example.txt", "-o", "example-out.mid" });
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (r.out, juce::String (exampleConvertLog) + "MIDI file created: example-out.mid\n");
    EXPECT_EQ (r.err, "");

    r = run ({ "inspect", "example-out.mid" });
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (clipAndNoteLines (r.out), exampleInspection);

    // Without -o the file lands next to the score, under its name.
    r = run ({ "convert", "example.txt" });
    EXPECT_EQ (r.code, 0);
    EXPECT_TRUE (dir.getFile().getChildFile ("example.mid").existsAsFile());
    // Without -o the output is named after the score, and its bytes match the file written with
    // -o.
    EXPECT_TRUE (dir.getFile().getChildFile ("example.mid").hasIdenticalContentTo (dir.getFile().getChildFile ("example-out.mid")));
}

TEST_F (CommandLine, StandardInput)
{
    // The "--output=NAME" form is accepted as well as "-o NAME".
    auto r = run ({ "convert", "-", "--output=piped.mid" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_TRUE (r.out.endsWith ("MIDI file created: piped.mid\n"));

    juce::MemoryBlock piped;
    ASSERT_TRUE (dir.getFile().getChildFile ("piped.mid").loadFileAsData (piped));
    // "-" makes inspect read the MIDI bytes from standard input.
    r = run ({ "inspect", "-" }, piped);
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (clipAndNoteLines (r.out), exampleInspection);

    // Without -o a piped score is written like the panel names its files.
    r = run ({ "convert", "-" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0);
    // Exactly one file matches the parsed_score_ pattern in the folder after this run.
    EXPECT_EQ (dir.getFile().findChildFiles (juce::File::findFiles, false, "parsed_score_*.mid").size(), 1);
}

TEST_F (CommandLine, FailuresAndUsage)
{
    write ("broken.txt", "tempo: 90\ntotal_bars: 2\n\ninstrument: Horns\n\ncell: 1/8\n");
    write ("empty.txt", "");
    write ("short.txt", "instrument: Horns\ncell: 1/4\nstart_bar: 0\nend_bar: 4\nvoice: 2\n| C4 |\n");
    write ("score.mid", "not really");

    struct Case
    {
        juce::StringArray args;
        int code;
        const char* out;
        const char* errStart;
    };

    // Each case gives the arguments, the exit code, the exact standard output and a prefix of the
    // error text; an empty prefix accepts any error text.
    const Case cases[] = {
        { { "convert", "broken.txt" }, 1, "Parsing score...\n",
          "ERROR: line 4: instrument \"Horns\" has no \"voice:\" line\n" },
        { { "check", "short.txt" }, 3,
          "WARNING: line 5: voice 2 of \"Horns\" has 1 bar lines where start_bar and end_bar give 4; the rest is silent\n"
          "WARNING: line 6: 1 cells where a 4/4 bar holds 4 cells of 1/4; the missing cells are read as empty\n"
          "short.txt: 0 errors, 2 warnings\n",
          "" },
        { { "check", "broken.txt" }, 1,
          "ERROR: line 4: instrument \"Horns\" has no \"voice:\" line\n"
          "WARNING: line 4: instrument \"Horns\" has no \"start_bar:\" line; it starts at bar 0\n"
          "WARNING: line 4: instrument \"Horns\" has no \"end_bar:\" line; it ends after its 0 bars\n"
          "broken.txt: 1 error, 2 warnings\n",
          "" },
        { { "check", "empty.txt" }, 1, "ERROR: No text to parse\nempty.txt: 1 error, 0 warnings\n", "" },
        { { "check" }, 2, "", "morvane: check: no score file given" },
        { { "check", "missing.txt" }, 1, "", "morvane: cannot read 'missing.txt': no such file\n" },
        { { "prompt", "missing.morvane" }, 1, "", "morvane: cannot read 'missing.morvane': no such file\n" },
        { { "prompt", "broken.txt" }, 1, "", "morvane: 'broken.txt' is not a Morvane document\n" },
        { { "prompt", "a", "b" }, 2, "", "morvane: prompt: more than one document given" },
        { { "convert", "empty.txt" }, 1, "", "ERROR: No text to parse\n" },
        { { "convert", "missing.txt" }, 1, "", "morvane: cannot read 'missing.txt': no such file\n" },
        { { "inspect", "missing.mid" }, 1, "", "morvane: cannot read 'missing.mid': no such file\n" },
        { { "inspect", "broken.txt" }, 1, "", "ERROR: Failed to import MIDI\n" },
        { { "convert", "score.mid" }, 2, "", "morvane: convert: 'score.mid' would be overwritten" },
        { { "convert", "short.txt", "-o", "short.txt" }, 2, "", "morvane: convert: 'short.txt' would be overwritten" },
        { {}, 2, "", "Usage: morvane convert" },
        { { "frobnicate" }, 2, "", "morvane: unknown command 'frobnicate'\nTry 'morvane --help'.\n" },
        { { "convert" }, 2, "", "morvane: convert: no score file given" },
        { { "convert", "a.txt", "b.txt" }, 2, "", "morvane: convert: more than one score given" },
        { { "convert", "broken.txt", "-o" }, 2, "", "morvane: convert: -o needs a file name" },
        { { "convert", "broken.txt", "-o", "-" }, 2, "", "morvane: convert: a MIDI file cannot go to standard output" },
        { { "convert", "broken.txt", "--verbose" }, 2, "", "morvane: convert: unknown option '--verbose'" },
        { { "inspect" }, 2, "", "morvane: inspect: no MIDI file given" },
        { { "inspect", "a.mid", "b.mid" }, 2, "", "morvane: inspect: more than one file given" },
        { { "--version" }, 0, "morvane 1.0.0\n", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.code, c.code);
        EXPECT_EQ (r.out, c.out);
        // Only a prefix is checked, so usage text that follows an error message does not have to
        // match.
        EXPECT_TRUE (r.err.startsWith (c.errStart)) << r.err;
    }

    const auto help = run ({ "--help" });
    EXPECT_EQ (help.code, 0);
    // --help prints exactly the tool's usage text, and -h prints the same.
    EXPECT_EQ (help.out, CommandLineTool::usage());
    EXPECT_EQ (run ({ "-h" }).out, help.out);
}

TEST_F (CommandLine, CheckStrictNoNotesAndFolders)
{
    write ("example.txt", exampleScore);
    write ("chatty.txt", juce::String (exampleScore).replace ("tempo:", "Tempo:"));
    write ("rests.txt", "instrument: P\ncell: 1/4\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| _ | _ | _ | _ |\n");

    auto r = run ({ "check", "example.txt" });
    EXPECT_EQ (r.code, 0);
    EXPECT_EQ (r.out, "example.txt: 0 errors, 0 warnings\n");

    r = run ({ "check", "-" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0);

    r = run ({ "check", "chatty.txt" });
    // A warning with no errors makes check exit with 3.
    EXPECT_EQ (r.code, 3);
    EXPECT_EQ (r.out, "WARNING: line 1: keyword read as \"tempo:\": \"Tempo: 96\"\nchatty.txt: 0 errors, 1 warning\n");

    // --strict writes nothing when the reader had to warn; without it the
    // same score converts and the warning still goes to standard error.
    r = run ({ "convert", "chatty.txt", "--strict" });
    // With --strict the warning still goes to standard error, followed by an error, and no file is
    // written.
    EXPECT_EQ (r.code, 3);
    EXPECT_EQ (r.err, "WARNING: line 1: keyword read as \"tempo:\": \"Tempo: 96\"\n"
                      "ERROR: The score has warnings; nothing written (--strict)\n");
    EXPECT_FALSE (dir.getFile().getChildFile ("chatty.mid").exists());

    r = run ({ "convert", "chatty.txt" });
    EXPECT_EQ (r.code, 0);
    EXPECT_EQ (r.err, "WARNING: line 1: keyword read as \"tempo:\": \"Tempo: 96\"\n");
    EXPECT_TRUE (dir.getFile().getChildFile ("chatty.mid").existsAsFile());

    // A score without warnings converts under --strict.
    r = run ({ "convert", "example.txt", "--strict", "-o", "strict.mid" });
    EXPECT_EQ (r.code, 0) << r.err;

    // A score that gives no note fails and writes nothing.
    r = run ({ "convert", "rests.txt" });
    EXPECT_EQ (r.code, 1);
    EXPECT_TRUE (r.err.endsWith ("ERROR: The score has no notes; nothing written\n")) << r.err;
    EXPECT_FALSE (dir.getFile().getChildFile ("rests.mid").exists());

    // -o FOLDER writes into the folder, under the score's name.
    dir.getFile().getChildFile ("out").createDirectory();
    r = run ({ "convert", "example.txt", "-o", "out" });
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_TRUE (dir.getFile().getChildFile ("out/example.mid").existsAsFile());
    // A trailing slash names a folder too; with a piped score the file gets the parsed_score_ name
    // inside it.
    r = run ({ "convert", "-", "-o", "out/" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (dir.getFile().getChildFile ("out").findChildFiles (juce::File::findFiles, false, "parsed_score_*.mid").size(), 1);
}

TEST_F (CommandLine, HelpForEachCommandAndThePrompt)
{
    // Each command answers --help and -h with the same usage text, which starts with the command's
    // name.
    for (auto command : { "convert", "check", "prompt", "inspect" })
    {
        const auto r = run ({ command, "--help" });
        EXPECT_EQ (r.code, 0) << command;
        EXPECT_TRUE (r.out.startsWith ("Usage: morvane " + juce::String (command))) << r.out;
        EXPECT_EQ (run ({ command, "-h" }).out, r.out);
    }

    // Without a document, prompt still prints text with its instrument list and a complete
    // example.
    auto r = run ({ "prompt" });
    EXPECT_EQ (r.code, 0);
    EXPECT_TRUE (r.out.contains ("1. instrument: 1st Violins - Soprano register"));
    EXPECT_TRUE (r.out.contains ("## A complete example"));

    // The document's orchestrator gives track 0 and track 1 their registers and instruments.
    write ("doc.morvane", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MorvaneVSTState numTracks=\"2\">"
                          "<Orchestrator mode=\"0\" rootNote=\"0\" scaleMode=\"1\" numTracks=\"2\">"
                          "<Track index=\"0\" register=\"0\" octaveOffset=\"0\" instrument=\"6\"/>"
                          "<Track index=\"1\" register=\"3\" octaveOffset=\"0\" instrument=\"3\"/>"
                          "</Orchestrator></MorvaneVSTState>\n");
    r = run ({ "prompt", "doc.morvane" });
    EXPECT_EQ (r.code, 0) << r.err;
    // The prompt lists each track's instrument, register and note range, both as note names and as
    // MIDI numbers.
    EXPECT_TRUE (r.out.contains ("1. instrument: Flute - Soprano register, range C4 to C7 (MIDI 60-96)\n"
                                 "2. instrument: Celli - Basso register, range C2 to A#5 (MIDI 36-82)\n\n"))
        << r.out;
}
