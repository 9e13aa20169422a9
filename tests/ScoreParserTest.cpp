/*
 * Checks ScoreParser against score text: the header keywords (tempo, time signature, total bars),
 * instrument blocks with their voices, velocity blocks and expression and modulation lanes, and
 * the two helpers splitBarLine and noteNameToMidi. Each test builds text, parses it into a
 * ParsedScore and compares fields. The local helpers flatten bars into bracketed strings, so a
 * whole lane compares as one string. Failure cases check the exact ScoreParseError text and that
 * the result holds no parts.
 */
#include "core/score/ScoreParser.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
// Two parts. The Cellos velocity and expression blocks each give two bars. The Flute starts at bar
// 1, writes only one note bar and has no velocity block, so it shows that missing blocks stay
// empty. Two tests use it as their reference text.
const char* const exampleScore = R"(tempo: 96
time_signature: 4/4
total_bars: 2

instrument: Cellos
cell: 1/1
start_bar: 0
end_bar: 2
voice: 1
| C3 G3 |
| - |
velocity1
| 70 |
| - |
expression
| 40 |
| 90 |

instrument: Flute
cell: 1/1
start_bar: 1
end_bar: 2
voice: 1
| E5 |
modulation
| 30 |
)";

// Uses EXPECT rather than ASSERT, so the score is returned even when the result differs from
// expectOk. A failure prints the input text and the parser's error string.
ParsedScore parse (const juce::String& text, bool expectOk = true)
{
    ParsedScore score;
    ScoreParseError error;
    EXPECT_EQ (ScoreParser::parseScore (text, score, &error), expectOk) << text << "\n" << error.toString();
    return score;
}

// Each cell is wrapped in brackets and the cells are joined with no separator, so cell boundaries
// and empty cells stay visible: cells "C3 G3" and "" give "[C3 G3][]".
juce::String cellsOf (const ScoreBar& bar)
{
    juce::StringArray quoted;
    for (const auto& c : bar)
        quoted.add ("[" + c + "]");
    return quoted.joinIntoString ("");
}

// Bars are joined with " / ". An empty vector gives "", which the tests use to mean "no bars".
juce::String barsOf (const std::vector<ScoreBar>& bars)
{
    juce::StringArray out;
    for (const auto& b : bars)
        out.add (cellsOf (b));
    return out.joinIntoString (" / ");
}

// One instrument block with the given body after its four header lines.
juce::String block (const juce::String& body, int startBar = 0, int endBar = 2, const juce::String& name = "Horns")
{
    // The body must bring its own line breaks. With the defaults the header announces bars 0 to 2,
    // so two bar lines match it exactly.
    return "instrument: " + name + "\ncell: 1/4\nstart_bar: " + juce::String (startBar) + "\nend_bar: " + juce::String (endBar)
           + "\n" + body;
}
} // namespace

TEST (ScoreParser, ExampleScoreGivesWhatItDescribes)
{
    const auto score = parse (exampleScore);
    EXPECT_EQ (score.tempo, 96);
    EXPECT_EQ (score.timeSignature, "4/4");
    EXPECT_EQ (score.totalBars, 2);
    ASSERT_EQ (score.parts.size(), 2u);

    const auto& cellos = score.parts[0];
    EXPECT_EQ (cellos.name, "Cellos");
    EXPECT_EQ (cellos.cell, "1/1");
    EXPECT_EQ (cellos.startBar, 0);
    EXPECT_EQ (cellos.endBar, 2);
    EXPECT_EQ (cellos.voiceCount, 1);
    ASSERT_EQ (cellos.voices.size(), 1u);
    EXPECT_EQ (cellos.voices[0].number, 1);
    // Hold signs such as "-" are kept as cell text; the parser does not interpret them here.
    EXPECT_EQ (barsOf (cellos.voices[0].noteBars), "[C3 G3] / [-]");
    EXPECT_EQ (barsOf (cellos.voices[0].velocityBars), "[70] / [-]");
    EXPECT_EQ (barsOf (cellos.expressionBars), "[40] / [90]");
    // A lane the part never writes stays an empty vector; it is not padded to the part's length.
    EXPECT_TRUE (cellos.modulationBars.empty());

    const auto& flute = score.parts[1];
    EXPECT_EQ (flute.name, "Flute");
    EXPECT_EQ (flute.startBar, 1);
    EXPECT_EQ (barsOf (flute.voices[0].noteBars), "[E5]");
    EXPECT_TRUE (flute.voices[0].velocityBars.empty());
    EXPECT_EQ (barsOf (flute.modulationBars), "[30]");
}

TEST (ScoreParser, LineEndingsAndIndentationDoNotMatter)
{
    const auto reference = parse (exampleScore);

    for (auto ending : { "\r\n", "\r" })
    {
        // Every "\n" becomes CRLF in the first pass and a lone CR in the second.
        auto text = juce::String (exampleScore).replace ("\n", ending);
        // Bar lines are indented with spaces and the voice line with a tab, so the reader must
        // trim both kinds of leading blank.
        text = text.replace ("| ", "   | ").replace ("voice:", "\t voice:");
        const auto score = parse (text);
        ASSERT_EQ (score.parts.size(), 2u);
        EXPECT_EQ (barsOf (score.parts[0].voices[0].noteBars), barsOf (reference.parts[0].voices[0].noteBars));
        EXPECT_EQ (barsOf (score.parts[0].expressionBars), barsOf (reference.parts[0].expressionBars));
    }
}

TEST (ScoreParser, HeaderCases)
{
    // Two bar lines, matching the block's default end_bar of 2. Without a total_bars line,
    // effectiveTotalBars() therefore gives 2.
    const auto body = block ("voice: 1\n| C4 |\n| D4 |\n");

    struct Case
    {
        const char* what;
        juce::String text;
        bool ok;
        int tempo;
        const char* timeSignature;
        int totalBars;
        bool hasTotalBars;
    };

    // A tempo that is missing, not a number or negative falls back to 120. Otherwise the first
    // number found is used, so "Allegro (132)" gives 132. "C" is read as "4/4". Cases with no
    // instrument line fail.
    const Case cases[] = {
        { "units after the tempo", "tempo: 120 bpm\ntotal_bars: 4\n" + body, true, 120, "", 4, true },
        { "tempo with no number keeps 120", "tempo:\ntotal_bars: 4\n" + body, true, 120, "", 4, true },
        { "tempo that is no number keeps 120", "tempo: fast\ntotal_bars: 4\n" + body, true, 120, "", 4, true },
        { "a negative tempo keeps 120", "tempo: -5\ntotal_bars: 4\n" + body, true, 120, "", 4, true },
        { "the first number of a tempo in words", "tempo: Allegro (132)\ntotal_bars: 4\n" + body, true, 132, "", 4, true },
        { "commentary before total_bars", "title: Nocturne\ncomposer: x\n\ntempo: 70\ntime_signature:  3/4 \ntotal_bars: 8\n" + body,
          true, 70, "3/4", 8, true },
        { "tempo after total_bars is read", "total_bars: 8\ntempo: 70\n" + body, true, 70, "", 8, true },
        { "tempo after the first instrument is read", body + "tempo: 70\n", true, 70, "", 2, false },
        { "keywords in any case", "Tempo: 70\nTotal_Bars: 9\nTIME SIGNATURE: 6/8\n" + body, true, 70, "6/8", 9, true },
        { "time signature followed by words", "time_signature: 3/4 (waltz)\n" + body, true, 120, "3/4", 2, false },
        { "common time", "time_signature: C\n" + body, true, 120, "4/4", 2, false },
        { "instrument blocks with no header", body, true, 120, "", 2, false },
        { "header with no instrument", "tempo: 90\ntotal_bars: 4\n", false, 0, "", 0, false },
        { "header never ended", "tempo: 90\nvoice: 1\n| C4 |\n", false, 0, "", 0, false },
        { "empty text", "", false, 0, "", 0, false },
        { "blanks only", "  \n\t\n", false, 0, "", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParsedScore score;
        // The two-argument overload takes no error output; only the return value and the score are
        // checked.
        ASSERT_EQ (ScoreParser::parseScore (c.text, score), c.ok);

        if (! c.ok)
        {
            // Only failing cases check that parts is empty; their other fields are not compared.
            EXPECT_TRUE (score.parts.empty());
            continue;
        }

        EXPECT_EQ (score.tempo, c.tempo);
        EXPECT_EQ (score.timeSignature, c.timeSignature);
        // effectiveTotalBars() is compared rather than totalBars, and hasTotalBarsLine separately
        // records whether a total_bars line was present.
        EXPECT_EQ (score.effectiveTotalBars(), c.totalBars);
        EXPECT_EQ (score.hasTotalBarsLine, c.hasTotalBars);
    }
}

TEST (ScoreParser, InstrumentBlocks)
{
    // The part's header lines come in any order, with blank lines and
    // comments between them, in any letter case.
    for (auto text : { "total_bars: 1\ninstrument: Horns\n\ncell: 1/1\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
                       "instrument: Horns\nstart_bar: 0\n// x\nend_bar: 1\ncell: 1/1\nvoice: 1\n| C4 |\n",
                       "instrument: Horns\nCell: 1/1\nStart_bar: 0\nEND_BAR: 1\nVoice: 1\n| C4 |\n" })
    {
        // Each text puts the part's header lines in a different order, with a blank line, a "//"
        // comment or mixed letter case between them.
        const auto score = parse (text);
        ASSERT_EQ (score.parts.size(), 1u) << text;
        EXPECT_EQ (score.parts[0].name, "Horns");
        EXPECT_EQ (score.parts[0].cell, "1/1");
        EXPECT_EQ (score.parts[0].endBar, 1);
        EXPECT_EQ (barsOf (score.parts[0].voices[0].noteBars), "[C4]");
    }

    struct Case
    {
        const char* what;
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { "the text ends inside the header", "instrument: Horns\ncell: 1/8\nstart_bar: 0", "line 1: instrument \"Horns\" has no \"voice:\" line" },
        { "no voice in the block", "instrument: Horns\ncell: 1/8\nstart_bar: 0\nend_bar: 1\n| C4 |\ninstrument: Oboe\ncell: 1/8\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 1: instrument \"Horns\" has no \"voice:\" line" },
        { "no cell", "instrument: Horns\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 1: instrument \"Horns\" has no \"cell:\" line; give the length of one cell, e.g. \"cell: 1/8\"" },
        { "no instrument after the header", "total_bars: 1\n", "no \"instrument:\" line found" },
        { "header never ended", "tempo: 1\n\n", "no \"instrument:\" line found" },
        { "total_bars and nothing else", "total_bars: 1\nvoice: 1\n", "no \"instrument:\" line found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParsedScore score;
        ScoreParseError error;
        EXPECT_FALSE (ScoreParser::parseScore (c.text, score, &error));
        EXPECT_EQ (error.toString(), c.error);
        EXPECT_TRUE (score.parts.empty());
    }
}

TEST (ScoreParser, EveryWrittenBarIsRead)
{
    // start_bar 0, end_bar 4 give four bars; a fifth bar line is read too,
    // and the reader says that the two disagree.
    ParsedScore score;
    ScoreMessages messages;
    ASSERT_TRUE (ScoreParser::parseScore (block ("voice: 1\n| C4 |\n\n| D4 |\n| E4 |\n| F4 |\n| G4 |\n", 0, 4), score, messages));
    EXPECT_EQ (barsOf (score.parts[0].voices[0].noteBars), "[C4] / [D4] / [E4] / [F4] / [G4]");
    EXPECT_EQ (score.parts[0].endBar, 5);
    ASSERT_GE (messages.size(), 1);
    EXPECT_EQ (messages.all()[0].toString(), "line 5: voice 1 of \"Horns\" has 5 bar lines where start_bar and end_bar give 4; all are played");

    // start_bar 1, end_bar 4 with four bar lines: bars counted from 1, end
    // included; the part starts at bar 0.
    ASSERT_TRUE (ScoreParser::parseScore (block ("voice: 1\n| C4 |\n| D4 |\n| E4 |\n| F4 |\n", 1, 4), score, messages));
    EXPECT_EQ (score.parts[0].startBar, 0);
    EXPECT_EQ (score.parts[0].endBar, 4);
    EXPECT_TRUE (messages.all()[0].message.startsWith ("start_bar and end_bar read as bar numbers counted from 1"));

    // end_bar before start_bar, and extreme bounds, do not overflow.
    score = parse (block ("voice: 1\n| C4 |\n", 5, 1) + "\n" + block ("voice: 1\n| C4 |\n", 2147483647, -2147483647));
    EXPECT_EQ (score.parts.size(), 2u);
}

TEST (ScoreParser, VoiceAndVelocityBlocks)
{
    struct Case
    {
        const char* what;
        juce::String body;
        bool ok;
        const char* notes;      // bars of the first voice
        const char* velocities; // its velocity bars
        int voices;
    };

    // The velocity keyword matches with or without a blank or colon. A voice number is compared as
    // a number, so "01" pairs with velocity1. A velocity block for a voice the part lacks is
    // skipped with its bar lines. A keyword line ends the current block early.
    const Case cases[] = {
        { "velocity after blank lines", "voice: 1\n| C4 |\n| D4 |\n\n\nvelocity1\n| 60 |\n\n| 70 |\n", true, "[C4] / [D4]", "[60] / [70]", 1 },
        { "velocity of another voice is ignored, its lines skipped", "voice: 1\n| C4 |\n| D4 |\nvelocity2\n| 60 |\n| 70 |\n", true,
          "[C4] / [D4]", "", 1 },
        { "velocity with a blank matches", "voice: 1\n| C4 |\n| D4 |\nvelocity 1\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "velocity: 1 matches", "voice: 1\n| C4 |\n| D4 |\nvelocity: 1\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "velocity1: matches", "voice: 1\n| C4 |\n| D4 |\nvelocity1:\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "voice 01 expects velocity1", "voice: 01\n| C4 |\n| D4 |\nvelocity1\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "short velocity block at the end", "voice: 1\n| C4 |\n| D4 |\nvelocity1\n| 60 |", true, "[C4] / [D4]", "[60]", 1 },
        { "velocity block ends at the next voice", "voice: 1\n| C4 |\n| D4 |\nvelocity1\n| 60 |\nvoice: 2\n| E4 |\n| F4 |\n", true,
          "[C4] / [D4]", "[60]", 2 },
        { "a short voice at the end is read", "voice: 1\n| C4 |\n", true, "[C4]", "", 1 },
        { "short voice before a keyword is fine", "voice: 1\n| C4 |\nvoice: 2\n| E4 |\n| F4 |\n", true, "[C4]", "", 2 },
        { "velocity line ends the note bars early", "voice: 1\n| C4 |\nvelocity1\n| 90 |\n| 91 |\n", true, "[C4]", "[90]", 1 },
        { "a line with no bar signs is no bar", "voice: 1\nrest here\n| D4 |\n", true, "[D4]", "", 1 },
        { "voices repeat in any order with lanes between", "expression\n| 1 |\n| 2 |\nvoice: 2\n| C4 |\n| D4 |\nmodulation\n| 3 |\n| 4 |\nvoice: 1\n| E4 |\n| F4 |\n",
          true, "[C4] / [D4]", "", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParsedScore score;
        ASSERT_EQ (ScoreParser::parseScore (block (c.body), score), c.ok);

        if (! c.ok)
            continue;

        const auto& part = score.parts[0];
        EXPECT_EQ (part.voiceCount, c.voices);
        ASSERT_EQ ((int) part.voices.size(), c.voices);
        // voices[0] is the first voice written, not voice number 1. In the last case voice 2 comes
        // first, so its "[C4] / [D4]" is what gets checked.
        EXPECT_EQ (barsOf (part.voices[0].noteBars), c.notes);
        EXPECT_EQ (barsOf (part.voices[0].velocityBars), c.velocities);
    }
}

TEST (ScoreParser, LaneBlocks)
{
    // Repeated lanes append; a velocity line ends a lane; a lane cut short by
    // the end of the text is read as far as it goes.
    auto score = parse (block ("voice: 1\n| C4 |\n| D4 |\nexpression\n| 10 |\nvoice: 2\n| C4 |\n| D4 |\nexpression\n| 20 |\nvelocity1\n", 0, 2));
    EXPECT_EQ (barsOf (score.parts[0].expressionBars), "[10] / [20]");

    score = parse (block ("voice: 1\n| C4 |\n| D4 |\nmodulation\n| 10 |\n"));
    EXPECT_EQ (barsOf (score.parts[0].modulationBars), "[10]");

    // A velocity block of a voice the part does not have is reported.
    ParsedScore s;
    ScoreMessages messages;
    ASSERT_TRUE (ScoreParser::parseScore (block ("voice: 1\n| C4 |\n| D4 |\nvelocity3\n| 10 |\n| 20 |\n"), s, messages));
    EXPECT_TRUE (s.parts[0].voices[0].velocityBars.empty());
    ASSERT_EQ (messages.size(), 2);
    // logLine() puts the severity before the line-tagged text. Message 0 is not checked here.
    EXPECT_EQ (messages.all()[1].logLine(), "WARNING: line 8: \"Horns\" has no voice 3; the bars of this velocity block are left out");
}

TEST (ScoreParser, SplitBarLine)
{
    // Text before the first pipe and after the last is dropped. A cell needs a pipe on both sides,
    // so "|A|B" yields only A and "||" yields one empty cell. Cell text is trimmed, and multi-byte
    // characters inside a cell are kept whole.
    const std::pair<const char*, const char*> cases[] = {
        { "m3 | C4 |", "[C4]" },
        { "no bar signs", "" },
        { "", "" },
        { "|", "" },
        { "||", "[]" },
        { "| A | B | C | D |", "[A][B][C][D]" },
        { "| A || B |", "[A][][B]" },
        { "|A|B", "[A]" },
        { "label |  C4 E4  | - |  _ | trailing", "[C4 E4][-][_]" },
        { "| \xc3\xa9t\xc3\xa9 | x |", "[\xc3\xa9t\xc3\xa9][x]" },
    };

    for (const auto& [line, cells] : cases)
        EXPECT_EQ (cellsOf (ScoreParser::splitBarLine (juce::String::fromUTF8 (line))), cells) << line;
}

TEST (ScoreParser, NoteNames)
{
    // C4 is 60, so the letter C in octave n is 12 × (n + 1), and each accidental moves one
    // semitone. B#3 thus reaches 60 and Cb4 drops to 59. Up to two accidentals are accepted, and
    // mixed ones cancel ("C#b4" is 60). -1 means "no note". G#9 returns 128, with no clamping to
    // the MIDI range.
    const std::pair<const char*, int> cases[] = {
        { "C4", 60 }, { "c#4", 61 }, { "Eb4", 63 }, { "Bb3", 58 }, { "B#3", 60 }, { "Cb4", 59 },
        { "A0", 21 }, { "C-1", 0 }, { "G9", 127 }, { "G#9", 128 }, { "C", -1 }, { "Cb", -1 },
        { "C4x", -1 }, { "CX", -1 }, { "", -1 }, { "  d4 ", 62 }, { "H4", -1 }, { "-", -1 },
        { "_", -1 }, { "4C", -1 }, { "C#", -1 }, { "bb3", 58 }, { "C+4", -1 }, { "C##4", 62 }, { "Bbb3", 57 },
        { "C\xe2\x99\xaf" "4", 61 }, { "B\xe2\x99\xad" "3", 58 }, { "F\xe2\x99\xae" "4", 65 }, { "C\xf0\x9d\x84\xaa" "4", 62 },
        { "Cx4", 62 }, { "C#b4", 60 }, { "C###4", -1 }, { "ff", -1 }, { "Beat", -1 }, { "dim.", -1 },
    };

    for (const auto& [name, midi] : cases)
        EXPECT_EQ (ScoreParser::noteNameToMidi (juce::String::fromUTF8 (name)), midi) << name;
    // Only a value above 127 is required for an octave this large.
    EXPECT_GT (ScoreParser::noteNameToMidi ("C99999999999"), 127);
}

TEST (ScoreParser, BrokenUtf8IsReadNotOverrun)
{
    // A file may hold any bytes; broken sequences become characters of their
    // own instead of swallowing the bar signs or the end of the text.
    const char bytes[] = "total_bars: 1\n\xfe\xff\xff\xff commentary\ninstrument: Vl\xc3\n"
                         "cell: 1/4\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 \xe2| E4 |\xf0\x9f|";
    // The length excludes the array's terminating nul.
    const auto score = parse (juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1));
    ASSERT_EQ (score.parts.size(), 1u);
    // The name counts "Vl" plus one character for the broken byte.
    EXPECT_EQ (score.parts[0].name.length(), 3);
    const auto& bar = score.parts[0].voices[0].noteBars[0];
    // Three cells: the broken character before the second pipe and the one before the last pipe
    // are single words, dropped from their cells, and the third cell ends up empty.
    ASSERT_EQ (bar.size(), 3u);
    EXPECT_EQ (bar[0], "C4"); // the broken characters are words, left out
    EXPECT_EQ (bar[1], "E4");
    EXPECT_EQ (bar[2], "");
}
