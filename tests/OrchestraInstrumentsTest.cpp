/*
 * Tests instrument ranges, fitting a note into an instrument's range by octaves, instrument names
 * in both directions, and the name, colour and voice-slot count of each voice register. Instrument
 * numbers outside the table get the range 21 to 108 with centre 60 and the name "Custom"; unknown
 * registers get an empty name, grey and zero slots.
 */
#include "core/music/OrchestraInstruments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace Instrument = morvane::OrchestraInstrument;
namespace VoiceRegister = morvane::VoiceRegister;

TEST (OrchestraInstruments, FitToRangeCases)
{
    struct Case
    {
        int instrument, note, expected;
        const char* why;
    };

    // Each case gives the note, the instrument and the expected pitch. For example, 60 is above
    // the basses' 24 to 54, and 48 is the only C inside it.
    const Case cases[] = {
        { Instrument::basses, 60, 48, "above: down an octave" },
        { Instrument::basses, 20, 32, "below: up an octave" },
        { Instrument::basses, 54, 54, "top of the range stays" },
        { Instrument::basses, 24, 24, "bottom of the range stays" },
        { Instrument::timpani, 70, 46, "A# into 38-57" },
        { Instrument::timpani, 37, 49, "C# just below the range" },
        { Instrument::tubularBells, 59, 71, "B only fits at the top" },
        { Instrument::tubularBells, 48, 60, "C to the bottom of the range" },
        { Instrument::glockenspiel, 72, 84, "84 is nearer than 96" },
        { Instrument::basses, 43, 43, "within range untouched" },
        { 99, 10, 22, "unknown instrument uses 21-108" },
        { -1, 120, 108, "negative instrument uses 21-108" },
        { Instrument::basses, -1, 35, "negative note keeps its pitch class" },
        { Instrument::basses, INT_MIN, 28, "INT_MIN (pitch class 4) does not overflow" },
        { Instrument::basses, INT_MAX, 43, "INT_MAX (pitch class 7) does not overflow" },
    };

    // The why text is printed on failure to name the case.
    for (const auto& c : cases)
        EXPECT_EQ (morvane::fitToRange (c.note, c.instrument), c.expected) << c.why;
}

// Every instrument and MIDI note: the result keeps the pitch class and lies in
// the range (all table ranges span an octave, so the centre is never needed).
TEST (OrchestraInstruments, FitToRangeKeepsPitchClassInsideRange)
{
    // Checks every table instrument against every MIDI note from 0 to 127.
    for (int instrument = 0; instrument < Instrument::numInstruments; ++instrument)
    {
        const auto range = morvane::instrumentRange (instrument);

        for (int note = 0; note < 128; ++note)
        {
            const int r = morvane::fitToRange (note, instrument);
            ASSERT_GE (r, range.low) << instrument << " " << note;
            ASSERT_LE (r, range.high) << instrument << " " << note;
            ASSERT_EQ (r % 12, note % 12) << instrument << " " << note;

            // No other octave of the pitch class inside the range is nearer.
            for (int other = note % 12; other <= range.high; other += 12)
            {
                if (other < range.low)
                    continue;

                // Ties are allowed: the result only has to be no farther from the note than any
                // other octave inside the range.
                ASSERT_LE (std::abs (r - note), std::abs (other - note)) << instrument << " " << note;
            }
        }
    }
}

TEST (OrchestraInstruments, RangesAndNames)
{
    const auto basses = morvane::instrumentRange (Instrument::basses);
    EXPECT_EQ (basses.low, 24);
    EXPECT_EQ (basses.high, 54);
    EXPECT_EQ (basses.centre, 36);

    // Custom itself, the first id past it, a negative id and INT_MAX all take the fallback range
    // and name.
    for (int unknown : { (int) Instrument::custom, 33, -1, INT_MAX })
    {
        const auto r = morvane::instrumentRange (unknown);
        EXPECT_EQ (r.low, 21) << unknown;
        EXPECT_EQ (r.high, 108) << unknown;
        EXPECT_EQ (r.centre, 60) << unknown;
        EXPECT_EQ (morvane::instrumentName (unknown), "Custom") << unknown;
    }

    const auto names = morvane::instrumentNames();
    // 33 names: the table instruments followed by "Custom" last.
    ASSERT_EQ (names.size(), 33);
    EXPECT_EQ (names[0], "1st Violins");
    EXPECT_EQ (names[13], "Cb Clarinet");
    EXPECT_EQ (names[31], "Piano");
    EXPECT_EQ (names[32], "Custom");
}

TEST (OrchestraInstruments, InstrumentFromName)
{
    EXPECT_EQ (morvane::instrumentFromName ("Horn"), Instrument::horn);
    // The lookup is exact and case-sensitive: different case, a trailing space or an empty name
    // all give custom.
    EXPECT_EQ (morvane::instrumentFromName ("horn"), Instrument::custom);
    EXPECT_EQ (morvane::instrumentFromName ("Custom"), Instrument::custom);
    EXPECT_EQ (morvane::instrumentFromName ("Horn "), Instrument::custom);
    EXPECT_EQ (morvane::instrumentFromName (""), Instrument::custom);

    // Every instrument's name maps back to its own number.
    for (int i = 0; i < Instrument::numInstruments; ++i)
        EXPECT_EQ (morvane::instrumentFromName (morvane::instrumentName (i)), i);
}

TEST (OrchestraInstruments, Registers)
{
    struct Case
    {
        int voiceRegister;
        const char* name;
        juce::uint32 colour;
        int slots;
    };

    // Ids 4 and -1 lie outside the four registers and take the fallback values.
    const Case cases[] = {
        { VoiceRegister::soprano, "Soprano", 0xffe53935, 3 },
        { VoiceRegister::alto, "Alto", 0xffff9800, 2 },
        { VoiceRegister::tenore, "Tenore", 0xff4caf50, 2 },
        { VoiceRegister::basso, "Basso", 0xff2196f3, 1 },
        { 4, "", 0xff808080, 0 },
        { -1, "", 0xff808080, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (morvane::registerName (c.voiceRegister), c.name) << c.voiceRegister;
        EXPECT_EQ (morvane::registerColourArgb (c.voiceRegister), c.colour) << c.voiceRegister;
        EXPECT_EQ (morvane::registerVoiceSlotCount (c.voiceRegister), c.slots) << c.voiceRegister;
    }

    // The list holds only the four named registers, in order.
    EXPECT_EQ (morvane::registerNames().joinIntoString (","), "Soprano,Alto,Tenore,Basso");
}
