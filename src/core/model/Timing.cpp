/*
 * Keeps the document's tempo and time signature within what a MIDI file can store, and converts
 * between BPM, the file's microseconds-per-quarter word and bar length in ticks.
 */
#include "core/model/Timing.h"

#include "core/model/Clip.h"

#include <algorithm>
#include <cmath>

namespace morvane
{
namespace
{
    bool isPowerOfTwo (int v) noexcept { return v > 0 && (v & (v - 1)) == 0; }
} // namespace

Timing Timing::sanitised() const noexcept
{
    Timing t = *this;

    if (! std::isfinite (t.tempoBpm) || t.tempoBpm < minTempoBpm || t.tempoBpm > maxTempoBpm)
        t.tempoBpm = defaultTempoBpm;

    // If either part is invalid, both are reset, so 7/3 becomes 4/4.
    if (t.timeSigNumerator < 1 || t.timeSigNumerator > 255 || ! isPowerOfTwo (t.timeSigDenominator) || t.timeSigDenominator > 128)
    {
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
    }

    return t;
}

int Timing::microsecondsPerQuarter() const noexcept
{
    return (int) std::lround (60.0e6 / sanitised().tempoBpm);
}

double Timing::tempoFromMicroseconds (int microseconds) noexcept
{
    if (microseconds <= 0)
        return defaultTempoBpm;

    // 500000 gives 120.00; the 0.01 rounding absorbs the error of the rounded word.
    return std::round (60.0e6 / microseconds * 100.0) / 100.0;
}

int Timing::barTicks() const noexcept
{
    const auto t = sanitised();
    return std::max (1, t.timeSigNumerator * 4 * ticksPerQuarter / t.timeSigDenominator);
}
} // namespace morvane
