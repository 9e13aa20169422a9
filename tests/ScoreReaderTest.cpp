/*
 * Feeds ScoreParser hand-written and generated messy scores and checks both the exact log lines
 * and the MIDI that ScoreMidiWriter builds from the result. Notes and controllers are rendered as
 * short strings so whole files compare in one EXPECT. In those strings a 1/4 cell is 960 ticks and
 * a 4/4 bar 3840. guideBlocks pulls the fenced code blocks out of ScoreGuide::text(), so every
 * score example in the guide, with the log block that follows it, also runs as a test. One test
 * requires a chatty score and a clean one to produce identical MIDI bytes.
 */
#include "core/score/ScoreGuide.h"
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include "MidiFileHelpers.h"

#include <gtest/gtest.h>

using namespace morvane;

// Scores as people and chat assistants write them: everything unambiguous is
// read, everything read another way or left out is reported with its line.
namespace
{
using Lines = std::vector<juce::String>;

struct Reading
{
    bool ok = false;
    ParsedScore score;
    Lines messages; // log lines
};

// The messages are turned into logLine() strings, which carry the "WARNING: " or "ERROR: " prefix,
// so cases can list them exactly.
Reading readScore (const juce::String& text)
{
    Reading r;
    ScoreMessages messages;
    r.ok = ScoreParser::parseScore (text, r.score, messages);
    for (const auto& m : messages.all())
        r.messages.push_back (m.logLine());
    return r;
}

/** Note-ons and note-offs of every track as "tick on|off pitch [velocity]". */
Lines notesOf (const ParsedScore& score)
{
    Lines out;
    // Tracks are walked one after another, not merged by time, so a second part's events restart
    // from tick 0 in the list.
    const auto file = ScoreMidiWriter::buildMidiFile (score);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* e : *file.getTrack (t))
        {
            const auto& m = e->message;
            const auto tick = juce::String ((juce::int64) m.getTimeStamp());

            if (m.isNoteOn())
                out.push_back (tick + " on " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity()));
            else if (m.isNoteOff())
                out.push_back (tick + " off " + juce::String (m.getNoteNumber()));
        }
    }

    return out;
}

Lines controllersOf (const ParsedScore& score, int controller)
{
    Lines out;
    const auto file = ScoreMidiWriter::buildMidiFile (score);

    // Only track 0 is read. Controller 11 carries the expression lane in the dynamics test.
    for (const auto* e : *file.getTrack (0))
        if (e->message.isController() && e->message.getControllerNumber() == controller)
            out.push_back (juce::String ((juce::int64) e->message.getTimeStamp()) + ":" + juce::String (e->message.getControllerValue()));

    return out;
}

juce::MemoryBlock midiBytes (const ParsedScore& score)
{
    juce::MemoryOutputStream out;
    // A failed write fails the test, but whatever bytes were written are still returned.
    EXPECT_TRUE (ScoreMidiWriter::writeMidiFile (score, out));
    return out.getMemoryBlock();
}

/** A clean part header (lines 1-4) around a body that starts on line 5. */
std::string part (const std::string& body, const std::string& cell = "1/4", int endBar = 1)
{
    return "instrument: P\ncell: " + cell + "\nstart_bar: 0\nend_bar: " + std::to_string (endBar) + "\n" + body;
}

/** The code blocks of the guide: info string and text. */
std::vector<std::pair<juce::String, juce::String>> guideBlocks()
{
    std::vector<std::pair<juce::String, juce::String>> blocks;
    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (ScoreGuide::text()));

    for (int i = 0; i < lines.size(); ++i)
    {
        // A fence is a run of at least three leading backticks; the rest of the line, trimmed, is
        // the info string such as "score" or "log".
        const auto fence = lines[i].initialSectionContainingOnly ("`");
        if (fence.length() < 3)
            continue;

        const auto info = lines[i].substring (fence.length()).trim();
        juce::StringArray body;

        // The body ends at a line whose trimmed text equals the opening fence exactly. The outer
        // loop's ++i then steps past it, and a fence never closed takes the rest of the text.
        for (++i; i < lines.size() && lines[i].trim() != fence; ++i)
            body.add (lines[i]);

        blocks.emplace_back (info, body.joinIntoString ("\n") + "\n");
    }

    return blocks;
}
} // namespace

TEST (ScoreReader, MessyInputsReadAsMeantAndSaySo)
{
    struct Case
    {
        const char* what;
        std::string text;                  // UTF-8
        Lines notes;                       // empty: not checked
        std::vector<std::string> messages; // exactly these
    };

    // Timings for a 1/4 cell step by 960 ticks and for 1/8 by 480. A "-" or an empty cell extends
    // the note before it, while "_" ends it. Notes with no velocity block sound at 100, and a
    // dropped cell leaves its time silent, as with G#9.
    const Case cases[] = {
        { "Unicode sharps and flats", part ("voice: 1\n| C\xe2\x99\xaf"
                                            "4 | B\xe2\x99\xad"
                                            "3 | F\xe2\x99\xaf"
                                            "4 | F\xe2\x99\xae"
                                            "4 |"),
          { "0 on 61 100", "960 off 61", "960 on 58 100", "1920 off 58", "1920 on 66 100", "2880 off 66", "2880 on 65 100", "3840 off 65" },
          { "WARNING: line 6, cell 1: note names read in the format's spelling: C\xe2\x99\xaf"
            "4 as C#4" } },
        { "double sharps and flats", part ("voice: 1\n| C##4 | Bbb3 | - | - |"), { "0 on 62 100", "960 off 62", "960 on 57 100", "3840 off 57" }, { "WARNING: line 6, cell 1: note names read in the format's spelling: C##4 as D4" } },
        { "words in note cells are left out, not notes", part ("voice: 1\n| C4 | ff | dim. arco | D4 |"), { "0 on 60 100", "2880 off 60", "2880 on 62 100", "3840 off 62" }, { "WARNING: line 6, cell 2: \"ff\" is not a note; left out", "WARNING: line 6, cell 3: \"dim.\", \"arco\" are not notes; left out" } },
        { "a table header row is no bar", part ("voice: 1\n| Beat 1 | Beat 2 | Beat 3 | Beat 4 |\n|---|---|---|---|\n| C4 | - | - | - |"), { "0 on 60 100", "3840 off 60" }, { "WARNING: line 6: no note, hold or rest in this bar line; the line is left out", "WARNING: line 7: markdown table rule left out" } },
        { "a comment inside a voice is no bar", part ("voice: 1\n// bars 1-2\n| C4 | - | - | - |\n# next\n| D4 | - | - | - |", "1/4", 2), { "0 on 60 100", "3840 off 60", "3840 on 62 100", "7680 off 62" }, {} },
        { "Instrument: starts a new part", part ("voice: 1\n| C4 | - | - | - |\nInstrument: Viola\ncell: 1/1\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| G3 |"), { "0 on 60 100", "3840 off 60", "0 on 55 100", "3840 off 55" }, { "WARNING: line 7: keyword read as \"instrument:\": \"Instrument: Viola\"" } },
        { "velocity: 1 and velocity 1", part ("voice: 1\n| C4 | D4 | - | - |\nvelocity: 1\n| 20 | 30 | - | - |\nvoice: 2\n| E4 | - | - | - |\nVelocity 2\n| 40 | - | - | - |"), { "0 on 60 20", "0 on 64 40", "960 off 60", "960 on 62 30", "3840 off 62", "3840 off 64" }, { "WARNING: line 7: keyword read as \"velocity\": \"velocity: 1\" (same on line 11)" } },
        { "duration words", part ("voice: 1\n| C4 | D4 | _ | | | | | |", "eighth"), { "0 on 60 100", "480 off 60", "480 on 62 100", "960 off 62" }, { "WARNING: line 2: cell \"eighth\" read as \"1/8\"" } },
        { "1/8th", part ("voice: 1\n| C4 | D4 | | | | | | |", "1/8th"), { "0 on 60 100", "480 off 60", "480 on 62 100", "3840 off 62" }, { "WARNING: line 2: cell \"1/8th\" read as \"1/8\"" } },
        { "1/32 is a cell of its own", part ("voice: 1\n| C4 | D4 | " + juce::String::repeatedString ("| ", 30).toStdString(), "1/32"), { "0 on 60 100", "120 off 60", "120 on 62 100", "3840 off 62" }, {} },
        { "chords joined by commas, plus signs, brackets, tabs, no-break spaces",
          part ("voice: 1\n| C4,E4 | D4+F4 | [E4 G4] | F4\tA4\xc2\xa0"
                "C5 |"),
          { "0 on 60 100", "0 on 64 100", "960 off 60", "960 off 64", "960 on 62 100", "960 on 65 100", "1920 off 62", "1920 off 65", "1920 on 64 100", "1920 on 67 100", "2880 off 64", "2880 off 67", "2880 on 65 100", "2880 on 69 100", "2880 on 72 100", "3840 off 65", "3840 off 69", "3840 off 72" },
          { "WARNING: line 6, cell 1: chord \"C4,E4\" read as \"C4 E4\"" } },
        { "bar lines without the outer pipes", part ("voice: 1\nC4 | D4 | E4 | F4"), { "0 on 60 100", "960 off 60", "960 on 62 100", "1920 off 62", "1920 on 64 100", "2880 off 64", "2880 on 65 100", "3840 off 65" }, { "WARNING: line 6: bar line without the outer \"|\": \"C4\" read as a cell" } },
        { "a label before the bar line is no cell", part ("voice: 1\nm1 | C4 | - | - | - |"), { "0 on 60 100", "3840 off 60" }, {} },
        { "en and em dashes hold", part ("voice: 1\n| C4 | \xe2\x80\x93 | \xe2\x80\x94 | - |"), { "0 on 60 100", "3840 off 60" }, { "WARNING: line 6, cell 2: \"\xe2\x80\x93\" read as \"-\"" } },
        { "time signature followed by words", std::string ("time_signature: 3/4 (waltz)\n") + part ("voice: 1\n| C4 | D4 | E4 |\n| F4 | - | - |", "1/4", 2), { "0 on 60 100", "960 off 60", "960 on 62 100", "1920 off 62", "1920 on 64 100", "2880 off 64", "2880 on 65 100", "5760 off 65" }, { "WARNING: line 1: time signature \"3/4 (waltz)\" read as \"3/4\"" } },
        { "bars counted from 1, end_bar included",
          "instrument: P\ncell: 1/1\nstart_bar: 1\nend_bar: 2\nvoice: 1\n| C4 |\n| D4 |\nvelocity1\n| 50 |\n| 60 |",
          { "0 on 60 50", "3840 off 60", "3840 on 62 60", "7680 off 62" },
          { "WARNING: line 3: start_bar and end_bar read as bar numbers counted from 1 with end_bar included (the format counts "
            "from 0, end_bar being the bar after the last): each part starts a bar earlier" } },
        { "bars written against start_bar/end_bar", part ("voice: 1\n| C4 |\n| D4 |\n| E4 |", "1/1", 2), { "0 on 60 100", "3840 off 60", "3840 on 62 100", "7680 off 62", "7680 on 64 100", "11520 off 64" }, { "WARNING: line 5: voice 1 of \"P\" has 3 bar lines where start_bar and end_bar give 2; all are played" } },
        { "a last bar with too many cells makes no stuck note", part ("voice: 1\n| C4 | D4 | E4 | F4 | G4 | A4 |"), { "0 on 60 100", "960 off 60", "960 on 62 100", "1920 off 62", "1920 on 64 100", "2880 off 64", "2880 on 65 100", "3840 off 65" }, { "WARNING: line 6, cell 5: 6 cells where a 4/4 bar holds 4 cells of 1/4; cells 5-6 are left out" } },
        { "a bar with too few cells", part ("voice: 1\n| C4 | D4 |"), { "0 on 60 100", "960 off 60", "960 on 62 100", "3840 off 62" }, { "WARNING: line 6: 2 cells where a 4/4 bar holds 4 cells of 1/4; the missing cells are read as empty" } },
        { "prose after the score", part ("voice: 1\n| C4 | - | - | - |\n\nI hope you enjoy it!\nLet me know."), { "0 on 60 100", "3840 off 60" }, { "WARNING: line 8: text after the score left out: \"I hope you enjoy it!\" (to line 9)" } },
        { "tempo and time signature anywhere", part ("voice: 1\n| C4 | - | - |\nTempo: 72\nTime_Signature: 3/4"), { "0 on 60 100", "2880 off 60" }, { "WARNING: line 7: keyword read as \"tempo:\": \"Tempo: 72\" (same on line 8)" } },
        { "a note MIDI cannot play", part ("voice: 1\n| G#9 | C4 | - | - |"), { "960 on 60 100", "3840 off 60" }, { "WARNING: line 6, cell 1: \"G#9\" lies outside MIDI notes 0-127 (C-1 to G9); left out" } },
        { "a duration the format cannot express", part ("voice: 1\n| C4 |", "dotted quarter"), {}, { "ERROR: line 2: cell \"dotted quarter\" is no length this format has: 1/32, 1/16, 1/8, 1/4, 1/2, 1/1 or the "
                                                                                                     "triplets 1/16T, 1/8T, 1/4T" } },
        { "no cell at all", "instrument: P\nstart_bar: 0\nend_bar: 1\nvoice: 1\n| C4 |", {}, { "ERROR: line 1: instrument \"P\" has no \"cell:\" line; give the length of one cell, e.g. \"cell: 1/8\"" } },
        { "a time signature without numbers", std::string ("time_signature: waltz\n") + part ("voice: 1\n| C4 |", "1/1"), {}, { "ERROR: line 1: cannot read the time signature \"waltz\"; write it like \"3/4\"" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = readScore (juce::String::fromUTF8 (c.text.c_str()));
        Lines expected;
        for (const auto& m : c.messages)
            expected.push_back (juce::String::fromUTF8 (m.c_str()));
        EXPECT_EQ (r.messages, expected);
        // Success is expected unless no notes are listed and the first message is an ERROR: "no
        // cell at all" lists no notes and begins with ERROR, so it must fail.
        EXPECT_EQ (r.ok, c.notes.size() > 0 || r.messages.empty() || ! r.messages.front().startsWith ("ERROR"));

        if (r.ok && ! c.notes.empty())
        {
            auto got = notesOf (r.score);
            EXPECT_EQ (got, c.notes);
        }
    }
}

TEST (ScoreReader, DynamicsInLanesAreFixedValues)
{
    const auto r = readScore (part ("voice: 1\n| C4 | - | - | - |\nexpression\n| p | mf | f | - |"));
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.messages, (Lines{ "WARNING: line 8, cell 1: dynamics read as fixed values: \"p\" as 48 (ppp 16, pp 32, p 48, "
                                   "mp 64, mf 80, f 96, ff 112, fff 127)" }));
    const auto cc = controllersOf (r.score, 11);
    ASSERT_FALSE (cc.empty());
    // p falls on tick 0 and f on the third 1/4 cell, 2 × 960 = 1920. The trailing hold adds no
    // later value.
    EXPECT_EQ (cc.front(), "0:48");
    EXPECT_EQ (cc.back(), "1920:96");
}

TEST (ScoreReader, RandomMessyBarsAreReadOrReportedAndNeverStick)
{
    // A fixed seed makes every run generate the same 2000 scores; the trace prints it with the
    // round and the text.
    const auto seed = (juce::int64) 20261214;
    juce::Random random (seed);
    const char* const words[] = { "ff", "dim.", "arco", "tutti", "cresc.", "Beat" };
    const char* const letters[] = { "C", "D", "E", "F", "G", "A", "B" };

    auto noteName = [&] (bool unicode)
    {
        const char* accidentals[] = { "", "#", "b", "\xe2\x99\xaf", "\xe2\x99\xad" };
        // Octaves run from 1 to 6. The Unicode accidentals, indices 3 and 4, are drawn only when
        // unicode is true.
        return juce::String (letters[random.nextInt (7)]) + juce::String::fromUTF8 (accidentals[random.nextInt (unicode ? 5 : 3)])
               + juce::String (1 + random.nextInt (6));
    };

    for (int round = 0; round < 2000; ++round)
    {
        const auto cell = random.nextBool() ? juce::String ("1/4") : juce::String ("1/8");
        const auto capacity = cell == "1/4" ? 4 : 8;
        const auto bars = 1 + random.nextInt (3);
        juce::String body = "voice: 1\n";
        int expectedNotes = 0;
        std::vector<std::pair<int, int>> wordCells, overfull; // (line, cell)

        for (int b = 0; b < bars; ++b)
        {
            const auto line = 6 + b;
            // Between capacity - 2 and capacity + 2 cells, at least one: a 1/4 bar gets 2 to 6
            // cells, a 1/8 bar 6 to 10.
            const auto count = juce::jmax (1, capacity - 2 + random.nextInt (5));
            juce::StringArray cells;
            bool lost = false;

            for (int c = 0; c < count; ++c)
            {
                juce::String text;
                int notes = 0;

                // The first cell is always a single note.
                switch (c == 0 ? 0 : random.nextInt (7))
                {
                    case 0:
                        text = noteName (true);
                        notes = 1;
                        break;
                    case 1:
                        text = noteName (false) + "," + noteName (false);
                        notes = 2;
                        break;
                    case 2:
                        text = words[random.nextInt (6)];
                        break;
                    case 3:
                        text = random.nextBool() ? "-" : juce::String::fromUTF8 ("\xe2\x80\x93");
                        break;
                    case 4:
                        text = "_";
                        break;
                    case 5:
                        text = "";
                        break;
                    default:
                        text = noteName (false);
                        notes = 1;
                        break;
                }

                // A word is any cell with no notes that is neither empty nor a hold or rest sign;
                // the parser must report it as "not a note".
                const bool word = notes == 0 && text.isNotEmpty() && text != "-" && text != "_"
                                  && text != juce::String::fromUTF8 ("\xe2\x80\x93");

                // Word cells are expected to be reported wherever they sit. Notes count only
                // inside the bar's capacity, and any non-empty cell beyond it marks the bar as
                // overfull, reported at cell capacity + 1.
                if (word)
                    wordCells.emplace_back (line, c + 1);
                else if (c < capacity)
                    expectedNotes += notes;
                else
                    lost = lost || text.isNotEmpty();

                cells.add (text);
            }

            if (lost)
                overfull.emplace_back (line, capacity + 1);

            body << "| " << cells.joinIntoString (" | ") << " |\n";
        }

        const auto text = "instrument: P\ncell: " + cell + "\nstart_bar: 0\nend_bar: " + juce::String (bars) + "\n" + body;
        SCOPED_TRACE ("seed " + juce::String (seed) + ", round " + juce::String (round) + ":\n" + text);

        ParsedScore score;
        ScoreMessages messages;
        ASSERT_TRUE (ScoreParser::parseScore (text, score, messages));

        auto reported = [&] (int line, int cellNumber, const char* what)
        {
            for (const auto& m : messages.all())
                if (m.line == line && m.cell == cellNumber && m.message.contains (what))
                    return true;
            return false;
        };

        for (const auto& [line, c] : wordCells)
            EXPECT_TRUE (reported (line, c, "not a note")) << "line " << line << " cell " << c;

        for (const auto& [line, c] : overfull)
            EXPECT_TRUE (reported (line, c, "left out")) << "line " << line;

        // Every note-on is ended later on its key, and none starts after the
        // voice's last bar.
        const auto file = ScoreMidiWriter::buildMidiFile (score);
        // Both cell lengths fill a 4/4 bar of 3840 ticks (4 × 960 or 8 × 480), so the voice ends
        // at bars × 3840.
        const auto end = (double) bars * 3840;
        int noteOns = 0;
        // A count per key. A note-off clears the key, so a key left non-zero at the end had a
        // note-on with no later note-off.
        int down[128] = {};

        for (const auto* e : *file.getTrack (0))
        {
            const auto& m = e->message;
            if (m.isNoteOn())
            {
                ++noteOns;
                ++down[m.getNoteNumber()];
                // A note-on must start strictly before the end, while a note-off may land exactly
                // on it.
                EXPECT_LT (m.getTimeStamp(), end);
            }
            else if (m.isNoteOff())
            {
                down[m.getNoteNumber()] = 0;
                EXPECT_LE (m.getTimeStamp(), end);
            }
        }

        EXPECT_EQ (noteOns, expectedNotes);
        for (auto d : down)
            ASSERT_EQ (d, 0) << "stuck note";
    }
}

TEST (ScoreReader, ChattyAndCleanScoresWriteTheSameFile)
{
    const auto clean = juce::String ("tempo: 100\ntime_signature: 3/4\ntotal_bars: 2\n\n"
                                     "instrument: Violins\ncell: 1/4\nstart_bar: 0\nend_bar: 2\n"
                                     "voice: 1\n| E5 | D#5 | E5 |\n| Bb4 | - | _ |\nvelocity1\n| 90 | 70 | 80 |\n| 60 | - | - |\n"
                                     "voice: 2\n| C4 E4 | - | - |\n| D4 | - | - |\n"
                                     "expression\n| 40 | - | 90 |\n| - | - | 30 |\n\n"
                                     "instrument: Basses\ncell: 1/4\nstart_bar: 1\nend_bar: 2\nvoice: 1\n| C2 | G1 | - |\n");

    // The same music as clean, wrapped in prose and a code fence, with markdown headings and bold,
    // mixed letter case, duration words for the cell, Unicode accidentals, a dash, "rest" and a
    // comma chord.
    const auto chatty = juce::String::fromUTF8 (
        "Sure! Here is a short waltz for strings.\n\n"
        "```\n"
        "**Tempo:** 100\n"
        "- Time Signature: 3/4 (waltz)\n"
        "TOTAL_BARS: 2\n\n"
        "# Violins (melody)\n"
        "Instrument: Violins\nCell: quarter\nStart_Bar: 0\nEnd_Bar: 2\n"
        "Voice: 1\n"
        "// bar 1\n"
        "| E5 | D\xe2\x99\xaf"
        "5 | E5 |\n"
        "| B\xe2\x99\xad"
        "4 | \xe2\x80\x94 | rest |\n"
        "Velocity 1\n| 90 | 70 | 80 |\n| 60 | - | - |\n"
        "Voice: 2\n| C4,E4 | - | - |\n| D4 | - | - |\n"
        "Expression\n| 40 | - | 90 |\n| - | - | 30 |\n\n"
        "## Basses\n"
        "Instrument: Basses\ncell: quarter notes\nstart_bar: 1\nend_bar: 2\nvoice: 1\n| C2 | G1 | - |\n"
        "```\n\n"
        "The violins carry the tune while the basses mark the downbeats. Enjoy!\n");

    const auto a = readScore (clean);
    const auto b = readScore (chatty);
    ASSERT_TRUE (a.ok);
    ASSERT_TRUE (b.ok);
    // The clean text must read with no message, which makes it the reference for the chatty one.
    EXPECT_TRUE (a.messages.empty()) << juce::StringArray (a.messages.data(), (int) a.messages.size()).joinIntoString ("\n");
    EXPECT_FALSE (b.messages.empty());
    // Byte equality covers tempo, time signature, velocities and lanes as well as notes. The
    // readable note lists that follow make a difference easy to locate.
    EXPECT_EQ (midiBytes (a.score), midiBytes (b.score));
    EXPECT_EQ (notesOf (a.score), notesOf (b.score));
}

TEST (ScoreReader, TheGuidesExamplesConvertAsItSays)
{
    const auto blocks = guideBlocks();
    int scores = 0;
    std::vector<juce::MemoryBlock> cleanFiles;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (blocks[i].first != "score")
            continue;

        ++scores;
        SCOPED_TRACE (blocks[i].second);
        const auto r = readScore (blocks[i].second);
        Lines expected;

        // A "log" block directly after a score block lists exactly the messages expected; with
        // none, the score must read silently.
        if (i + 1 < blocks.size() && blocks[i + 1].first == "log")
            for (const auto& l : juce::StringArray::fromLines (blocks[i + 1].second.trimEnd()))
                expected.push_back (l);

        EXPECT_EQ (r.messages, expected);

        const bool failing = ! expected.empty() && expected.front().startsWith ("ERROR");
        EXPECT_EQ (r.ok, ! failing);

        if (r.ok)
        {
            EXPECT_FALSE (notesOf (r.score).empty());
            // Only scores that read successfully are kept, so indices into cleanFiles count
            // successful score blocks, not all blocks.
            cleanFiles.push_back (midiBytes (r.score));
        }
    }

    EXPECT_GE (scores, 5);

    // The chatty example writes the same file as the complete example.
    ASSERT_GE (cleanFiles.size(), 4u);
    EXPECT_EQ (cleanFiles[0], cleanFiles[3]);
}
