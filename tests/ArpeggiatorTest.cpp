/*
 * Unit tests for morvane::Arpeggiator. They set up patterns through setMode, setModeDirect,
 * setCustomPattern, setPatternLength and the step setters, or load them through fromXml, then read
 * the results back through patternText, the step getters, getNote, advanceStep and toXml. The
 * small helpers turn step octaves and XML into strings so each case compares one line of text.
 * Some tests run table-driven cases and one runs randomised rounds; each builds a fresh
 * Arpeggiator, so no state is shared between them.
 */
#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <set>
#include <vector>

using morvane::Arpeggiator;
namespace Mode = morvane::ArpeggiatorMode;

namespace
{
// Reads the octaves of steps 0 to count-1 and joins them with single spaces, giving for example "0
// 2 0 -1".
juce::String octavesText (const Arpeggiator& arp, int count)
{
    juce::StringArray octaves;

    for (int i = 0; i < count; ++i)
        octaves.add (juce::String (arp.getStepOctave (i)));

    return octaves.joinIntoString (" ");
}

// Writes the element without the XML header on one line, so the whole element can be compared as a
// single string.
juce::String xmlText (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

// Parses literal XML text to hand to fromXml; the caller owns the returned element.
std::unique_ptr<juce::XmlElement> parseXml (const char* text)
{
    return juce::parseXML (juce::String (text));
}
} // namespace

TEST (Arpeggiator, FreshDefaults)
{
    Arpeggiator arp;
    EXPECT_EQ (arp.getMode(), Mode::off);
    EXPECT_EQ (arp.getRealtimeMode(), Mode::off);
    EXPECT_EQ (arp.getPatternLength(), 8);
    EXPECT_EQ (arp.getFixedVoice(), 1);
    EXPECT_EQ (arp.getStepIndex(), 0);
    EXPECT_EQ (arp.patternText(), "1 2 3 4 1 2 3 4");
    // The step array has 32 slots while the pattern plays only 8. Step 31 holding voice 4 shows
    // the 1 2 3 4 cycle fills every slot, not just the pattern.
    ASSERT_EQ (arp.getSettings().steps.size(), 32u);
    EXPECT_EQ (arp.getStepVoice (31), 4);
    // The expected text is 31 copies of "0 " followed by a final "0", which makes 32 zeros.
    EXPECT_EQ (octavesText (arp, 32), juce::String ("0 ").repeatedString ("0 ", 31) + "0");
}

TEST (Arpeggiator, ModePatterns)
{
    struct Case
    {
        int mode, length;
        const char* voices;
    };

    // upDown and downUp bounce without repeating the end voices, so their cycle is 6 steps long.
    // With length 13, upDown therefore ends on 1 after two full bounces.
    const Case cases[] = {
        { Mode::up, 8, "1 2 3 4 1 2 3 4" },
        { Mode::down, 8, "4 3 2 1 4 3 2 1" },
        { Mode::upDown, 8, "1 2 3 4 3 2 1 2" },
        { Mode::downUp, 8, "4 3 2 1 2 3 4 3" },
        { Mode::down, 5, "4 3 2 1 4" },
        { Mode::upDown, 13, "1 2 3 4 3 2 1 2 3 4 3 2 1" },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        // Filling 20 steps with voice 9 makes any step a mode does not rewrite stay visibly 9.
        arp.setCustomPattern ("9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9");
        arp.setPatternLength (c.length);
        arp.setMode (c.mode);
        EXPECT_EQ (arp.patternText(), juce::String (c.voices)) << "mode " << c.mode;
        EXPECT_EQ (arp.getPatternLength(), c.length);

        // Steps past the pattern are not rewritten.
        EXPECT_EQ (arp.getStepVoice (c.length), 9) << "mode " << c.mode;
    }
}

TEST (Arpeggiator, OffAndCustomLeaveVoicesAlone)
{
    for (int mode : { Mode::off, Mode::custom })
    {
        Arpeggiator arp;
        arp.setCustomPattern ("2 2 2");
        // The mode is first set directly to a different value, so setMode(mode) is a real change
        // rather than a repeat.
        arp.setModeDirect (mode == Mode::off ? Mode::up : Mode::off);
        arp.setMode (mode);
        // regenerate is also expected to leave the voices alone in off and custom.
        arp.regenerate (3);
        EXPECT_EQ (arp.patternText(), "2 2 2") << "mode " << mode;
        EXPECT_EQ (arp.getMode(), mode);
    }
}

TEST (Arpeggiator, RandomVoicesStayInOneToFour)
{
    Arpeggiator arp;
    arp.setPatternLength (32);
    arp.setMode (Mode::random);

    for (int i = 0; i < 32; ++i)
    {
        // Random voices are only checked for range here, not for their values, so the test does
        // not depend on the random generator.
        EXPECT_GE (arp.getStepVoice (i), 1);
        EXPECT_LE (arp.getStepVoice (i), 4);
    }

    // Setting the same mode again does not roll new voices.
    const auto before = arp.patternText();
    arp.setMode (Mode::random);
    EXPECT_EQ (arp.patternText(), before);
}

TEST (Arpeggiator, RegenerateKeepsOctaves)
{
    Arpeggiator arp;
    // Octaves are set before the mode change to show that regenerating rewrites voices only.
    arp.setStepOctave (1, 2);
    arp.setStepOctave (3, -1);
    arp.setMode (Mode::down);
    EXPECT_EQ (arp.patternText(), "4 3 2 1 4 3 2 1");
    EXPECT_EQ (octavesText (arp, 8), "0 2 0 -1 0 0 0 0");
}

TEST (Arpeggiator, PatternLength)
{
    struct Case
    {
        int mode, length, expectedLength;
        const char* voices;
    };

    const Case cases[] = {
        { Mode::off, 0, 1, "3" },
        { Mode::off, -7, 1, "3" },
        { Mode::off, 50, 32, "3 1 2 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4" },
        { Mode::down, 12, 12, "4 3 2 1 4 3 2 1 4 3 2 1" },
        { Mode::custom, 5, 5, "3 1 2 4 1" }, // custom voices kept, later steps as they were
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        arp.setCustomPattern ("3 1 2");
        // setModeDirect switches the mode without regenerating, so the custom voices "3 1 2"
        // survive until setPatternLength runs.
        arp.setModeDirect (c.mode);
        arp.setPatternLength (c.length);
        EXPECT_EQ (arp.getPatternLength(), c.expectedLength) << c.length;
        EXPECT_EQ (arp.patternText(), juce::String (c.voices)) << c.length;
    }

    Arpeggiator arp;
    // regenerate clamps its length to 1..32 just as setPatternLength does.
    arp.regenerate (0);
    EXPECT_EQ (arp.getPatternLength(), 1);
    arp.regenerate (1000);
    EXPECT_EQ (arp.getPatternLength(), 32);
}

TEST (Arpeggiator, CustomPatternText)
{
    juce::String fortyNumbers;

    for (int i = 1; i <= 40; ++i)
        fortyNumbers << i << " ";

    struct Case
    {
        juce::String text;
        const char* voices;
    };

    const Case cases[] = {
        { "3, 1;2  4", "3 1 2 4" },
        { "0 -2 5", "1 1 5" },
        { ",,;7x  ; +2,", "7 2" },
        { fortyNumbers, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32" },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        arp.setStepOctave (0, -2);
        arp.setCustomPattern (c.text);
        EXPECT_EQ (arp.patternText(), juce::String (c.voices)) << c.text;
        EXPECT_EQ (arp.getMode(), Mode::custom) << c.text;
        EXPECT_EQ (arp.getStepOctave (0), -2) << "octaves survive: " << c.text;
    }
}

TEST (Arpeggiator, CustomPatternWithoutTokensChangesNothing)
{
    // Text with no numbers leaves both the mode and the voices as they were.
    for (const char* text : { "", " ", " ,; ;," })
    {
        Arpeggiator arp;
        arp.setMode (Mode::down);
        arp.setCustomPattern (text);
        EXPECT_EQ (arp.getMode(), Mode::down) << "'" << text << "'";
        EXPECT_EQ (arp.patternText(), "4 3 2 1 4 3 2 1") << "'" << text << "'";
    }
}

TEST (Arpeggiator, StepAccessorsAndSetters)
{
    Arpeggiator arp;

    // Reads outside 0..31 return the neutral step, voice 1 at octave 0, instead of failing.
    EXPECT_EQ (arp.getStepVoice (-1), 1);
    EXPECT_EQ (arp.getStepVoice (32), 1);
    EXPECT_EQ (arp.getStepOctave (32), 0);
    EXPECT_EQ (arp.getStep (100).voice, 1);
    EXPECT_EQ (arp.getStep (100).octave, 0);
    EXPECT_EQ (arp.getStep (2).voice, 3);

    arp.setStepOctave (0, 5);
    arp.setStepOctave (1, -9);
    arp.setStepOctave (2, -1);
    arp.setStepOctave (32, 1);
    arp.setStepOctave (-1, 1);
    // Octaves are clamped to -2..2 (5 becomes 2, -9 becomes -2). Writes at index 32 or -1 are
    // dropped.
    EXPECT_EQ (octavesText (arp, 4), "2 -2 -1 0");
    EXPECT_EQ (arp.getStepOctave (32), 0);

    arp.setMode (Mode::up);
    // After setModeDirect the mode is custom, but the voices stay those generated by up.
    arp.setModeDirect (Mode::custom);
    EXPECT_EQ (arp.getMode(), Mode::custom);
    EXPECT_EQ (arp.patternText(), "1 2 3 4 1 2 3 4");

    // Fixed voices below 1, down to INT_MIN, are stored as 1.
    for (auto [given, kept] : { std::pair { 3, 3 }, { 0, 1 }, { -5, 1 }, { INT_MIN, 1 } })
    {
        arp.setFixedVoice (given);
        EXPECT_EQ (arp.getFixedVoice(), kept) << given;
    }
}

TEST (Arpeggiator, GetNote)
{
    struct Case
    {
        int mode;
        const char* voices;
        int octave; // for every step
        int fixedVoice;
        std::vector<int> held;
        int step;
        int expected;
        const char* why;
    };

    // The held note is picked by (voice-1) mod held-count and then shifted by 12 per octave. Voice
    // 4 of {48,52,55} maps to index 0: 48+12=60. Voice 2 at octave -2 gives 52-24=28. Step 5 in a
    // 3-step pattern is step 2, voice 3, giving 55.
    const Case cases[] = {
        { Mode::custom, "4", 1, 1, { 48, 52, 55 }, 0, 60, "voice 4 wraps to the lowest, plus an octave" },
        { Mode::custom, "2", -2, 1, { 48, 52, 55 }, 0, 28, "voice 2 two octaves down" },
        { Mode::custom, "1 2 3", 0, 1, { 48, 52, 55 }, 5, 55, "step wraps by the pattern length" },
        { Mode::custom, "1 2 3", 0, 1, { 48, 52, 55 }, 4, 52, "step 4 of 3 is step 1" },
        { Mode::custom, "2", -2, 1, { 10 }, 0, -14, "octave shift may go below 0" },
        { Mode::off, "3", 2, 2, { 60, 64 }, 0, 64, "Off uses fixedVoice, ignores steps" },
        { Mode::off, "3", 2, 2, { 60 }, 3, 60, "Off: fixedVoice wraps" },
        { Mode::off, "3", 0, 5, { 60, 64 }, 0, 60, "Off: fixedVoice 5 of 2 is the lowest" },
        { Mode::custom, "1", 0, 1, {}, 0, -1, "nothing held" },
        { Mode::off, "1", 0, 1, {}, 0, -1, "nothing held in Off" },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        arp.setCustomPattern (c.voices);

        // Every step in the pattern gets the same octave, so the case table needs only one octave
        // value.
        for (int i = 0; i < arp.getPatternLength(); ++i)
            arp.setStepOctave (i, c.octave);

        arp.setModeDirect (c.mode);
        arp.setFixedVoice (c.fixedVoice);
        EXPECT_EQ (arp.getNote (c.step, c.held), c.expected) << c.why;
    }

    Arpeggiator arp;
    // The pointer-and-count overload also returns -1 when there are no held notes.
    EXPECT_EQ (arp.getNote (0, nullptr, 3), -1);
}

TEST (Arpeggiator, AudioSideSeesEachChange)
{
    Arpeggiator arp;
    const std::vector<int> held { 48, 52, 55, 59 };

    arp.setMode (Mode::down);
    EXPECT_EQ (arp.getRealtimeMode(), Mode::down);
    // The down pattern starts on voice 4, the top held note, 59.
    EXPECT_EQ (arp.getNote (0, held), 59);

    arp.setCustomPattern ("2");
    EXPECT_EQ (arp.getRealtimeMode(), Mode::custom);
    EXPECT_EQ (arp.getNote (0, held), 52);

    arp.setStepOctave (0, 1);
    // Voice 2 is 52, and one octave up gives 64.
    EXPECT_EQ (arp.getNote (0, held), 64);

    arp.setModeDirect (Mode::off);
    arp.setFixedVoice (3);
    // Off plays fixed voice 3, 55, and ignores the octave of +1 set on step 0.
    EXPECT_EQ (arp.getNote (0, held), 55);
}

TEST (Arpeggiator, AdvanceStepWrapsAtPatternLength)
{
    Arpeggiator arp;
    arp.setMode (Mode::up);

    std::vector<int> seen;

    for (int i = 0; i < 9; ++i)
    {
        arp.advanceStep();
        seen.push_back (arp.getStepIndex());
    }

    // advanceStep moves first, so the first reading is 1, and after step 7 it wraps to 0.
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 0, 1 }));

    struct Case
    {
        int start, length, expected;
    };

    // The expectations equal the start index reduced into the pattern, taken non-negative, plus
    // one with a wrap. -3 mod 8 is 5, so the result is 6. INT_MAX is 7 mod 8, so it wraps to 0.
    // INT_MIN is 1 mod 3, so it becomes 2.
    const Case cases[] = {
        { 7, 4, 0 }, // pattern shortened under the index
        { 100, 8, 5 },
        { -3, 8, 6 }, // a negative index still lands inside the pattern
        { INT_MAX, 8, 0 },
        { INT_MIN, 3, 2 },
    };

    for (const auto& c : cases)
    {
        // The length is set before the index, so the index can lie beyond the pattern, as in the
        // 7-in-4 case.
        arp.setPatternLength (c.length);
        arp.setStepIndex (c.start);
        arp.advanceStep();
        EXPECT_EQ (arp.getStepIndex(), c.expected) << c.start << " in " << c.length;
    }
}

TEST (Arpeggiator, FreshToXmlText)
{
    Arpeggiator arp;
    // Only the first patternLength voices and octaves are written, not all 32 slots.
    EXPECT_EQ (xmlText (*arp.toXml()),
               "<Arpeggiator mode=\"0\" patternLength=\"8\" fixedVoice=\"1\" voices=\"1 2 3 4 1 2 3 4\" "
               "octaves=\"0 0 0 0 0 0 0 0\"/>");
}

TEST (Arpeggiator, XmlRoundTrip)
{
    Arpeggiator original;
    original.setPatternLength (6);
    original.setMode (Mode::downUp);
    original.setStepOctave (0, -2);
    original.setStepOctave (5, 1);
    original.setFixedVoice (3);

    const auto xml = original.toXml();
    EXPECT_EQ (xml->getStringAttribute ("octaves"), "-2 0 0 0 0 1");

    Arpeggiator restored;
    // The step index is not part of the XML, so the restored object keeps its own index of 5.
    restored.setStepIndex (5);
    restored.fromXml (xml.get());

    EXPECT_EQ (restored.getMode(), Mode::downUp);
    EXPECT_EQ (restored.getPatternLength(), 6);
    EXPECT_EQ (restored.getFixedVoice(), 3);
    EXPECT_EQ (restored.patternText(), "4 3 2 1 2 3");
    EXPECT_EQ (octavesText (restored, 6), "-2 0 0 0 0 1");
    EXPECT_EQ (restored.getStepIndex(), 5);
    // fromXml also updates the mode read by the audio side.
    EXPECT_EQ (restored.getRealtimeMode(), Mode::downUp);
    EXPECT_EQ (xmlText (*restored.toXml()), xmlText (*xml));
}

TEST (Arpeggiator, FromXmlPartialVoicesKeepOtherSteps)
{
    Arpeggiator arp;
    arp.setMode (Mode::down);
    arp.setStepOctave (0, 2);
    arp.setStepOctave (2, -1);

    // Missing attributes fall back to mode 0 and length 8. The two listed voices overwrite only
    // steps 0 and 1, and later steps keep the down pattern.
    arp.fromXml (parseXml ("<Arpeggiator voices=\"2 3\"/>").get());

    EXPECT_EQ (arp.getMode(), Mode::off);
    EXPECT_EQ (arp.getPatternLength(), 8);
    EXPECT_EQ (arp.patternText(), "2 3 2 1 4 3 2 1");
    // Step 0 loses its octave of 2, while step 2, beyond the two listed voices, keeps -1.
    EXPECT_EQ (octavesText (arp, 3), "0 0 -1");
}

TEST (Arpeggiator, FromXmlMendsStoredValues)
{
    struct Case
    {
        const char* xml;
        int mode, patternLength, fixedVoice;
        const char* voices;
        const char* octaves;
    };

    // The stored values are clamped: fixedVoice to at least 1, patternLength to 1..32 (with "abc"
    // reading as 1), voices to at least 1 and octaves to -2..2. Voices beyond the length are
    // dropped. A double space yields an empty token, which reads as voice 1. A stored mode does
    // not regenerate the stored voices.
    const Case cases[] = {
        { "<Arpeggiator fixedVoice=\"0\"/>", 0, 8, 1, "1 2 3 4 1 2 3 4", "0 0 0 0 0 0 0 0" },
        { "<Arpeggiator fixedVoice=\"-5\"/>", 0, 8, 1, "1 2 3 4 1 2 3 4", "0 0 0 0 0 0 0 0" },
        { "<Arpeggiator fixedVoice=\"4\" mode=\"2\"/>", 2, 8, 4, "1 2 3 4 1 2 3 4", "0 0 0 0 0 0 0 0" },
        { "<Arpeggiator patternLength=\"1000\"/>", 0, 32, 1, nullptr, nullptr },
        { "<Arpeggiator patternLength=\"-4\"/>", 0, 1, 1, "1", "0" },
        { "<Arpeggiator patternLength=\"abc\"/>", 0, 1, 1, "1", "0" },
        { "<Arpeggiator patternLength=\"3\" voices=\"0 -1 7\" octaves=\"5 -9 1\"/>", 0, 3, 1, "1 1 7", "2 -2 1" },
        { "<Arpeggiator patternLength=\"2\" voices=\"3 3 3\"/>", 0, 2, 1, "3 3", "0 0" },
        { "<Arpeggiator patternLength=\"3\" voices=\"2  4\" octaves=\"1\"/>", 0, 3, 1, "2 1 4", "1 0 0" },
        { "<Arpeggiator mode=\"1\" patternLength=\"3\" voices=\"4 4 4\"/>", 1, 3, 1, "4 4 4", "0 0 0" },
    };

    for (const auto& c : cases)
    {
        Arpeggiator arp;
        arp.fromXml (parseXml (c.xml).get());
        EXPECT_EQ (arp.getMode(), c.mode) << c.xml;
        EXPECT_EQ (arp.getPatternLength(), c.patternLength) << c.xml;
        EXPECT_EQ (arp.getFixedVoice(), c.fixedVoice) << c.xml;

        // The case with a null voices string checks only the clamped length, not the 32-step
        // texts.
        if (c.voices != nullptr)
        {
            EXPECT_EQ (arp.patternText(), juce::String (c.voices)) << c.xml;
            EXPECT_EQ (octavesText (arp, arp.getPatternLength()), juce::String (c.octaves)) << c.xml;
        }
    }
}

TEST (Arpeggiator, FromXmlIgnoresMissingOrForeignElement)
{
    Arpeggiator arp;
    arp.setMode (Mode::down);

    // A null element and an element with a different tag name both leave every setting unchanged.
    arp.fromXml (nullptr);
    arp.fromXml (parseXml ("<Arpeggiators mode=\"1\" patternLength=\"3\"/>").get());

    EXPECT_EQ (arp.getMode(), Mode::down);
    EXPECT_EQ (arp.patternText(), "4 3 2 1 4 3 2 1");
}

// Whatever a saved state or the setters store, getNote only ever returns one
// of the held notes shifted by at most two octaves, and advanceStep keeps the
// index inside the pattern.
TEST (Arpeggiator, ArbitraryStoredValuesNeverLeaveHeldNotes)
{
    // A fixed seed makes every round reproducible from the round number printed on failure.
    juce::Random rng (20240611);
    // The extreme values sit on the edges of the voice range, the 32-step limit and the int range.
    const int extremes[] = { INT_MIN, INT_MIN + 1, -1000, -2, -1, 0, 1, 2, 3, 31, 32, 33, 1000, INT_MAX - 1, INT_MAX };

    auto anyInt = [&]
    {
        // Half the draws are extremes. The rest come from -50 to 49, since the Range overload
        // excludes its end.
        return rng.nextBool() ? extremes[rng.nextInt ((int) std::size (extremes))] : rng.nextInt ({ -50, 50 });
    };

    for (int round = 0; round < 300; ++round)
    {
        Arpeggiator arp;

        juce::StringArray voices, octaves;

        // Up to 39 tokens are drawn, so some lists exceed the 32 slots and some are empty.
        for (int i = 0, n = rng.nextInt (40); i < n; ++i)
        {
            voices.add (juce::String (anyInt()));
            octaves.add (juce::String (anyInt()));
        }

        juce::XmlElement e ("Arpeggiator");
        // Mode values from -3 to 9 include ones outside the named modes.
        e.setAttribute ("mode", rng.nextInt ({ -3, 10 }));
        e.setAttribute ("patternLength", anyInt());
        e.setAttribute ("fixedVoice", anyInt());
        e.setAttribute ("voices", voices.joinIntoString (" "));
        // Joining with double spaces produces empty octave tokens.
        e.setAttribute ("octaves", octaves.joinIntoString (rng.nextBool() ? " " : "  "));
        arp.fromXml (&e);

        if (rng.nextBool())
            arp.setCustomPattern (voices.joinIntoString (","));

        if (rng.nextBool())
            arp.setPatternLength (anyInt());

        if (rng.nextBool())
            arp.setStepOctave (rng.nextInt (32), anyInt());

        if (rng.nextBool())
            arp.setFixedVoice (anyInt());

        arp.setStepIndex (anyInt());

        std::set<int> pitches;

        // The held notes are distinct pitches from 24 to 103, at least one of them. Each further
        // pitch is added with probability 2/3.
        while (pitches.empty() || rng.nextInt (3) != 0)
            pitches.insert (24 + rng.nextInt (80));

        const std::vector<int> held (pitches.begin(), pitches.end());

        for (int k = 0; k < 20; ++k)
        {
            // Even calls use the current index and odd calls use an arbitrary step number, so
            // wrapping of any int is exercised.
            const int note = arp.getNote (k % 2 == 0 ? arp.getStepIndex() : anyInt(), held);

            bool found = false;

            for (int h : held)
                for (int o = -2; o <= 2; ++o)
                    found = found || note == h + 12 * o;

            ASSERT_TRUE (found) << "round " << round << " note " << note;

            arp.advanceStep();
            ASSERT_GE (arp.getStepIndex(), 0);
            ASSERT_LT (arp.getStepIndex(), arp.getPatternLength());
        }
    }
}
