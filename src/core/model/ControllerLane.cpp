/*
 * Implements the controller-lane helpers on plain vectors: curveValueAt reads a curve for drawing,
 * controllerEvents turns a curve into the values playback and the MIDI files send, and the point
 * and velocity functions apply a press in the lane. Both readers interpolate through lineValue, so
 * the drawn curve matches what is sent. setPoint re-sorts after each insert to keep the tick order
 * that curveValueAt and erasePoint rely on.
 */
#include "core/model/ControllerLane.h"

#include <algorithm>
#include <cstdlib>

namespace morvane
{
namespace Lanes
{
namespace
{
    /** The Linear value between two points of different ticks. */
    int lineValue (const ControllerPoint& before, const ControllerPoint& after, int tick) noexcept
    {
        // Computed in float and truncated toward zero: from (0, 0) to (960, 127), tick 480 gives a
        // fraction of 0.5, and 63.5 becomes 63.
        const auto fraction = (float) ((long long) tick - before.tick) / (float) ((long long) after.tick - before.tick);
        return before.value + (int) (fraction * (float) ((long long) after.value - before.value));
    }

    long long floorDiv (long long a, long long b) noexcept
    {
        // Rounds toward minus infinity: floorDiv (-1, 60) gives 0 - 1 = -1, where plain division
        // gives 0.
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }
} // namespace

int curveValueAt (const std::vector<ControllerPoint>& points, int tick, CurveMode mode) noexcept
{
    if (points.empty())
        return 0;

    const auto byTick = [] (const ControllerPoint& p, int t) { return p.tick < t; };

    // after: the first point at or past tick; before: the last point at or before it.
    const auto after = std::lower_bound (points.begin(), points.end(), tick, byTick);
    const auto pastBefore = std::upper_bound (points.begin(), points.end(), tick,
                                              [] (int t, const ControllerPoint& p) { return t < p.tick; });

    // No point lies at or before tick, so lower_bound found the first point, and its value holds
    // flat back to the start.
    if (pastBefore == points.begin())
        return after->value;

    const auto& before = *(pastBefore - 1);

    if (after == points.end() || after->tick == before.tick || mode == CurveMode::steps)
        return before.value;

    return lineValue (before, *after, tick);
}

std::vector<ControllerPoint> controllerEvents (const std::vector<ControllerPoint>& points, CurveMode mode)
{
    auto sorted = points;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });

    if (mode == CurveMode::steps || sorted.size() < 2)
        return sorted;

    std::vector<ControllerPoint> out;
    out.reserve (sorted.size());

    for (size_t i = 0; i < sorted.size(); ++i)
    {
        const auto& before = sorted[i];
        out.push_back (before);

        if (i + 1 == sorted.size() || sorted[i + 1].tick == before.tick)
            continue;

        const auto& after = sorted[i + 1];
        const auto span = (long long) after.tick - before.tick;
        // A multiple of rampStepTicks that keeps a segment near maxRampSteps samples: a span of
        // 960 gives 0 + 60, so 60; a span of 300000 gives 73 + 60 = 133, rounded down to 120.
        const auto step = std::max ((long long) rampStepTicks, (span / maxRampSteps + rampStepTicks) / rampStepTicks * rampStepTicks);
        auto last = before.value;

        // Runs from the first multiple of step strictly after before.tick (tick 100 with step 60
        // gives 120) up to, but not including, after.tick, whose point the next pass pushes.
        for (auto s = (floorDiv (before.tick, step) + 1) * step; s < after.tick; s += step)
        {
            const auto v = lineValue (before, after, (int) s);

            if (v != last)
                out.push_back ({ (int) s, v });

            last = v;
        }
    }

    return out;
}

void setPoint (std::vector<ControllerPoint>& points, int tick, int value)
{
    for (auto& p : points)
    {
        // Takes the first point in list order within reach, not the nearest; a point exactly 240
        // ticks away is not caught.
        if (std::abs (p.tick - tick) < pointCatchTicks)
        {
            p.value = value;
            return;
        }
    }

    points.push_back ({ tick, value });
    std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
}

bool erasePoint (std::vector<ControllerPoint>& points, int tick)
{
    auto nearest = points.end();

    for (auto it = points.begin(); it != points.end(); ++it)
        if (nearest == points.end() || std::abs (it->tick - tick) < std::abs (nearest->tick - tick))
            nearest = it;

    if (nearest == points.end() || std::abs (nearest->tick - tick) >= eraseCatchTicks)
        return false;

    points.erase (nearest);
    return true;
}

// Returns a mutable Note* from a const list because the const covers the unique_ptrs, not the
// notes they own.
Note* noteForVelocity (const NoteList& notes, int tick) noexcept
{
    Note* nearest = nullptr;

    for (const auto& n : notes)
        if (nearest == nullptr || std::abs (n->startTick - tick) < std::abs (nearest->startTick - tick))
            nearest = n.get();

    return nearest != nullptr && std::abs (nearest->startTick - tick) < velocityCatchTicks ? nearest : nullptr;
}

std::vector<Note*> notesForVelocity (const NoteList& notes, int tick)
{
    std::vector<Note*> chord;

    if (const auto* nearest = noteForVelocity (notes, tick))
        for (const auto& n : notes)
            if (n->startTick == nearest->startTick)
                chord.push_back (n.get());

    return chord;
}

int setVelocities (const NoteList& notes, int tick, int value)
{
    const auto chord = notesForVelocity (notes, tick);

    for (auto* n : chord)
        n->velocity = std::clamp (value, minVelocity, 127);

    // Counts every chord note, including any whose velocity already was the clamped value.
    return (int) chord.size();
}
} // namespace Lanes
} // namespace morvane
