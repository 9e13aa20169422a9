#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <vector>

namespace morvane
{
/** Rasterises the velocity lane's bars into one image. A dense clip stacks
    dozens of translucent bars on each pixel; filling them one over another
    costs far more than a frame. The bars are axis-aligned rectangles, so each
    pixel's colour is the stack composited front to back from the coverage of
    the bars over it, stopping once nothing behind can show through. */
class VelocityLaneRaster
{
public:
    struct Bar
    {
        juce::Rectangle<float> area;
        juce::Colour fill;
    };

    /** The frame of the given thickness just inside r, as four rectangles
        that do not overlap: top, bottom, left side, right side. */
    static std::array<juce::Rectangle<float>, 4> outlineSides (juce::Rectangle<float> r, float thickness = 1.0f)
    {
        const auto sides = r.withTrimmedTop (thickness).withTrimmedBottom (thickness);
        return { r.withHeight (thickness), r.withTop (r.getBottom() - thickness), sides.withWidth (thickness), sides.withLeft (r.getRight() - thickness) };
    }

    /** The pixels a bar and its outline touch. */
    static juce::Rectangle<int> pixelsOf (juce::Rectangle<float> r, float thickness = 1.0f)
    {
        // The frame's sides reach a thickness past a thinner bar's far edges.
        const auto x0 = juce::jmin (r.getX(), r.getRight() - thickness), x1 = juce::jmax (r.getRight(), r.getX() + thickness);
        const auto y0 = juce::jmin (r.getY(), r.getBottom() - thickness), y1 = juce::jmax (r.getBottom(), r.getY() + thickness);
        return juce::Rectangle<float> (x0, y0, x1 - x0, y1 - y0).getSmallestIntegerContainer();
    }

    /** How much of pixel (x, y) the rectangle covers, 0..1. */
    static float coverage (juce::Rectangle<float> r, int x, int y) noexcept
    {
        const auto fx = (float) x, fy = (float) y;
        const auto ox = juce::jmin (fx + 1.0f, r.getRight()) - juce::jmax (fx, r.getX());
        const auto oy = juce::jmin (fy + 1.0f, r.getBottom()) - juce::jmax (fy, r.getY());
        return ox > 0.0f && oy > 0.0f ? juce::jmin (1.0f, ox) * juce::jmin (1.0f, oy) : 0.0f;
    }

    /** The bars in drawing order, each filled and then outlined 1 unit, as a
        premultiplied ARGB image of the pixels in bounds, to be drawn over
        what lies beneath. With scale, the bars are given in units of
        1 / scale pixels (a high-resolution display), bounds in pixels. */
    static juce::Image render (const std::vector<Bar>& bars, juce::Colour outline, juce::Rectangle<int> bounds, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);

        if (bars.empty() || bounds.isEmpty())
            return image;

        const auto width = bounds.getWidth();
        const auto height = bounds.getHeight();

        struct Placed
        {
            juce::Rectangle<float> area;
            std::array<juce::Rectangle<float>, 4> sides;
            juce::Rectangle<int> pixels; // touched, relative to bounds
            float alpha, rgb[3];
        };

        std::vector<Placed> placed (bars.size());
        // The bars over each column, in drawing order (counts, then a flat list).
        std::vector<int> start ((size_t) width + 1, 0);

        for (size_t i = 0; i < bars.size(); ++i)
        {
            const auto& fill = bars[i].fill;
            const auto area = bars[i].area * scale;
            const auto px = pixelsOf (area, scale).getIntersection (bounds) - bounds.getPosition();
            placed[i] = { area, outlineSides (area, scale), px, fill.getFloatAlpha(), { fill.getFloatRed(), fill.getFloatGreen(), fill.getFloatBlue() } };

            for (int c = px.getX(); c < px.getRight(); ++c)
                ++start[(size_t) c + 1];
        }

        for (size_t c = 1; c < start.size(); ++c)
            start[c] += start[c - 1];

        std::vector<int> over ((size_t) start.back());
        auto next = start;

        for (size_t i = 0; i < bars.size(); ++i)
            for (int c = placed[i].pixels.getX(); c < placed[i].pixels.getRight(); ++c)
                over[(size_t) next[(size_t) c]++] = (int) i;

        const auto outlineAlpha = outline.getFloatAlpha();
        const float outlineRgb[] = { outline.getFloatRed(), outline.getFloatGreen(), outline.getFloatBlue() };

        // The bars over the current column, last drawn first: the rows they
        // touch, those whose pixels lie wholly inside the frame's sides (the
        // same two layers on each), and those layers.
        struct InColumn
        {
            int top, bottom, inner0, inner1;
            float outlineAlpha, fillAlpha;
            size_t bar;
        };
        std::vector<InColumn> column;

        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (int c = 0; c < width; ++c)
        {
            const auto x = bounds.getX() + c;
            const auto cx = [x] (juce::Rectangle<float> r)
            { return juce::jlimit (0.0f, 1.0f, juce::jmin ((float) x + 1.0f, r.getRight()) - juce::jmax ((float) x, r.getX())); };
            column.clear();

            for (auto k = start[(size_t) c + 1]; k-- > start[(size_t) c];)
            {
                const auto i = (size_t) over[(size_t) k];
                const auto& p = placed[i];
                const auto& sides = p.sides;
                column.push_back ({ p.pixels.getY(), p.pixels.getBottom(), (int) std::ceil (sides[2].getY()) - bounds.getY(), (int) std::floor (sides[2].getBottom()) - bounds.getY(), outlineAlpha * juce::jmin (1.0f, cx (sides[2]) + cx (sides[3])), p.alpha * cx (p.area), i });
            }

            int rows0 = height, rows1 = 0;
            for (const auto& in : column)
                rows0 = juce::jmin (rows0, in.top), rows1 = juce::jmax (rows1, in.bottom);

            for (int row = rows0; row < rows1; ++row)
            {
                const auto y = bounds.getY() + row;
                float through = 1.0f, r = 0.0f, gr = 0.0f, b = 0.0f;

                // Front to back, each bar's outline before its fill; stop when
                // what is left behind would not change a level.
                for (const auto& in : column)
                {
                    if (row < in.top || row >= in.bottom)
                        continue;

                    const auto& p = placed[in.bar];
                    float a1 = in.outlineAlpha, a2 = in.fillAlpha;

                    if (row < in.inner0 || row >= in.inner1)
                    {
                        float edge = 0.0f;
                        for (const auto& s : p.sides)
                            edge += coverage (s, x, y);

                        a1 = outlineAlpha * juce::jmin (1.0f, edge);
                        a2 = p.alpha * coverage (p.area, x, y);
                    }

                    r += through * a1 * outlineRgb[0];
                    gr += through * a1 * outlineRgb[1];
                    b += through * a1 * outlineRgb[2];
                    through *= 1.0f - a1;

                    r += through * a2 * p.rgb[0];
                    gr += through * a2 * p.rgb[1];
                    b += through * a2 * p.rgb[2];
                    through *= 1.0f - a2;

                    if (through < 0.5f / 255.0f)
                        break;
                }

                if (through >= 1.0f)
                    continue;

                const auto level = [] (float v)
                { return (juce::uint8) juce::jlimit (0, 255, (int) (v * 255.0f + 0.5f)); };
                const auto alpha = level (1.0f - through);
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (c, row))
                    ->setARGB (alpha, juce::jmin (alpha, level (r)), juce::jmin (alpha, level (gr)), juce::jmin (alpha, level (b)));
            }
        }

        return image;
    }
};
} // namespace morvane
