/*
 * Checks VelocityLaneRaster::render against a per-pixel reference. The reference blends each bar's
 * fill and then its outline sides onto an opaque background in double precision, each weighted by
 * how much of the pixel it covers. The rendered image, stored unpremultiplied and offset by the
 * bounds origin, is blended onto the same background and must match within two levels out of 255.
 * A second test pins exact alpha values at a bar's edges.
 */
#include "gui/pianoroll/VelocityLaneRaster.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
struct Rgb
{
    double r, g, b;
};

/** Every bar's fill, then its outline, blended one over another in full
    precision onto an opaque background: what the raster must equal. */
Rgb reference (const std::vector<VelocityLaneRaster::Bar>& bars, juce::Colour outline, Rgb pixel, int x, int y, float scale)
{
    // Source-over blending of one colour at the given effective alpha, updating the pixel in
    // place.
    const auto over = [&pixel] (juce::Colour c, double alpha)
    {
        pixel = { alpha * c.getFloatRed() + (1 - alpha) * pixel.r, alpha * c.getFloatGreen() + (1 - alpha) * pixel.g, alpha * c.getFloatBlue() + (1 - alpha) * pixel.b };
    };

    for (const auto& bar : bars)
    {
        const auto area = bar.area * scale;
        over (bar.fill, bar.fill.getFloatAlpha() * VelocityLaneRaster::coverage (area, x, y));
        // The sides' coverages are summed and capped at 1, so overlapping sides add up to at most
        // full coverage.
        double edge = 0;
        for (const auto& side : VelocityLaneRaster::outlineSides (area, scale))
            edge += VelocityLaneRaster::coverage (side, x, y);
        over (outline, outline.getFloatAlpha() * juce::jmin (1.0, edge));
    }

    return pixel;
}

// The image is unpremultiplied, so each channel is blended over the background by the pixel's own
// alpha.
Rgb drawnOver (const juce::Image& image, juce::Point<int> at, Rgb background)
{
    const auto p = image.getPixelAt (at.x, at.y); // unpremultiplied
    const auto a = p.getFloatAlpha();
    return { a * p.getFloatRed() + (1 - a) * background.r, a * p.getFloatGreen() + (1 - a) * background.g, a * p.getFloatBlue() + (1 - a) * background.b };
}
} // namespace

// Bars are scaled by 1, 1.5 or 2. Many stand on a shared base line as in the lane, about a quarter
// have zero height, and some reach outside the bounds, so partial, empty and clipped pixels are
// all exercised.
TEST (VelocityLaneRaster, EqualsTheBarsBlendedOneOverAnotherWithinTwoLevels)
{
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random random (seed);

    for (int round = 0; round < 150; ++round)
    {
        const float scales[] = { 1.0f, 1.5f, 2.0f };
        const auto scale = scales[random.nextInt (3)];
        const auto base = 10.0f + random.nextFloat() * 80.0f;
        const auto outline = juce::Colours::white.withAlpha ((juce::uint8) random.nextInt (256));
        std::vector<VelocityLaneRaster::Bar> bars;

        for (int i = random.nextInt (120); --i >= 0;)
        {
            // Mostly standing on one base line, as in the lane; some anywhere.
            const auto height = random.nextInt (4) == 0 ? 0.0f : random.nextFloat() * 60.0f;
            const auto top = random.nextInt (5) == 0 ? random.nextFloat() * 70.0f : base - height;
            const juce::Rectangle<float> area (random.nextFloat() * 60.0f - 5.0f, top, 0.5f + random.nextFloat() * 20.0f, height);
            bars.push_back ({ area, juce::Colour (random.nextInt()).withAlpha (random.nextFloat()) });
        }

        // Bounds start off the origin, so lane pixel (x, y) is image pixel (x - bounds.x, y -
        // bounds.y).
        const juce::Rectangle<int> bounds (random.nextInt (10), random.nextInt (10), 30 + random.nextInt (150), 30 + random.nextInt (150));
        const auto image = VelocityLaneRaster::render (bars, outline, bounds, scale);
        const Rgb background{ random.nextDouble(), random.nextDouble(), random.nextDouble() };

        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        {
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const auto want = reference (bars, outline, background, x, y, scale);
                const auto got = drawnOver (image, { x - bounds.getX(), y - bounds.getY() }, background);
                const auto worst = juce::jmax (std::abs (want.r - got.r), std::abs (want.g - got.g), std::abs (want.b - got.b));
                ASSERT_LE (worst * 255.0, 2.0) << "seed " << seed << ", round " << round << ", pixel " << x << ", " << y;
            }
        }
    }
}

// The bar spans x 10.5 to 16.5, so pixels 10 and 16 are half covered. At pixel 10 the blended
// alpha is 1 - 0.5 × (1 - 0.149) ≈ 0.5745, which is 146.5 out of 255 and rounds to 147.
TEST (VelocityLaneRaster, CoversEdgePixelsInProportion)
{
    const auto outline = juce::Colours::white.withAlpha ((juce::uint8) 76);
    const std::vector<VelocityLaneRaster::Bar> bars{ { { 10.5f, 20.0f, 6.0f, 30.0f }, juce::Colours::red } };
    const auto image = VelocityLaneRaster::render (bars, outline, { 0, 0, 40, 60 });

    struct Case
    {
        int x, y;
        juce::uint8 alpha;
    };
    const Case cases[] = {
        { 9, 30, 0 },    // left of the bar
        { 10, 30, 147 }, // half of the fill under half of the left side: 1 - 0.5 (1 - 0.5 x 76 / 255)
        { 13, 30, 255 }, // inside
        { 13, 20, 255 }, // top side over the fill
        { 16, 30, 147 }, // the same on the right
        { 17, 30, 0 },   // right of the bar
        { 13, 50, 0 },   // below
    };

    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getAlpha(), c.alpha) << c.x << ", " << c.y;

    // Inside: red; the outline whitens the frame.
    EXPECT_EQ (image.getPixelAt (13, 30).getGreen(), 0);
    // Green 76 equals the outline's own alpha blended over pure red, so the top side covers that
    // pixel fully.
    EXPECT_EQ (image.getPixelAt (13, 20).getGreen(), 76);
    // With no bars the image stays fully transparent.
    EXPECT_TRUE (VelocityLaneRaster::render ({}, outline, { 0, 0, 5, 5 }).getPixelAt (2, 2).isTransparent());
}
