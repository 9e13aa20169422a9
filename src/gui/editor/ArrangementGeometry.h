#pragma once

#include "core/model/Clip.h"

#include <juce_graphics/juce_graphics.h>

namespace morvane
{
/** The one mapping between the arrangement's quarters and pixels, for the
    grid, its gestures, the drop highlight and the ruler. x is relative to
    the left edge of the track area; positions scroll with scrollX. Integer
    conversions truncate, in 64 bits so that any stored clip maps safely. */
struct ArrangementGeometry
{
    static constexpr int rowHeight = 50;
    static constexpr int clipInset = 6;
    static constexpr int clipHeight = 38;

    int areaWidth = 0;
    int visibleBars = 32;
    int scrollX = 0;
    /** First track row shown at the top of the area (vertical scrolling). */
    int topRow = 0;

    int quartersInView() const noexcept { return visibleBars * 4; }

    /** The unscrolled pixel offset of a quarter (or of a fraction of one). */
    juce::int64 offsetOf (juce::int64 quarter) const noexcept;
    double offsetOf (double quarter) const noexcept;

    /** x of a quarter's start, scrolled. */
    int quarterToX (int quarter) const noexcept;
    /** x of a bar line, scrolled. */
    int barToX (int bar) const noexcept;
    /** The quarter under x (truncating), scrolled. */
    int xToQuarter (int x) const noexcept;
    /** The same as a fraction of a quarter, never below 0. */
    double xToQuarterExact (int x) const noexcept;

    /** Width in pixels of the quarters [startQ, startQ + lengthQ). */
    int widthOf (juce::int64 startQ, juce::int64 lengthQ) const noexcept;

    /** Where a clip is drawn inside the track area: its row (a track past
        the last one uses the last row), scrolled, limited to what JUCE's
        component coordinates can hold. */
    juce::Rectangle<int> clipRect (const Clip& clip, int numTracks) const noexcept;

    /** The row (0-based track index) under a y inside the track area. */
    int rowAt (int y) const noexcept { return (y < 0 ? -1 : y / rowHeight) + topRow; }

    /** The content width: all quarters of the arrangement. */
    int totalWidth() const noexcept;
    /** The largest scrollX that still fills the view; 0 when all fits. */
    int maxScrollX() const noexcept { return juce::jmax (0, totalWidth() - areaWidth); }
};
} // namespace morvane
