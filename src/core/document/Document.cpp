#include "core/document/Document.h"

namespace morvane
{
Document::Document()
{
    tracks.resize (4);

    for (int i = 0; i < 4; ++i)
        tracks[(size_t) i].voiceRegister = defaultRegister (i);
}

std::vector<const Clip*> Document::clipPointers() const
{
    std::vector<const Clip*> out;
    out.reserve (clips.size());

    for (const auto& c : clips)
        out.push_back (&c);

    return out;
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
