#pragma once

#include "core/model/Clip.h"
#include "core/model/PlaybackEvents.h"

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

    /** One note of a clip placed on the time line. Ticks are 64-bit so that
        absurd clip positions from a saved state cannot overflow. */
    struct PlacedNote
    {
        int track = 1; // the clip's track number
        int pitch = 60;
        int velocity = 100;
        long long onTick = 0;
        long long offTick = 0;
    };

    enum class TimeOrigin
    {
        arrangementStart,
        clipStart
    };

    /** Every note of the clips, clips in list order and notes in stored
        order: the one place where a clip's notes are turned into times, for
        the playback snapshot and the MIDI file writers alike. */
    std::vector<PlacedNote> placeNotes (const std::vector<const Clip*>& clips, TimeOrigin origin);

    /** One controller value of a clip's curves placed on the time line. */
    struct PlacedController
    {
        int track = 1;
        int controller = 1; // 1 or 11
        int value = 0;
        long long tick = 0;
    };

    /** What the clips' CC1 and CC11 curves send (Lanes::controllerEvents),
        clips in list order, for each clip CC1 then CC11: the playback
        snapshot and the MIDI file writers send the same values. */
    std::vector<PlacedController> placeControllers (const std::vector<const Clip*>& clips, TimeOrigin origin);

    /** Where a note drawn at tick may start in a clip clipTicks long: never
        at or after the clip's end (such a note would be invisible yet play),
        so a later tick goes back to the last grid line inside the clip, and
        never before 0. */
    int clampNoteStart (int tick, int clipTicks, int gridTicks) noexcept;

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
