#include "gui/editor/ArrangementScroller.h"

#include <cmath>

namespace morvane
{
namespace
{
    // The wheel delta JUCE reports for one notch of a classic wheel.
#if JUCE_WINDOWS
    constexpr float notchDelta = 120.0f / 256.0f;
#else
    constexpr float notchDelta = 50.0f / 256.0f;
#endif
} // namespace

int ArrangementScroller::clampScroll (const ArrangementGeometry& geo) noexcept
{
    return juce::jlimit (0, geo.maxScrollX(), geo.scrollX);
}

int ArrangementScroller::scrollForZoomAt (const ArrangementGeometry& before, const ArrangementGeometry& after, int x) noexcept
{
    const auto q = before.areaWidth > 0 ? ((double) before.scrollX + x) * before.quartersInView() / before.areaWidth : 0.0;
    auto moved = after;
    moved.scrollX = (int) std::lround (after.offsetOf (q) - x);
    return clampScroll (moved);
}

int ArrangementScroller::scrollToShow (const ArrangementGeometry& geo, double q) noexcept
{
    const auto x = geo.offsetOf (q) - geo.scrollX;

    if (x >= 0.0 && x < geo.areaWidth - 20)
        return clampScroll (geo);

    // A new page, with the play head a tenth of the way in.
    auto moved = geo;
    moved.scrollX = (int) (geo.offsetOf (q) - geo.areaWidth / 10);
    return clampScroll (moved);
}

int ArrangementScroller::wheelNotches (float delta, float& carry) noexcept
{
    carry += delta / notchDelta;
    const auto whole = (int) carry; // towards zero, the rest waits
    carry -= (float) whole;
    return whole;
}
} // namespace morvane
