#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <vector>

namespace morvane
{
/** Which velocity bars later bars paint over. The bars stand on one base
    line and are drawn in order with an opacity of at least 0.6; under six
    later, taller bars less than 0.4^6 of a bar shows through (under one of
    255 levels), so it need not be drawn: a dense clip stacks dozens of bars
    on each pixel, and filling them all costs far more than the frame. */
class VelocityBarCover
{
public:
    static constexpr int coveringBars = 6;

    /** For bars 0..count-1 (area (i) gives each one's rectangle, bottoms on
        one line), whether it is hidden; columns are whole pixels from
        firstColumn, numColumns of them (bars outside are always drawn). */
    template <typename AreaOf>
    static std::vector<bool> hiddenBars (size_t count, AreaOf&& area, int firstColumn, int numColumns)
    {
        std::vector<bool> hidden (count, false);
        // The heights of the tallest later bars that cover each column whole, tallest first.
        std::vector<std::array<float, coveringBars>> tallest ((size_t) juce::jmax (0, numColumns));

        for (auto i = count; i-- > 0;)
        {
            const auto r = area (i);
            const auto first = (int) std::floor (r.getX()) - firstColumn;
            const auto last = (int) std::ceil (r.getRight()) - firstColumn; // columns it touches: first..last-1
            bool covered = first >= 0 && last <= numColumns && first < last;

            // Taller by a pixel at least, so that its own top row is covered whole too.
            for (int c = first; covered && c < last; ++c)
                covered = tallest[(size_t) c][coveringBars - 1] >= r.getHeight() + 1.0f;

            hidden[i] = covered;

            if (covered)
                continue;

            const auto whole0 = juce::jmax (0, (int) std::ceil (r.getX()) - firstColumn);
            const auto whole1 = juce::jmin (numColumns, (int) std::floor (r.getRight()) - firstColumn);

            for (int c = whole0; c < whole1; ++c)
            {
                auto& t = tallest[(size_t) c];
                auto h = r.getHeight();

                for (auto& slot : t)
                    if (h > slot)
                        std::swap (h, slot);
            }
        }

        return hidden;
    }
};
} // namespace morvane
