#include "app/cli/CommandLineTool.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane;

namespace
{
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

const char* const exampleConvertLog = "Parsing score...\nScore parsed successfully:\n  Tempo: 96\n  Time Signature: 4/4\n"
                                      "  Total Bars: 2\n  Instruments: 2\nConverting to MIDI...\n";

const char* const exampleInspection = "  Clip: track=1, start=0, length=8, notes=2, CC1=0, CC11=194\n"
                                      "    Note: pitch=48, startTick=0, lengthTicks=7680, velocity=70\n"
                                      "    Note: pitch=55, startTick=0, lengthTicks=7680, velocity=70\n"
                                      "  Clip: track=2, start=4, length=4, notes=1, CC1=1, CC11=0\n"
                                      "    Note: pitch=76, startTick=0, lengthTicks=3840, velocity=100\n";

/** The clip and note lines of an inspection, without the tempo, names and points. */
juce::String clipAndNoteLines (const juce::String& inspection)
{
    juce::String out;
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
    EXPECT_TRUE (dir.getFile().getChildFile ("example.mid").hasIdenticalContentTo (dir.getFile().getChildFile ("example-out.mid")));
}

TEST_F (CommandLine, StandardInput)
{
    auto r = run ({ "convert", "-", "--output=piped.mid" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_TRUE (r.out.endsWith ("MIDI file created: piped.mid\n"));

    juce::MemoryBlock piped;
    ASSERT_TRUE (dir.getFile().getChildFile ("piped.mid").loadFileAsData (piped));
    r = run ({ "inspect", "-" }, piped);
    EXPECT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (clipAndNoteLines (r.out), exampleInspection);

    // Without -o a piped score is written like the panel names its files.
    r = run ({ "convert", "-" }, juce::MemoryBlock (exampleScore, strlen (exampleScore)));
    EXPECT_EQ (r.code, 0);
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

    const Case cases[] = {
        { { "convert", "broken.txt" }, 1, "Parsing score...\n",
          "ERROR: Failed to parse score. Check format.\nline 5: expected \"cell:\" after \"instrument:\"\n" },
        { { "convert", "short.txt", "-o", "s.mid" }, 1, "Parsing score...\n",
          "ERROR: Failed to parse score. Check format.\nline 5: voice 2 of \"Horns\" needs 4 bar lines but the text ends after 1\n" },
        { { "convert", "empty.txt" }, 1, "", "ERROR: No text to parse\n" },
        { { "convert", "missing.txt" }, 1, "", "morvane: cannot read 'missing.txt': no such file\n" },
        { { "inspect", "missing.mid" }, 1, "", "morvane: cannot read 'missing.mid': no such file\n" },
        { { "inspect", "broken.txt" }, 1, "", "ERROR: Failed to import MIDI\n" },
        { { "convert", "score.mid" }, 2, "", "morvane: convert: 'score.mid' would be overwritten" },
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
        EXPECT_TRUE (r.err.startsWith (c.errStart)) << r.err;
    }

    const auto help = run ({ "--help" });
    EXPECT_EQ (help.code, 0);
    EXPECT_EQ (help.out, CommandLineTool::usage());
    EXPECT_EQ (run ({ "-h" }).out, help.out);
}
