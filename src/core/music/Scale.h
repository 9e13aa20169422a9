#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace morvane
{
/** Scale mode indices, as stored in the saved state. */
namespace ScaleMode
{
    enum
    {
        free,
        major,
        minor,
        dorian,
        phrygian,
        lydian,
        mixolydian,
        locrian,
        harmonicMinor,
        melodicMinor,
        numModes
    };
}

/** A root note and a scale mode, with the pitch classes they give, used to
    snap notes into the scale.

    quantize() runs on the audio thread, so the pitch classes live in a fixed
    array and nothing here allocates after construction. */
class Scale
{
public:
    static constexpr int numModes = ScaleMode::numModes;
    static constexpr int numRoots = 12;
    static constexpr int defaultRoot = 0;
    static constexpr int defaultMode = ScaleMode::major;

    /** Semitones above the root of one mode, in ascending order. */
    struct Intervals
    {
        int count;
        std::array<int, 12> semitones;
    };

    static constexpr std::array<Intervals, numModes> intervalTables {{
        { 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } }, // Free
        { 7, { 0, 2, 4, 5, 7, 9, 11 } },                  // Major
        { 7, { 0, 2, 3, 5, 7, 8, 10 } },                  // Minor
        { 7, { 0, 2, 3, 5, 7, 9, 10 } },                  // Dorian
        { 7, { 0, 1, 3, 5, 7, 8, 10 } },                  // Phrygian
        { 7, { 0, 2, 4, 6, 7, 9, 11 } },                  // Lydian
        { 7, { 0, 2, 4, 5, 7, 9, 10 } },                  // Mixolydian
        { 7, { 0, 1, 3, 5, 6, 8, 10 } },                  // Locrian
        { 7, { 0, 2, 3, 5, 7, 8, 11 } },                  // Harmonic minor
        { 7, { 0, 2, 3, 5, 7, 9, 11 } },                  // Melodic minor (ascending)
    }};

    /** C Major. */
    Scale() noexcept;

    /** Same as set (root, mode). */
    Scale (int root, int mode) noexcept;

    /** Stores root and mode and rebuilds the pitch classes. A root outside
        0-11 becomes C and a mode outside 0-9 becomes Major, so the tables are
        never indexed out of range. */
    void set (int root, int mode) noexcept;

    int getRoot() const noexcept { return root; }
    int getMode() const noexcept { return mode; }

    /** Recomputes (root + interval) mod 12 for each interval of the mode. */
    void rebuild() noexcept;

    int getNumPitchClasses() const noexcept { return numPitchClasses; }

    /** The i-th pitch class in table order, or -1 outside 0 ... count - 1. */
    int getPitchClass (int index) const noexcept;

    /** The note snapped to the nearest pitch class of the scale; ties go to
        the smaller pitch class. Notes already in the scale come back as they
        are, anything moved is clamped to 0 ... 127. */
    int quantize (int note) const noexcept;

    /** Names of a mode or a root; an empty string for an index outside the
        tables. */
    static juce::String scaleName (int modeIndex);
    static juce::String rootName (int rootIndex);

    /** All names in index order, for the header's combo boxes. */
    static juce::StringArray scaleNames();
    static juce::StringArray rootNames();

private:
    int root = defaultRoot;
    int mode = defaultMode;
    std::array<int, 12> pitchClasses {};
    int numPitchClasses = 0;
};
} // namespace morvane
