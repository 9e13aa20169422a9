/*
 * Clip components hold a Clip and never take mouse input. The static helpers compute placeholder
 * bars or note thumbnails for a clip of a given size.
 */
#include "gui/editor/ScoreComponent.h"

namespace morvane
{
ScoreComponent::ScoreComponent (Clip value)
    : clip (std::move (value))
{
    setInterceptsMouseClicks (false, false);
}

std::vector<juce::Rectangle<int>> ScoreComponent::emptyClipBars (int w)
{
    // A third of the width less 12 px, at least 6: w 60 gives 16 px bars.
    auto barWidth = juce::jmax (w - 12, 0) / 3;

    if (barWidth <= 6)
        barWidth = 6;

    std::vector<juce::Rectangle<int>> bars;

    for (int y : { 4, 12, 20, 28 })
        bars.emplace_back (6, y, barWidth, 4);

    return bars;
}

std::vector<juce::Rectangle<int>> ScoreComponent::noteThumbnails (const Clip& clip, int w, int h)
{
    std::vector<juce::Rectangle<int>> rects;
    forEachNoteThumbnail (clip, w, h, [&] (juce::Rectangle<int> r)
                          { rects.push_back (r); });
    return rects;
}
} // namespace morvane
