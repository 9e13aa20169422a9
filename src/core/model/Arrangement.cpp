/*
 * Helpers on plain clip values: grid choices and snapping, overlap tests, placing notes and
 * controller values on a tick time line, and the quarter-note playback snapshot built from those.
 * placeNotes and placeControllers are the shared step that buildSnapshot uses. Ticks stay 64-bit
 * throughout, so clip positions anywhere in the int range do not overflow.
 */
#include "core/model/Arrangement.h"

#include "core/model/ControllerLane.h"

#include <algorithm>
#include <limits>

namespace morvane
{
namespace Arrangement
{
int gridTicksForId (int itemId) noexcept
{
    // Id 1 (1/4) is 960 ticks, halved down to id 4; ids 5 to 7 are two thirds of ids 1 to 3, the
    // triplets; the default equals id 3.
    switch (itemId)
    {
        case 1: return 960;
        case 2: return 480;
        case 3: return 240;
        case 4: return 120;
        case 5: return 640;
        case 6: return 320;
        case 7: return 160;
        default: return 240;
    }
}

const char* gridName (int itemId) noexcept
{
    static const char* const names[] = { "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T" };
    // An id out of range gives an empty name, never a null pointer.
    return itemId >= 1 && itemId <= numGridChoices ? names[itemId - 1] : "";
}

int snapToGrid (int ticks, int gridTicks) noexcept
{
    if (gridTicks <= 0)
        return ticks;

    // In 64 bits so that ticks near the int limits cannot overflow.
    const auto s = (long long) ticks + gridTicks / 2;
    // Adding half a grid and dropping the remainder rounds to the nearest line; e.g. ticks 130,
    // grid 240: s = 250, minus 10 gives 240.
    return (int) (s - s % gridTicks);
}

bool clipOverlaps (const std::vector<const Clip*>& clips, int track, int startQ, int lengthQ, const Clip* ignore) noexcept
{
    for (const auto* c : clips)
    {
        if (c == ignore || c->track != track)
            continue;

        // 64-bit ends: restored clips may sit anywhere in the int range.
        if (c->startQ < (long long) startQ + lengthQ && startQ < (long long) c->startQ + c->lengthQ)
            return true;
    }

    return false;
}

std::vector<PlacedNote> placeNotes (const std::vector<const Clip*>& clips, TimeOrigin origin)
{
    std::vector<PlacedNote> placed;
    // Counting first lets a single reserve hold every note.
    size_t count = 0;

    for (const auto* clip : clips)
        count += clip->notes.size();

    placed.reserve (count);

    for (const auto* clip : clips)
    {
        // With clipStart, every clip's times begin at 0.
        const auto base = origin == TimeOrigin::arrangementStart ? (long long) clip->startQ * ticksPerQuarter : 0LL;

        for (const auto& n : clip->notes)
        {
            const auto on = base + n.startTick;
            placed.push_back ({ clip->track, n.pitch, n.velocity, on, on + n.lengthTicks });
        }
    }

    return placed;
}

std::vector<PlacedController> placeControllers (const std::vector<const Clip*>& clips, TimeOrigin origin)
{
    std::vector<PlacedController> placed;

    for (const auto* clip : clips)
    {
        const auto base = origin == TimeOrigin::arrangementStart ? (long long) clip->startQ * ticksPerQuarter : 0LL;

        for (const auto controller : { 1, 11 })
            for (const auto& p : Lanes::controllerEvents (controller == 1 ? clip->cc1Points : clip->cc11Points, clip->curveMode))
                placed.push_back ({ clip->track, controller, p.value, base + p.tick });
    }

    return placed;
}

int clampNoteStart (int tick, int clipTicks, int gridTicks) noexcept
{
    if (tick >= clipTicks)
    {
        const auto grid = std::max (1, gridTicks);
        // e.g. clip 3840 ticks, grid 240, tick 4000: 3839 / 240 * 240 = 3600, the last grid line
        // inside the clip; a clip of 0 or fewer ticks gives 0.
        tick = clipTicks <= 0 ? 0 : (clipTicks - 1) / grid * grid;
    }

    return std::max (0, tick);
}

namespace
{
    // A restored state may hold any track number; the lowest one stays out of
    // range instead of overflowing.
    int trackIndexOf (int track) noexcept
    {
        return track == std::numeric_limits<int>::min() ? track : track - 1;
    }
} // namespace

Snapshot buildSnapshot (const std::vector<const Clip*>& clips)
{
    Snapshot s;
    constexpr auto tpq = (double) ticksPerQuarter;

    for (const auto& n : placeNotes (clips, TimeOrigin::arrangementStart))
        s.notes.push_back ({ trackIndexOf (n.track), n.track, n.pitch, n.velocity, (double) n.onTick / tpq, (double) n.offTick / tpq, true });

    for (const auto& c : placeControllers (clips, TimeOrigin::arrangementStart))
        s.controllers.push_back ({ trackIndexOf (c.track), c.track, c.controller, c.value, (double) c.tick / tpq });

    // Notes and controllers are sorted separately; stable_sort keeps equal times in placement
    // order, clips in list order and then stored order.
    std::stable_sort (s.notes.begin(), s.notes.end(), [] (const auto& a, const auto& b) { return a.startQ < b.startQ; });
    std::stable_sort (s.controllers.begin(), s.controllers.end(), [] (const auto& a, const auto& b) { return a.timeQ < b.timeQ; });
    return s;
}
} // namespace Arrangement
} // namespace morvane
