/*
 * Turns a root and a mode into the pitch classes of a scale and snaps notes onto them. set clamps
 * its arguments and rebuild fills pitchClasses from the mode's interval table, so quantize only
 * walks a fixed array. The name functions read two static tables, and static_asserts keep their
 * lengths equal to the index ranges.
 */
#include "core/music/Scale.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace morvane
{
namespace
{
    const char* const modeNameTable[] = { "Free",   "Major",      "Minor",   "Dorian",       "Phrygian",
                                          "Lydian", "Mixolydian", "Locrian", "Harmonic Min", "Melodic Min" };

    const char* const rootNameTable[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    static_assert (std::size (modeNameTable) == Scale::numModes);
    static_assert (std::size (rootNameTable) == Scale::numRoots);
} // namespace

Scale::Scale() noexcept
{
    rebuild();
}

Scale::Scale (int newRoot, int newMode) noexcept
{
    set (newRoot, newMode);
}

void Scale::set (int newRoot, int newMode) noexcept
{
    root = (newRoot >= 0 && newRoot < numRoots) ? newRoot : defaultRoot;
    mode = (newMode >= 0 && newMode < numModes) ? newMode : defaultMode;
    rebuild();
}

void Scale::rebuild() noexcept
{
    const auto& table = intervalTables[(size_t) mode];

    numPitchClasses = table.count;

    // The pitch classes stay in table order and are not sorted: D Major gives 2 4 6 7 9 11 1.
    for (int i = 0; i < table.count; ++i)
        pitchClasses[(size_t) i] = (root + table.semitones[(size_t) i]) % 12;
}

int Scale::getPitchClass (int index) const noexcept
{
    return (index >= 0 && index < numPitchClasses) ? pitchClasses[(size_t) index] : -1;
}

int Scale::quantize (int note) const noexcept
{
    // The remainder keeps the sign of the note, so a negative note is never a
    // scale tone here: it always goes through the search and the clamp.
    const int remainder = note % 12;

    for (int i = 0; i < numPitchClasses; ++i)
        if (pitchClasses[(size_t) i] == remainder)
            return note;

    // The search itself uses the true pitch class so distances stay 0 ... 6.
    const int pc = (remainder + 12) % 12;
    int nearest = -1;
    int nearestDistance = 13;

    for (int i = 0; i < numPitchClasses; ++i)
    {
        const int d = pitchClasses[(size_t) i];
        const int direct = std::abs (pc - d);
        const int distance = std::min (direct, 12 - direct);

        // A tie keeps the smaller pitch class: C# (61) in C Major is 1 away from both C and D,
        // goes to C, and r starts at 0 + 60 = 60.
        if (distance < nearestDistance || (distance == nearestDistance && d < nearest))
        {
            nearest = d;
            nearestDistance = distance;
        }
    }

    // 64-bit so notes near the int limits cannot overflow before the clamp.
    auto r = (int64_t) nearest + (int64_t) (note / 12) * 12;

    // This moves r into the octave within 6 of the note. A note 60 whose nearest pitch class is 11
    // starts at 71 and drops to 59. In Free mode, note -1 gives pitch class 11 and r = 11, which
    // drops to -1 and is clamped to 0.
    if (r - note > 6)
        r -= 12;
    else if ((int64_t) note - r > 6)
        r += 12;

    return (int) std::clamp<int64_t> (r, 0, 127);
}

juce::String Scale::scaleName (int modeIndex)
{
    return (modeIndex >= 0 && modeIndex < numModes) ? juce::String (modeNameTable[modeIndex]) : juce::String();
}

juce::String Scale::rootName (int rootIndex)
{
    return (rootIndex >= 0 && rootIndex < numRoots) ? juce::String (rootNameTable[rootIndex]) : juce::String();
}

juce::StringArray Scale::scaleNames()
{
    return juce::StringArray (modeNameTable, numModes);
}

juce::StringArray Scale::rootNames()
{
    return juce::StringArray (rootNameTable, numRoots);
}
} // namespace morvane
