#pragma once

#include "core/model/NoteList.h"

#include <vector>

namespace morvane
{
/** Copying, pasting and nudging notes and controller points inside one
    clip, on the piano roll's working lists. Times are ticks from the clip's
    start; nothing is placed at or after the clip's end, where it would play
    unseen. */
namespace PianoRollClipboard
{
    /** Notes and both curves' points, times from the copied span's start. */
    struct Contents
    {
        std::vector<Note> notes;
        std::vector<ControllerPoint> cc1Points, cc11Points;

        bool empty() const noexcept { return notes.empty() && cc1Points.empty() && cc11Points.empty(); }
    };

    /** The notes, and the points of both curves lying within the notes'
        span [first start, last end). */
    Contents copy (const std::vector<const Note*>& notes, const std::vector<ControllerPoint>& cc1, const std::vector<ControllerPoint>& cc11);

    /** Ticks from the copied span's start to its last note's end. */
    int lengthTicks (const Contents& c) noexcept;

    /** Adds the contents from tick on: notes starting at or after clipTicks
        are left out and the others shortened to end with the clip; a point at
        a tick that already has one replaces it. The added notes, in order. */
    std::vector<Note*> paste (const Contents& c, int tick, int clipTicks, NoteList& notes, std::vector<ControllerPoint>& cc1, std::vector<ControllerPoint>& cc11);

    /** Moves the notes by ticks and semitones, refused as a whole (false,
        nothing moved) when one would start before the clip or at or after
        its end, or leave the pitches lowPitch..highPitch. A note keeps its
        length; one reaching past the clip's end is shortened to it. */
    bool nudge (const std::vector<Note*>& notes, int ticks, int semitones, int clipTicks, int lowPitch, int highPitch);

    /** The clipboard all piano rolls share, so notes go from clip to clip. */
    Contents& shared();
} // namespace PianoRollClipboard
} // namespace morvane
