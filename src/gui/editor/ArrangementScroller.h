#pragma once

#include "gui/editor/ArrangementGeometry.h"

namespace morvane
{
/** The arrangement's horizontal scroll arithmetic: keeping the scroll in
    range, zooming around the quarter under the pointer, following the play
    head, and turning wheel deltas into whole steps. */
struct ArrangementScroller
{
    /** scrollX limited to 0 ... the last position that still fills the view. */
    static int clampScroll (const ArrangementGeometry& geo) noexcept;

    /** The scrollX that keeps the point of the arrangement under x (relative
        to the area) under x after the zoom changed from `before` to `after`. */
    static int scrollForZoomAt (const ArrangementGeometry& before, const ArrangementGeometry& after, int x) noexcept;

    /** The scrollX that shows quarter q: unchanged while q is in view, else
        the page that starts a little before q. */
    static int scrollToShow (const ArrangementGeometry& geo, double q) noexcept;

    /** Whole wheel notches in a wheel delta, keeping the remainder in
        `carry` so that smooth wheels add up to notches too. */
    static int wheelNotches (float delta, float& carry) noexcept;
};
} // namespace morvane
