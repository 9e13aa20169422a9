/*
 * Keeps the document's tracks, clips and settings as plain values, with helpers to grow the
 * tracks, list clip pointers, copy timing and find the span of the clips. Equality covers every
 * field, session settings included.
 */
#include "core/document/Document.h"

namespace morvane
{
Document::Document()
{
    // Tracks 0 to 3 get registers 0 to 3 through defaultRegister.
    growTracks (4);
}

// The pointers point into clips, so they stay valid only while that vector is left unchanged.
std::vector<const Clip*> Document::clipPointers() const
{
    std::vector<const Clip*> out;
    out.reserve (clips.size());

    for (const auto& c : clips)
        out.push_back (&c);

    return out;
}

void Document::growTracks (int wanted)
{
    // Capped at maxTracks, so wanted 20 stops at 16; the fifth track added (index 4) gets register
    // 4 % 4 = 0.
    while (numTracks() < juce::jmin (wanted, (int) maxTracks))
    {
        TrackState t;
        t.voiceRegister = defaultRegister (numTracks());
        tracks.push_back (t);
    }
}

void Document::setTiming (const Timing& t) noexcept
{
    tempoBpm = t.tempoBpm;
    timeSigNumerator = t.timeSigNumerator;
    timeSigDenominator = t.timeSigDenominator;
}

bool Document::operator== (const Document& o) const noexcept
{
    return tracks == o.tracks && clips == o.clips && mode == o.mode && rootNote == o.rootNote && scaleMode == o.scaleMode
           && loopEnabled == o.loopEnabled && loopStartQ == o.loopStartQ && loopEndQ == o.loopEndQ
           && tempoBpm == o.tempoBpm && timeSigNumerator == o.timeSigNumerator
           && timeSigDenominator == o.timeSigDenominator && gridId == o.gridId && visibleBars == o.visibleBars
           && midiFolderPath == o.midiFolderPath;
}

bool Document::clipSpan (double& startQ, double& endQ) const noexcept
{
    if (clips.empty())
        return false;

    // Example: a clip at 4 lasting 8 quarters and one at 16 lasting 4 give the span [4, 20).
    double s = 1e18, e = -1e18;

    for (const auto& c : clips)
    {
        s = juce::jmin (s, (double) c.startQ);
        e = juce::jmax (e, (double) c.startQ + (double) c.lengthQ);
    }

    if (e <= s)
        return false;

    startQ = s;
    endQ = e;
    return true;
}
} // namespace morvane
