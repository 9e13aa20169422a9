#include "gui/editor/ClipLayer.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace morvane;

namespace
{
// What the layer replaces: each clip a component of its own, drawn by
// JUCE's walk over the children (origin at the clip, clipped to it).
struct ClipBox : juce::Component
{
    explicit ClipBox (const ScoreComponent& c)
        : value (c.clip)
    {
        setBounds (c.getBounds());
        setVisible (c.isVisible());
    }

    void paint (juce::Graphics& g) override { ClipLayer::paintClip (g, value, getLocalBounds()); }

    Clip value;
};

constexpr int width = 640, height = 360;

// The parent's area, repainted as a window would repaint `area` of it.
juce::Image render (juce::Component& layer, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff474747));
    g.reduceClipRegion (area);
    layer.paintEntireComponent (g, false);
    return image;
}

// The number of pixels that differ inside `area`.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return n;
}

Clip randomClip (std::mt19937& rng)
{
    Clip c;
    c.lengthQ = 1 + (int) (rng() % 8);

    // Some clips without notes (placeholder bars), some dense.
    const auto numNotes = rng() % 4 == 0 ? 0 : (int) (rng() % 40);

    for (int i = 0; i < numNotes; ++i)
    {
        Note n;
        n.pitch = 30 + (int) (rng() % 60);
        n.startTick = (int) (rng() % (unsigned) (c.lengthQ * ticksPerQuarter));
        n.lengthTicks = 1 + (int) (rng() % (unsigned) (c.lengthQ * ticksPerQuarter - n.startTick));
        c.notes.push_back (n);
    }

    return c;
}
} // namespace

// The layer draws the pixels the clip components drew, for any set of clips
// (overlapping, partly outside, tiny, hidden) and any repainted area: a
// partial repaint (a play head strip) draws every clip that meets it.
TEST (ClipLayer, SamePixelsAsOneComponentPerClipForAnyClipsAndRepaintArea)
{
    const auto seed = (unsigned) juce::Random::getSystemRandom().nextInt();
    std::mt19937 rng (seed);

    for (int run = 0; run < 60; ++run)
    {
        std::vector<std::unique_ptr<ScoreComponent>> clips;
        std::unique_ptr<ScoreComponent> drawn;
        ClipLayer layer (clips, drawn);
        layer.setBounds (0, 0, width, height);

        juce::Component reference;
        reference.setBounds (0, 0, width, height);
        std::vector<std::unique_ptr<ClipBox>> boxes;

        const auto numClips = 1 + (int) (rng() % 60);

        for (int i = 0; i <= numClips; ++i)
        {
            auto c = std::make_unique<ScoreComponent> (randomClip (rng));
            c->setBounds ((int) (rng() % (width + 80)) - 40, (int) (rng() % (height + 60)) - 30, (int) (rng() % 160), rng() % 5 == 0 ? (int) (rng() % 14) : 34);
            c->setVisible (rng() % 6 != 0);

            // The last one is the clip being drawn with the pencil.
            (i < numClips ? clips.emplace_back (std::move (c)) : drawn = std::move (c));
        }

        // The reference walks its children in the layer's order, drawn last.
        for (const auto& c : clips)
            boxes.push_back (std::make_unique<ClipBox> (*c));
        boxes.push_back (std::make_unique<ClipBox> (*drawn));

        for (auto& b : boxes)
            reference.addChildComponent (*b);

        const auto whole = juce::Rectangle<int> (width, height);
        const auto strip = juce::Rectangle<int> ((int) (rng() % width), 0, 1 + (int) (rng() % 40), height);

        for (const auto area : { whole, strip })
        {
            const auto diff = differingPixels (render (layer, area), render (reference, area), area);
            ASSERT_EQ (diff, 0) << "seed " << seed << " run " << run << " area " << area.toString();
        }
    }
}

// In the editor: the clips are not child components, and the layer shows a
// new clip, the clip being drawn, and the grid again where a clip left.
TEST (ClipLayer, EditorDrawsClipsWithoutChildComponents)
{
    test::EditorFixture f;
    auto& e = f.ed();
    const Clip first{ 1, 0, 4, {}, {}, {} };
    const auto spot = e.getLocalArea (&e.getClipLayer(), e.clipBounds (first)).getCentre();
    const auto pixel = [&] (juce::Point<int> p)
    { return e.createComponentSnapshot (e.getLocalBounds()).getPixelAt (p.x, p.y); };
    const auto grid = pixel (spot);

    e.addClip (first);
    e.addClip ({ 2, 8, 4, {}, {}, {} });
    EXPECT_EQ (e.getClipLayer().getNumChildComponents(), 0);
    const auto withClip = pixel (spot);
    EXPECT_NE (withClip, grid);

    // Moved away: its old place shows the grid again.
    auto moved = e.getClip (0).clip;
    moved.startQ = 20;
    e.model().setClip (0, moved, "Move clip");
    EXPECT_EQ (pixel (spot), grid);

    // The clip being drawn with the pencil shows while the button is down.
    f.useTool (MorvaneVSTEditor::drawButton);
    const auto start = e.getLocalArea (&e.getClipLayer(), e.clipBounds (first)).getPosition().translated (2, 10);
    f.press (start);
    f.drag (spot.translated (60, 0));
    EXPECT_NE (pixel (spot), grid);
    EXPECT_EQ (e.getClipLayer().getNumChildComponents(), 0);
    f.release (spot.translated (60, 0));
    EXPECT_EQ (e.getNumClips(), 3);
}
