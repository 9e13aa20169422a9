#include "core/score/ScoreParser.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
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

ParsedScore parse (const juce::String& text, bool expectOk = true)
{
    ParsedScore score;
    ScoreParseError error;
    EXPECT_EQ (ScoreParser::parseScore (text, score, &error), expectOk) << text << "\n" << error.toString();
    return score;
}

juce::String cellsOf (const ScoreBar& bar)
{
    juce::StringArray quoted;
    for (const auto& c : bar)
        quoted.add ("[" + c + "]");
    return quoted.joinIntoString ("");
}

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
    EXPECT_EQ (barsOf (cellos.voices[0].noteBars), "[C3 G3] / [-]");
    EXPECT_EQ (barsOf (cellos.voices[0].velocityBars), "[70] / [-]");
    EXPECT_EQ (barsOf (cellos.expressionBars), "[40] / [90]");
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
        auto text = juce::String (exampleScore).replace ("\n", ending);
        text = text.replace ("| ", "   | ").replace ("voice:", "\t voice:");
        const auto score = parse (text);
        ASSERT_EQ (score.parts.size(), 2u);
        EXPECT_EQ (barsOf (score.parts[0].voices[0].noteBars), barsOf (reference.parts[0].voices[0].noteBars));
        EXPECT_EQ (barsOf (score.parts[0].expressionBars), barsOf (reference.parts[0].expressionBars));
    }
}

TEST (ScoreParser, HeaderCases)
{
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

    const Case cases[] = {
        { "units after the tempo", "tempo: 120 bpm\ntotal_bars: 4\n" + body, true, 120, "", 4, true },
        { "tempo with no number", "tempo:\ntotal_bars: 4\n" + body, true, 0, "", 4, true },
        { "tempo that is no number", "tempo: fast\ntotal_bars: 4\n" + body, true, 0, "", 4, true },
        { "commentary before total_bars", "title: Nocturne\ncomposer: x\n\ntempo: 70\ntime_signature:  3/4 \ntotal_bars: 8\n" + body,
          true, 70, "3/4", 8, true },
        { "tempo after total_bars is never read", "total_bars: 8\ntempo: 70\n" + body, true, 120, "", 8, true },
        { "tempo after the first instrument is never read", body + "tempo: 70\n", true, 120, "", 2, false },
        { "keywords are case-sensitive", "Tempo: 70\nTotal_Bars: 9\n" + body, true, 120, "", 2, false },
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
        ASSERT_EQ (ScoreParser::parseScore (c.text, score), c.ok);

        if (! c.ok)
        {
            EXPECT_TRUE (score.parts.empty());
            continue;
        }

        EXPECT_EQ (score.tempo, c.tempo);
        EXPECT_EQ (score.timeSignature, c.timeSignature);
        EXPECT_EQ (score.effectiveTotalBars(), c.totalBars);
        EXPECT_EQ (score.hasTotalBarsLine, c.hasTotalBars);
    }
}

TEST (ScoreParser, InstrumentHeaderMustBeFourLinesInOrder)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        { "blank line after instrument:", "total_bars: 1\ninstrument: Horns\n\ncell: 1/8\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 3: expected \"cell:\" after \"instrument:\"" },
        { "start_bar before cell:", "instrument: Horns\nstart_bar: 0\ncell: 1/8\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 2: expected \"cell:\" after \"instrument:\"" },
        { "keyword in another case", "instrument: Horns\ncell: 1/8\nStart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 3: expected \"start_bar:\" after \"cell:\"" },
        { "text ends inside the header", "instrument: Horns\ncell: 1/8\nstart_bar: 0",
          "line 4: expected \"end_bar:\" after \"start_bar:\" (the text ends here)" },
        { "no voice in the block", "instrument: Horns\ncell: 1/8\nstart_bar: 0\nend_bar: 1\n| C4 |\ninstrument: Oboe\ncell: 1/8\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |\n",
          "line 1: instrument \"Horns\" has no \"voice:\" line" },
        { "voice keyword in another case", "instrument: Horns\ncell: 1/8\nstart_bar: 0\nend_bar: 1\nVoice: 1\n| C4 |\n",
          "line 1: instrument \"Horns\" has no \"voice:\" line" },
        { "no instrument after the header", "total_bars: 1\n", "no \"instrument:\" block found" },
        { "header never ended", "tempo: 1\n\n", "no \"total_bars:\" or \"instrument:\" line found" },
        { "total_bars and nothing else", "total_bars: 1\nvoice: 1\n", "no \"instrument:\" block found" },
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

TEST (ScoreParser, BarCountIsEndMinusStart)
{
    // start_bar 1, end_bar 5: four bar lines; the fifth is skipped as stray.
    auto score = parse (block ("voice: 1\n| C4 |\n\n| D4 |\n| E4 |\n| F4 |\n| G4 |\n", 1, 5));
    EXPECT_EQ (barsOf (score.parts[0].voices[0].noteBars), "[C4] / [D4] / [E4] / [F4]");

    // start_bar equal to end_bar: no bar lines anywhere, and the part still
    // counts because it has a voice line.
    score = parse (block ("voice: 1\n| C4 |\nvelocity1\n| 80 |\nexpression\n| 30 |\nmodulation\n| 20 |\n", 3, 3));
    ASSERT_EQ (score.parts.size(), 1u);
    EXPECT_TRUE (score.parts[0].voices[0].noteBars.empty());
    EXPECT_TRUE (score.parts[0].voices[0].velocityBars.empty());
    EXPECT_TRUE (score.parts[0].expressionBars.empty());
    EXPECT_TRUE (score.parts[0].modulationBars.empty());

    // end_bar before start_bar reads nothing, and extreme bounds do not overflow.
    score = parse (block ("voice: 1\n| C4 |\n", 5, 1) + "\n" + block ("voice: 1\n| C4 |\n", 2147483647, -2147483647));
    EXPECT_TRUE (score.parts[0].voices[0].noteBars.empty());
    EXPECT_TRUE (score.parts[1].voices[0].noteBars.empty());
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

    const Case cases[] = {
        { "velocity after blank lines", "voice: 1\n| C4 |\n| D4 |\n\n\nvelocity1\n| 60 |\n\n| 70 |\n", true, "[C4] / [D4]", "[60] / [70]", 1 },
        { "velocity of another voice is ignored, its lines skipped", "voice: 1\n| C4 |\n| D4 |\nvelocity2\n| 60 |\n| 70 |\n", true,
          "[C4] / [D4]", "", 1 },
        { "velocity with a blank is no match", "voice: 1\n| C4 |\n| D4 |\nvelocity 1\n| 60 |\n", true, "[C4] / [D4]", "", 1 },
        { "velocity1: matches", "voice: 1\n| C4 |\n| D4 |\nvelocity1:\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "voice 01 expects velocity1", "voice: 01\n| C4 |\n| D4 |\nvelocity1\n| 60 |\n", true, "[C4] / [D4]", "[60]", 1 },
        { "short velocity block at the end", "voice: 1\n| C4 |\n| D4 |\nvelocity1\n| 60 |", true, "[C4] / [D4]", "[60]", 1 },
        { "velocity block ends at the next voice", "voice: 1\n| C4 |\n| D4 |\nvelocity1\n| 60 |\nvoice: 2\n| E4 |\n| F4 |\n", true,
          "[C4] / [D4]", "[60]", 2 },
        { "short voice at the end fails", "voice: 1\n| C4 |\n", false, "", "", 0 },
        { "short voice before a keyword is fine", "voice: 1\n| C4 |\nvoice: 2\n| E4 |\n| F4 |\n", true, "[C4]", "", 2 },
        { "velocity line ends the note bars early", "voice: 1\n| C4 |\nvelocity1\n| 90 |\n| 91 |\n", true, "[C4]", "[90] / [91]", 1 },
        { "a line with no bar signs still counts as a bar", "voice: 1\nrest here\n| D4 |\n", true, " / [D4]", "", 1 },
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
        EXPECT_EQ (barsOf (part.voices[0].noteBars), c.notes);
        EXPECT_EQ (barsOf (part.voices[0].velocityBars), c.velocities);
    }
}

TEST (ScoreParser, LaneBlocks)
{
    // Repeated lanes append; "velocity" lines do not end a lane (they become
    // bars); a lane cut short by the end of the text fails the whole parse.
    auto score = parse (block ("voice: 1\n| C4 |\n| D4 |\nexpression\n| 10 |\nvoice: 2\n| C4 |\n| D4 |\nexpression\n| 20 |\nvelocity1\n", 0, 2));
    EXPECT_EQ (barsOf (score.parts[0].expressionBars), "[10] / [20] / ");

    parse (block ("voice: 1\n| C4 |\n| D4 |\nmodulation\n| 10 |\n"), false);

    ScoreParseError error;
    ParsedScore s;
    EXPECT_FALSE (ScoreParser::parseScore (block ("voice: 1\n| C4 |\n| D4 |\nexpression\n| 10 |\n"), s, &error));
    EXPECT_EQ (error.toString(), "line 8: expression of \"Horns\" needs 2 bar lines but the text ends after 1");

    EXPECT_FALSE (ScoreParser::parseScore (block ("\nvoice: 3\n| C4 |\n"), s, &error));
    EXPECT_EQ (error.toString(), "line 6: voice 3 of \"Horns\" needs 2 bar lines but the text ends after 1");
}

TEST (ScoreParser, SplitBarLine)
{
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
    const std::pair<const char*, int> cases[] = {
        { "C4", 60 }, { "c#4", 61 }, { "Eb4", 63 }, { "Bb3", 58 }, { "B#3", 60 }, { "Cb4", 59 },
        { "A0", 21 }, { "C-1", 0 }, { "G9", 127 }, { "G#9", 128 }, { "C", -1 }, { "Cb", -1 },
        { "C4x", 60 }, { "CX", 12 }, { "", -1 }, { "  d4 ", 62 }, { "H4", -1 }, { "-", -1 },
        { "_", -1 }, { "4C", -1 }, { "C#", -1 }, { "bb3", 58 }, { "C+4", 60 }, { "C99999999999", 2147483647 },
    };

    for (const auto& [name, midi] : cases)
        EXPECT_EQ (ScoreParser::noteNameToMidi (name), midi) << name;
}

TEST (ScoreParser, BrokenUtf8IsReadNotOverrun)
{
    // A file may hold any bytes; broken sequences become characters of their
    // own instead of swallowing the bar signs or the end of the text.
    const char bytes[] = "total_bars: 1\n\xfe\xff\xff\xff commentary\ninstrument: Vl\xc3\n"
                         "cell: 1/4\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 \xe2| E4 |\xf0\x9f|";
    const auto score = parse (juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1));
    ASSERT_EQ (score.parts.size(), 1u);
    EXPECT_EQ (score.parts[0].name.length(), 3);
    const auto& bar = score.parts[0].voices[0].noteBars[0];
    ASSERT_EQ (bar.size(), 3u);
    EXPECT_TRUE (bar[0].startsWith ("C4 "));
    EXPECT_EQ (bar[1], "E4");
    EXPECT_EQ (bar[2].length(), 1);
}
