#pragma once

#include "core/model/Clip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace morvane
{
/** A clip on the arrangement grid: carries its plain Clip value and its
    bounds in the clip layer, which draws every clip in one pass (see
    ClipLayer). It never takes mouse input; the editor handles every gesture. */
class ScoreComponent : public juce::Component
{
public:
    explicit ScoreComponent (Clip value = {});

    Clip clip;

    /** Where each note's thumbnail goes in a clip of w × h pixels; empty when
        the clip is too small to show notes. */
    static std::vector<juce::Rectangle<int>> noteThumbnails (const Clip& clip, int w, int h);

    /** Calls fn with each rectangle of noteThumbnails, without building the list. */
    template <typename Fn>
    static void forEachNoteThumbnail (const Clip& clip, int w, int h, Fn&& fn);

    /** The four placeholder bars of a clip without notes. */
    static std::vector<juce::Rectangle<int>> emptyClipBars (int w);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScoreComponent)
};

template <typename Fn>
void ScoreComponent::forEachNoteThumbnail (const Clip& clip, int w, int h, Fn&& fn)
{
    if (clip.notes.empty() || w < 9 || h < 13)
        return;

    int top = 0, bottom = 127;

    for (const auto& n : clip.notes)
    {
        top = juce::jmax (top, n.pitch);
        bottom = juce::jmin (bottom, n.pitch);
    }

    const auto range = juce::jmax (top - bottom + 1, 1);
    const auto fw = w - 8;
    const auto fh = h - 12;
    const auto total = clip.lengthQ * (double) ticksPerQuarter;

    for (const auto& n : clip.notes)
    {
        const auto x = (int) (n.startTick / total * fw) + 4;
        const auto y = (int) ((1.0 - (n.pitch - bottom) / (double) range) * fh) + 6;
        auto width = (int) (n.lengthTicks / total * fw);
        auto height = fh / range;
        fn (juce::Rectangle<int> (x, y, width < 3 ? 2 : width, height < 3 ? 2 : height));
    }
}
} // namespace morvane
