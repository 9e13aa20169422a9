#include "gui/editor/ClipLayer.h"

#include <map>
#include <tuple>

namespace morvane
{
ClipLayer::ClipLayer (const std::vector<std::unique_ptr<ScoreComponent>>& clipList,
                      const std::unique_ptr<ScoreComponent>& drawn)
    : clips (clipList), drawnClip (drawn)
{
    setInterceptsMouseClicks (false, false);
}

void ClipLayer::paint (juce::Graphics& g)
{
    // Only what is being repainted: a play head strip meets few clips.
    const auto area = g.getClipBounds();

    const auto paintIfShown = [&] (const ScoreComponent& c)
    {
        const auto b = c.getBounds();

        if (c.isVisible() && ! b.isEmpty() && b.intersects (area))
            paintClip (g, c.clip, b);
    };

    for (const auto& c : clips)
        paintIfShown (*c);

    if (drawnClip != nullptr)
        paintIfShown (*drawnClip);
}

void ClipLayer::paintClip (juce::Graphics& g, const Clip& clip, juce::Rectangle<int> bounds)
{
    // Drawn as a component of its own would be: its origin at the clip's
    // corner and nothing outside its bounds (the outline's stroke overhangs).
    const juce::Graphics::ScopedSaveState save (g);
    g.setOrigin (bounds.getPosition());
    g.reduceClipRegion (0, 0, bounds.getWidth(), bounds.getHeight());

    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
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
    auto& box = boxes[{ w, h, scale }];

    if (box.fill.isEmpty())
    {
        box.fill.addRoundedRectangle (juce::Rectangle<float> ((float) w, (float) h), 3.0f);
        juce::PathStrokeType (1.5f).createStrokedPath (box.outline, box.fill, {}, scale);
    }

    g.setColour (sky.withAlpha ((juce::uint8) 0x59));
    g.fillPath (box.fill);
    g.setColour (sky);
    g.fillPath (box.outline);

    if (clip.notes.empty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));

        for (const auto& r : ScoreComponent::emptyClipBars (w))
            g.fillRect (r);

        return;
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    ScoreComponent::forEachNoteThumbnail (clip, w, h, [&] (juce::Rectangle<int> r)
                                          { g.fillRect (r); });
}
} // namespace morvane
