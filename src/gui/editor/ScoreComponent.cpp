#include "gui/editor/ScoreComponent.h"

#include <map>
#include <tuple>

namespace morvane
{
ScoreComponent::ScoreComponent (Clip value)
    : clip (std::move (value))
{
    setInterceptsMouseClicks (false, false);
}

std::vector<juce::Rectangle<int>> ScoreComponent::emptyClipBars (int w)
{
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

    if (clip.notes.empty() || w < 9 || h < 13)
        return rects;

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
        rects.emplace_back (x, y, width < 3 ? 2 : width, height < 3 ? 2 : height);
    }

    return rects;
}

void ScoreComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const juce::Colour sky (0xff00bfff);

    // Clips come in few sizes: the box and its stroked outline are built once
    // per size (stroking costs more than filling), not at every paint.
    struct Box
    {
        juce::Path fill, outline;
    };
    static std::map<std::tuple<int, int, float>, Box> boxes;

    if (boxes.size() > 256)
        boxes.clear();

    // As Graphics::strokePath does: curves as fine as the display's pixels.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto& box = boxes[{ getWidth(), getHeight(), scale }];

    if (box.fill.isEmpty())
    {
        box.fill.addRoundedRectangle (bounds, 3.0f);
        juce::PathStrokeType (1.5f).createStrokedPath (box.outline, box.fill, {}, scale);
    }

    g.setColour (sky.withAlpha ((juce::uint8) 0x59));
    g.fillPath (box.fill);
    g.setColour (sky);
    g.fillPath (box.outline);

    if (clip.notes.empty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));

        for (const auto& r : emptyClipBars (getWidth()))
            g.fillRect (r);

        return;
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));

    for (const auto& r : noteThumbnails (clip, getWidth(), getHeight()))
        g.fillRect (r);
}
} // namespace morvane
