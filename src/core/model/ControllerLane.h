#pragma once

#include "core/model/NoteList.h"

namespace morvane
{
/** The lane shown at the bottom of the piano roll. */
enum class ControllerLane
{
    velocity = 0,
    cc1 = 1,
    cc11 = 2
};

/** How a controller curve is drawn between its points; never stored. */
enum class CurveMode
{
    linear = 0,
    steps = 1
};

/** The values a controller lane shows and the edits a press in it makes,
    on plain lists. */
namespace Lanes
{
    /** A press sets the point lying less than this from its tick... */
    constexpr int pointCatchTicks = 240;
    /** ...the Erase tool removes the nearest point lying less than this... */
    constexpr int eraseCatchTicks = 480;
    /** ...and a velocity press reaches the note starting less than this away. */
    constexpr int velocityCatchTicks = 960;

    /** Spacing of the curve samples the lane draws. */
    constexpr int sampleTicks = 120;

    /** Value of a curve at a tick. The points must be sorted by tick and
        there must be at least one. Before the first point and after the last
        the curve is flat. */
    int curveValueAt (const std::vector<ControllerPoint>& sortedPoints, int tick, CurveMode mode) noexcept;

    /** Gives value to the first point lying less than pointCatchTicks from
        tick; without one, inserts (tick, value) and sorts the list by tick. */
    void setPoint (std::vector<ControllerPoint>& points, int tick, int value);

    /** Removes the point nearest to tick (the earlier on a tie) when it lies
        less than eraseCatchTicks away. True when a point was removed. */
    bool erasePoint (std::vector<ControllerPoint>& points, int tick);

    /** The note whose start is nearest to tick (the earlier on a tie, any
        pitch) when it lies less than velocityCatchTicks away; else nullptr. */
    Note* noteForVelocity (const NoteList& notes, int tick) noexcept;
} // namespace Lanes
} // namespace morvane
