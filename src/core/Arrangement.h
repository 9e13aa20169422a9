#pragma once

#include "core/Clip.h"
#include "core/PlaybackEvents.h"

#include <vector>

namespace morvane
{
/** Rules of the arrangement that work on plain clip values. */
namespace Arrangement
{
    /** Grid length in ticks for a "Q:" box item id; any other id is 1/16. */
    int gridTicksForId (int itemId) noexcept;

    /** The grid box's item texts, ids 1 to 7 in order. */
    const char* gridName (int itemId) noexcept;
    constexpr int numGridChoices = 7;

    /** Rounds ticks to the nearest grid line (halfway goes up). */
    int snapToGrid (int ticks, int gridTicks) noexcept;

    /** True when a clip other than ignore on the same track intersects the
        half-open range [startQ, startQ + lengthQ). */
    bool clipOverlaps (const std::vector<const Clip*>& clips, int track, int startQ, int lengthQ, const Clip* ignore) noexcept;

    struct Snapshot
    {
        std::vector<PlaybackNote> notes;
        std::vector<PlaybackController> controllers;
    };

    /** The timed events of the clips, in quarter notes, sorted by time (equal
        times keep clip order). */
    Snapshot buildSnapshot (const std::vector<const Clip*>& clips);
} // namespace Arrangement
} // namespace morvane
