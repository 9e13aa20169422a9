/*
 * Converts between arrangement quarters and pixels in the track area. A quarter's unscrolled
 * offset is areaWidth × quarter / (visibleBars × 4), worked out in 64-bit integers or doubles. The
 * scrolled forms subtract scrollX and pass through toInt before narrowing to int. The inverse
 * forms add scrollX back and divide by areaWidth, and they return 0 while the width is 0.
 */
#include "gui/editor/ArrangementGeometry.h"

namespace morvane
{
namespace
{
    int toInt (juce::int64 v) noexcept
    {
        // Clamps to ±2^24 (16777216) before the cast, so a huge 64-bit offset becomes a large but
        // valid int instead of wrapping; e.g. 2^30 turns into 16777216.
        return (int) juce::jlimit ((juce::int64) - (1 << 24), (juce::int64) (1 << 24), v);
    }
} // namespace

juce::int64 ArrangementGeometry::offsetOf (juce::int64 quarter) const noexcept
{
    return (juce::int64) areaWidth * quarter / quartersInView();
}

double ArrangementGeometry::offsetOf (double quarter) const noexcept
{
    return areaWidth * quarter / (double) quartersInView();
}

int ArrangementGeometry::quarterToX (int quarter) const noexcept
{
    return toInt (offsetOf ((juce::int64) quarter) - scrollX);
}

int ArrangementGeometry::barToX (int bar) const noexcept
{
    // jmax keeps a zero bar count from dividing by zero; e.g. areaWidth 800, 32 bars, bar 4 gives
    // 100, minus scrollX.
    return toInt ((juce::int64) areaWidth * bar / juce::jmax (1, visibleBars) - scrollX);
}

int ArrangementGeometry::xToQuarter (int x) const noexcept
{
    // Example: areaWidth 800, 32 bars (128 quarters), scrollX 0, x 50 gives 50 × 128 / 800 = 8; a
    // zero-width area yields 0.
    return areaWidth > 0 ? (int) (((juce::int64) x + scrollX) * quartersInView() / areaWidth) : 0;
}

double ArrangementGeometry::xToQuarterExact (int x) const noexcept
{
    return areaWidth > 0 ? juce::jmax (((double) scrollX + x) * quartersInView() / areaWidth, 0.0) : 0.0;
}

int ArrangementGeometry::widthOf (juce::int64 startQ, juce::int64 lengthQ) const noexcept
{
    // Taken as the difference of two truncated offsets, so a clip's right edge lands on the next
    // clip's left edge.
    return toInt (offsetOf (startQ + lengthQ) - offsetOf (startQ));
}

juce::Rectangle<int> ArrangementGeometry::clipRect (const Clip& c, int numTracks) const noexcept
{
    const auto x = toInt (offsetOf ((juce::int64) c.startQ) - scrollX);
    const auto width = juce::jmax (1, widthOf (c.startQ, c.lengthQ));
    // Tracks count from 1: a track below 1 uses row 0, one past numTracks uses the last row, then
    // topRow shifts the row for vertical scrolling.
    const auto row = (c.track < 1 ? 0 : juce::jmin (c.track, numTracks) - 1) - topRow;
    return { x, row * rowHeight + clipInset, width, clipHeight };
}

int ArrangementGeometry::totalWidth() const noexcept
{
    return toInt (offsetOf ((juce::int64) arrangementQuarters));
}
} // namespace morvane
