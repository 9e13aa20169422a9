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

    /** Spacing of the values a Linear curve sends between two points. */
    constexpr int rampStepTicks = 60;
    /** A longer segment spreads this many steps evenly instead. */
    constexpr int maxRampSteps = 4096;

    /** The controller values a curve sends, in time order (equal ticks keep
        list order): every point at its tick with its value; with Linear, also
        the line between two points sampled every rampStepTicks (ticks that
        are multiples of it), each sample only when its value differs from the
        last one sent. Playback and the MIDI files both use this. */
    std::vector<ControllerPoint> controllerEvents (const std::vector<ControllerPoint>& points, CurveMode mode);

    /** Gives value to the first point lying less than pointCatchTicks from
        tick; without one, inserts (tick, value) and sorts the list by tick. */
    void setPoint (std::vector<ControllerPoint>& points, int tick, int value);

    /** Removes the point nearest to tick (the earlier on a tie) when it lies
        less than eraseCatchTicks away. True when a point was removed. */
    bool erasePoint (std::vector<ControllerPoint>& points, int tick);

    /** The note whose start is nearest to tick (the earlier on a tie, any
        pitch) when it lies less than velocityCatchTicks away; else nullptr. */
    Note* noteForVelocity (const NoteList& notes, int tick) noexcept;

    /** The lowest velocity a note can have: a note-on of velocity 0 is a note-off. */
    constexpr int minVelocity = 1;

    /** Every note starting where the note of noteForVelocity starts (all the
        notes of a chord), in list order; empty when none is near. */
    std::vector<Note*> notesForVelocity (const NoteList& notes, int tick);

    /** Sets the velocity of notesForVelocity, limited to minVelocity..127;
        how many notes changed. */
    int setVelocities (const NoteList& notes, int tick, int value);

} // namespace Lanes
} // namespace morvane
