/*
 * Checks that ScoreMidiBytes::write produces exactly the bytes JUCE's MidiFile writer gives for
 * the MidiFile that ScoreMidiWriter::buildMidiFile builds, and the same note-on count. Random
 * score texts from randomScore go through ScoreParser::parseScore first, and texts it rejects are
 * skipped rather than compared. A second test feeds one hand-made score that pushes on restrikes
 * of one key, name-length bytes and wide delta times. The bytes side never parses anything itself,
 * so both paths start from the same ParsedScore.
 */
#include "core/score/ScoreMidiBytes.h"
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
/** A random score in the format's own and in looser spellings: several
    parts, voices, velocity rows, lanes with ramps and dynamics, restruck
    keys, chords, empty and unknown words, far and negative start bars. */
juce::String randomScore (juce::Random& random)
{
    // Note cells mix note names, chords, "-" and "_", empty cells and spellings the parser may
    // reject or skip, so both writers see the same tolerated input.
    static const char* const noteCells[] = { "C4", "E4 G4", "-", "_", "", "C4 C4", "X9", "B#3", "Cb4", "C-1", "G9", "c4,e4", "Db5  F5", "A0", "F#2 F#2 F#2", "–", "rest" };
    static const char* const valueCells[] = { "0", "127", "64", "-", "_", "", "p", "ff", "300", "-5", "mf", "1" };
    static const char* const lengths[] = { "1/4", "1/8", "1/16", "1/32", "1/2", "1/1", "1/8T", "1/4T", "1/16T" };
    static const char* const signatures[] = { "4/4", "3/4", "6/8", "5/4", "7/16", "2/2", "12/8" };

    // Picks one entry uniformly; std::size on the array reference gives its element count, so
    // adding entries needs no other change.
    auto pick = [&random] (const auto& list)
    { return juce::String (list[random.nextInt ((int) std::size (list))]); };
    // Builds one bar line such as "| C4 | - |\n" with the given number of cells.
    auto row = [&] (const auto& list, int cells)
    {
        juce::String line = "|";
        for (int c = 0; c < cells; ++c)
            line << " " << pick (list) << " |";
        return line + "\n";
    };

    juce::String text;
    // Tempo is 0 one time in five and otherwise 30 to 229, so the default-tempo path is also
    // compared.
    text << "tempo: " << (random.nextInt (5) == 0 ? 0 : 30 + random.nextInt (200)) << "\n";
    if (random.nextBool())
        text << "time_signature: " << pick (signatures) << "\n";

    const auto numParts = 1 + random.nextInt (4);

    for (int p = 0; p < numParts; ++p)
    {
        // One part in six starts at bar -1 and the rest at 0 to 3; end_bar is start plus 1 to 4
        // bars, so it always lies after the start.
        const auto startBar = random.nextInt (6) == 0 ? -1 : random.nextInt (4);
        const auto bars = 1 + random.nextInt (4);
        // Some names get a suffix of bytes above 0x7F, so name lengths in bytes and in characters
        // differ.
        text << "instrument: Part " << p << (random.nextBool() ? " \xc3\xa9" : "") << "\ncell: " << pick (lengths)
             << "\nstart_bar: " << startBar << "\nend_bar: " << startBar + bars << "\n";

        const auto voices = 1 + random.nextInt (2);
        // One cell count per part serves every voice and velocity row of it; lanes below draw
        // their own 1 to 4 cells per bar.
        const auto cells = 1 + random.nextInt (9);

        for (int v = 1; v <= voices; ++v)
        {
            text << "voice: " << v << "\n";
            for (int b = 0; b < bars; ++b)
                text << row (noteCells, cells);

            if (random.nextBool())
            {
                // The velocity row label carries the voice number, so it belongs to the voice just
                // written.
                text << "velocity" << v << "\n";
                for (int b = 0; b < bars; ++b)
                    text << row (valueCells, cells);
            }
        }

        for (const auto* lane : { "expression", "modulation" })
        {
            if (random.nextBool())
            {
                text << lane << "\n";
                for (int b = 0; b < bars; ++b)
                    text << row (valueCells, 1 + random.nextInt (4));
            }
        }

        text << "\n";
    }

    return text;
}

// Counts note-ons over all tracks; JUCE's isNoteOn leaves out velocity-0 note-ons by default.
int noteOnsOf (const juce::MidiFile& file)
{
    int n = 0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            n += e->message.isNoteOn() ? 1 : 0;
    return n;
}
} // namespace

TEST (ScoreMidiBytes, WritesTheBytesOfJucesWriterOnRandomScores)
{
    // The seed comes from the system and is printed with every failure, so a failing round can be
    // replayed with a fixed seed.
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random random (seed);
    int compared = 0;

    for (int round = 0; round < 3000; ++round)
    {
        const auto text = randomScore (random);
        ParsedScore score;

        if (! ScoreParser::parseScore (text, score))
            continue;

        const auto reference = ScoreMidiWriter::buildMidiFile (score);
        juce::MemoryOutputStream expected;
        // The 1 asks JUCE for a format-1 file, which is what the bytes writer must match.
        ASSERT_TRUE (reference.writeTo (expected, 1));

        const auto written = ScoreMidiBytes::write (score);
        // Copies the stream's buffer into a vector so the assertion can compare and print both
        // sides as containers.
        const std::vector<uint8_t> expectedBytes (static_cast<const uint8_t*> (expected.getData()),
                                                  static_cast<const uint8_t*> (expected.getData()) + expected.getDataSize());
        ASSERT_EQ (written.bytes, expectedBytes) << "seed " << seed << ", round " << round << "\n"
                                                 << text;
        ASSERT_EQ (written.noteCount, noteOnsOf (reference)) << "seed " << seed << ", round " << round;
        ++compared;
    }

    // At least 2000 of the 3000 texts must parse, or the comparison above has tested too little.
    EXPECT_GT (compared, 2000) << "seed " << seed;
}

TEST (ScoreMidiBytes, RestruckKeysFarTicksAndLongNames)
{
    // A cell naming one key many times, a name longer than one length byte,
    // and a start far enough out for four-byte deltas.
    juce::String cell, name;
    for (int i = 0; i < 500; ++i)
        cell << "C4 ";
    for (int i = 0; i < 300; ++i)
        name << "x";

    ParsedScore score;
    // With the default 3840-tick bar, start_bar 60000 puts the first event at 230400000 ticks,
    // above 2^21 and below 2^28, so its delta takes four bytes.
    ASSERT_TRUE (ScoreParser::parseScore ("tempo: 90\ninstrument: " + name + "\ncell: 1/4\nstart_bar: 60000\nend_bar: 60001\nvoice: 1\n| " + cell
                                              + "| D4 |\nexpression\n| 0 |\n| 127 |\n",
                                          score));

    juce::MemoryOutputStream expected;
    ASSERT_TRUE (ScoreMidiWriter::buildMidiFile (score).writeTo (expected, 1));
    const auto written = ScoreMidiBytes::write (score);
    ASSERT_EQ (written.bytes.size(), expected.getDataSize());
    EXPECT_EQ (0, memcmp (written.bytes.data(), expected.getData(), expected.getDataSize()));
    // 500 restrikes of C4 plus the D4 make 501 note-ons.
    EXPECT_EQ (written.noteCount, 501);
}
