#pragma once

namespace morvane
{
/** The document's tempo and time signature: one of each for the whole
    arrangement. Files without them read as 120 BPM and 4/4. */
struct Timing
{
    static constexpr double defaultTempoBpm = 120.0;
    static constexpr double minTempoBpm = 1.0;
    static constexpr double maxTempoBpm = 999.0;

    double tempoBpm = defaultTempoBpm;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    /** A tempo in range and a time signature a MIDI file can hold (numerator
        1-255, denominator a power of two 1-128); anything else falls back to
        the default. */
    Timing sanitised() const noexcept;

    /** The file's tempo word: 60e6 / tempo, rounded. */
    int microsecondsPerQuarter() const noexcept;

    /** A file's tempo word as a tempo, rounded to 0.01 BPM so that a tempo
        written by microsecondsPerQuarter reads back as it was. */
    static double tempoFromMicroseconds (int microsecondsPerQuarter) noexcept;

    /** Length of a bar at 960 ticks per quarter (a bar of 7/8 is 3360). */
    int barTicks() const noexcept;

    bool operator== (const Timing& o) const noexcept
    {
        return tempoBpm == o.tempoBpm && timeSigNumerator == o.timeSigNumerator && timeSigDenominator == o.timeSigDenominator;
    }
    bool operator!= (const Timing& o) const noexcept { return ! operator== (o); }
};
} // namespace morvane
