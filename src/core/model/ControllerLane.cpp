#include "core/model/ControllerLane.h"

#include <algorithm>
#include <cstdlib>

namespace morvane
{
namespace Lanes
{
int curveValueAt (const std::vector<ControllerPoint>& points, int tick, CurveMode mode) noexcept
{
    if (points.empty())
        return 0;

    const auto byTick = [] (const ControllerPoint& p, int t) { return p.tick < t; };

    // after: the first point at or past tick; before: the last point at or before it.
    const auto after = std::lower_bound (points.begin(), points.end(), tick, byTick);
    const auto pastBefore = std::upper_bound (points.begin(), points.end(), tick,
                                              [] (int t, const ControllerPoint& p) { return t < p.tick; });

    if (pastBefore == points.begin())
        return after->value;

    const auto& before = *(pastBefore - 1);

    if (after == points.end() || after->tick == before.tick || mode == CurveMode::steps)
        return before.value;

    const auto fraction = (float) (tick - before.tick) / (float) (after->tick - before.tick);
    return before.value + (int) (fraction * (float) (after->value - before.value));
}

void setPoint (std::vector<ControllerPoint>& points, int tick, int value)
{
    for (auto& p : points)
    {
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

Note* noteForVelocity (const NoteList& notes, int tick) noexcept
{
    Note* nearest = nullptr;

    for (const auto& n : notes)
        if (nearest == nullptr || std::abs (n->startTick - tick) < std::abs (nearest->startTick - tick))
            nearest = n.get();

    return nearest != nullptr && std::abs (nearest->startTick - tick) < velocityCatchTicks ? nearest : nullptr;
}
} // namespace Lanes
} // namespace morvane
