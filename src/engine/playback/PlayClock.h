#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace morvane
{
/** Maps quarter positions to samples of the audio thread's running sample
    count: quarter anchorQ falls at sample anchorSample + anchorFrac, and
    samplesPerQuarter samples make a quarter from there on.

    Every event's sample is computed from the anchor, never from a block's
    start, so the result does not depend on how the samples are cut into
    blocks; and a loop restarts at the exact fractional sample of its end, so
    repetitions do not drift by the rounding of each one. */
struct PlayClock
{
    juce::int64 anchorSample = 0;
    double anchorFrac = 0.0; // 0 <= anchorFrac < 1
    double anchorQ = 0.0;
    double samplesPerQuarter = 22050.0;

    /** The sample whose span [s, s + 1) holds quarter q. */
    juce::int64 sampleOf (double q) const noexcept
    {
        return anchorSample + (juce::int64) std::floor (anchorFrac + (q - anchorQ) * samplesPerQuarter);
    }

    double positionAt (juce::int64 sample) const noexcept
    {
        return anchorQ + ((double) (sample - anchorSample) - anchorFrac) / samplesPerQuarter;
    }

    void anchor (double q, juce::int64 sample) noexcept
    {
        anchorQ = q;
        anchorSample = sample;
        anchorFrac = 0.0;
    }

    /** Quarter fromQ becomes quarter toQ, at the exact (fractional) sample
        where fromQ falls. */
    void jump (double fromQ, double toQ) noexcept
    {
        const auto x = anchorFrac + (fromQ - anchorQ) * samplesPerQuarter;
        const auto whole = std::floor (x);
        anchorSample += (juce::int64) whole;
        anchorFrac = x - whole;
        anchorQ = toQ;
    }

    /** A new tempo from the given sample on. */
    void setSamplesPerQuarter (double spq, juce::int64 fromSample) noexcept
    {
        if (spq == samplesPerQuarter)
            return;

        anchor (positionAt (fromSample), fromSample);
        samplesPerQuarter = spq;
    }
};
} // namespace morvane
