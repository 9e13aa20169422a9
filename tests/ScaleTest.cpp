/*
 * Tests Scale, which moves MIDI notes to the nearest tone of a scale given by a root pitch class
 * and a mode. A table of cases pins down the tie-breaking, in which the smaller pitch class wins,
 * and the clamping of results into 0 to 127, including extreme ints that must not overflow.
 * Exhaustive loops over every root, mode and note check that Free passes notes through unchanged
 * and that results stay in the scale and within a tritone. Further tests cover the order of pitch
 * classes, how out-of-range roots and modes are corrected, and the mode and root names.
 */
#include "core/music/Scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

using morvane::Scale;
namespace ScaleMode = morvane::ScaleMode;

namespace
{
struct QuantizeCase
{
    // The root is a pitch class from 0 (C) to 11 (B); "why" is printed when the case fails.
    int root, mode, note, expected;
    const char* why;
};

const QuantizeCase quantizeCases[] = {
    { 0, ScaleMode::major, 60, 60, "C Major: scale tone stays" },
    { 0, ScaleMode::major, 61, 60, "C Major: C# down to C" },
    { 0, ScaleMode::major, 63, 62, "C Major: D# tie between D and E, smaller pitch class wins" },
    { 0, ScaleMode::major, 66, 65, "C Major: F# tie, F wins" },
    { 0, ScaleMode::major, 70, 69, "C Major: A# tie, A wins" },
    { 0, ScaleMode::major, 0, 0, "C Major: lowest note is a scale tone" },
    { 0, ScaleMode::major, 127, 127, "C Major: highest note is a scale tone" },
    { 2, ScaleMode::major, 60, 61, "D Major: C tie between B and C#, pitch class 1 beats 11" },
    { 0, ScaleMode::minor, 64, 63, "C Minor: E tie between D# and F" },
    { 0, ScaleMode::minor, 124, 123, "C Minor: high E" },
    { 3, ScaleMode::harmonicMinor, 60, 59, "D# Harmonic Min: B found in the octave above, moved down" },
    { 0, ScaleMode::major, 128, 127, "moved above 127 is clamped" },
    { 0, ScaleMode::major, -5, 0, "negative notes end clamped at 0" },
    { 0, ScaleMode::free, -3, 0, "Free still clamps negative notes" },
    { 0, ScaleMode::major, INT_MAX - 6, 127, "near INT_MAX does not overflow" },
    { 0, ScaleMode::major, INT_MIN, 0, "INT_MIN does not overflow" },
};
} // namespace

TEST (Scale, QuantizeCases)
{
    for (const auto& c : quantizeCases)
    {
        Scale scale (c.root, c.mode);
        EXPECT_EQ (scale.quantize (c.note), c.expected) << c.why;
    }
}

TEST (Scale, FreeLetsEveryMidiNoteThrough)
{
    for (int root = 0; root < Scale::numRoots; ++root)
    {
        Scale scale (root, ScaleMode::free);

        for (int note = 0; note < 128; ++note)
            ASSERT_EQ (scale.quantize (note), note) << "root " << root;
    }
}

// Every root, mode and MIDI note: the result is a scale tone no more than a
// tritone away, unless the clamp at the keyboard's ends caught it.
TEST (Scale, QuantizeLandsNearbyInTheScale)
{
    for (int mode = 0; mode < Scale::numModes; ++mode)
    {
        for (int root = 0; root < Scale::numRoots; ++root)
        {
            Scale scale (root, mode);

            for (int note = 0; note < 128; ++note)
            {
                const int r = scale.quantize (note);
                ASSERT_GE (r, 0);
                ASSERT_LE (r, 127);

                // A result clamped at 0 or 127 may be farther from the note than any scale tone,
                // so only the range check applies to it.
                if (r == 0 || r == 127)
                    continue;

                // Six semitones is a tritone, the farthest any nearest scale tone can be in these
                // modes.
                ASSERT_LE (std::abs (r - note), 6) << "root " << root << " mode " << mode << " note " << note;

                bool inScale = false;

                for (int i = 0; i < scale.getNumPitchClasses(); ++i)
                    inScale = inScale || scale.getPitchClass (i) == r % 12;

                ASSERT_TRUE (inScale) << "root " << root << " mode " << mode << " note " << note;
            }
        }
    }
}

TEST (Scale, PitchClassesFollowTableOrder)
{
    Scale scale (2, ScaleMode::major);
    // The classes start at the root and wrap past B, so C# (1) comes last in D major.
    const int expected[] = { 2, 4, 6, 7, 9, 11, 1 };

    ASSERT_EQ (scale.getNumPitchClasses(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (scale.getPitchClass (i), expected[i]);

    // An index outside 0 to the class count minus 1 gives -1.
    EXPECT_EQ (scale.getPitchClass (7), -1);
    EXPECT_EQ (scale.getPitchClass (-1), -1);

    // Changing the scale rebuilds the classes: 12 of them in Free.
    scale.set (2, ScaleMode::free);
    EXPECT_EQ (scale.getNumPitchClasses(), 12);
}

TEST (Scale, DefaultsAndOutOfRangeValues)
{
    Scale fresh;
    EXPECT_EQ (fresh.getRoot(), 0);
    EXPECT_EQ (fresh.getMode(), ScaleMode::major);

    struct Case
    {
        int root, mode, expectedRoot, expectedMode;
    };
    // Worked cases: a root of 12 or -1 becomes 0, a mode of 10 or -1 becomes Major, and root 11
    // and mode 9 are the highest valid values, which are kept.
    const Case cases[] = {
        { 12, 3, 0, 3 },
        { -1, 10, 0, ScaleMode::major },
        { 5, -1, 5, ScaleMode::major },
        { 11, 9, 11, 9 },
    };

    for (const auto& c : cases)
    {
        Scale scale;
        scale.set (c.root, c.mode);
        EXPECT_EQ (scale.getRoot(), c.expectedRoot) << c.root << "/" << c.mode;
        EXPECT_EQ (scale.getMode(), c.expectedMode) << c.root << "/" << c.mode;
        // Even after a correction, quantize must still give a valid note.
        EXPECT_GE (scale.quantize (61), 0);
    }
}

TEST (Scale, Names)
{
    const auto modes = Scale::scaleNames();
    // There are 10 modes, with Free at index 0 and Melodic Min last; an index past the end gives
    // an empty name.
    ASSERT_EQ (modes.size(), 10);
    EXPECT_EQ (modes[0], "Free");
    EXPECT_EQ (modes[8], "Harmonic Min");
    EXPECT_EQ (modes[9], "Melodic Min");
    EXPECT_EQ (Scale::scaleName (6), "Mixolydian");
    EXPECT_EQ (Scale::scaleName (10), juce::String());

    const auto roots = Scale::rootNames();
    ASSERT_EQ (roots.size(), 12);
    EXPECT_EQ (roots.joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
    EXPECT_EQ (Scale::rootName (-1), juce::String());
}
