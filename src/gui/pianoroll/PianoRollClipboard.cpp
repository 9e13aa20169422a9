/*
 * Moves notes and both controller curves between clip-relative positions. copy shifts the chosen
 * notes, and the points inside their span, so that times count from the span's start. paste shifts
 * them to a target tick, drops whatever falls outside [0, clipTicks), shortens notes to the clip's
 * end and merges points through putPoint. nudge checks every note before moving any. shared()
 * gives the one Contents that all callers read and write between a copy and a paste.
 */
#include "gui/pianoroll/PianoRollClipboard.h"

#include <algorithm>
#include <climits>

namespace morvane
{
namespace PianoRollClipboard
{
    namespace
    {
        void putPoint (std::vector<ControllerPoint>& points, ControllerPoint p)
        {
            // Any point already at the new point's tick is removed first, so a tick never holds
            // two points.
            points.erase (std::remove_if (points.begin(), points.end(), [&] (const auto& q)
                                          { return q.tick == p.tick; }),
                          points.end());
            points.push_back (p);
            // Sorting keeps the list in tick order after appending; points at 0 and 480 plus a new
            // one at 240 end as 0, 240, 480.
            std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b)
                              { return a.tick < b.tick; });
        }
    } // namespace

    Contents copy (const std::vector<const Note*>& notes, const std::vector<ControllerPoint>& cc1, const std::vector<ControllerPoint>& cc11)
    {
        Contents c;

        if (notes.empty())
            return c;

        // long long keeps start plus length from overflowing int. Notes at 480 (length 240) and
        // 960 (length 480) give the span [480, 1440).
        long long start = LLONG_MAX, end = LLONG_MIN;

        for (const auto* n : notes)
        {
            start = std::min (start, (long long) n->startTick);
            end = std::max (end, (long long) n->startTick + n->lengthTicks);
        }

        for (const auto* n : notes)
        {
            // A copied note keeps everything except its start, which is made relative to the span.
            auto copied = *n;
            copied.startTick = (int) (n->startTick - start);
            c.notes.push_back (copied);
        }

        const auto within = [&] (const std::vector<ControllerPoint>& from, std::vector<ControllerPoint>& to)
        {
            // The span is half-open: with [480, 1440), a point at 480 is kept as tick 0 and a
            // point at 1440 is dropped.
            for (const auto& p : from)
                if (p.tick >= start && p.tick < end)
                    to.push_back ({ (int) (p.tick - start), p.value });
        };

        within (cc1, c.cc1Points);
        within (cc11, c.cc11Points);
        return c;
    }

    int lengthTicks (const Contents& c) noexcept
    {
        // Starting at 0 makes empty contents report length 0; the result is capped at INT_MAX.
        long long end = 0;

        for (const auto& n : c.notes)
            end = std::max (end, (long long) n.startTick + n.lengthTicks);

        return (int) std::min<long long> (end, INT_MAX);
    }

    std::vector<Note*> paste (const Contents& c, int tick, int clipTicks, NoteList& notes, std::vector<ControllerPoint>& cc1, std::vector<ControllerPoint>& cc11)
    {
        std::vector<Note*> added;

        // Notes are taken by value, so the stored contents stay unchanged for later pastes.
        for (auto n : c.notes)
        {
            const auto start = (long long) n.startTick + tick;

            // With clipTicks 1920, pasting at 1800 a note copied at 240 gives 2040, so that note
            // is skipped.
            if (start < 0 || start >= clipTicks)
                continue;

            n.startTick = (int) start;
            // A note starting at 1800 with length 480 in a 1920-tick clip becomes 120 long; a
            // length never drops below 1.
            n.lengthTicks = (int) std::max<long long> (1, std::min<long long> (n.lengthTicks, clipTicks - start));
            notes.push_back (std::make_unique<Note> (n));
            // The returned pointers point into the unique_ptrs now held by notes.
            added.push_back (notes.back().get());
        }

        const auto pastePoints = [&] (const std::vector<ControllerPoint>& from, std::vector<ControllerPoint>& to)
        {
            for (const auto& p : from)
            {
                const auto t = (long long) p.tick + tick;

                // Points are subject to the same [0, clipTicks) rule as notes, and each replaces
                // any point already at its tick.
                if (t >= 0 && t < clipTicks)
                    putPoint (to, { (int) t, p.value });
            }
        };

        pastePoints (c.cc1Points, cc1);
        pastePoints (c.cc11Points, cc11);
        return added;
    }

    bool nudge (const std::vector<Note*>& notes, int ticks, int semitones, int clipTicks, int lowPitch, int highPitch)
    {
        // An empty selection reports false, the same as a refused move.
        if (notes.empty())
            return false;

        // Every note is checked before any is moved, so a refusal leaves all notes where they
        // were.
        for (const auto* n : notes)
        {
            const auto start = (long long) n->startTick + ticks;
            const auto pitch = n->pitch + semitones;

            if (start < 0 || start >= clipTicks || pitch < lowPitch || pitch > highPitch)
                return false;
        }

        for (auto* n : notes)
        {
            n->startTick += ticks;
            n->pitch += semitones;
            // The start was checked to be below clipTicks, so clipTicks minus the start is at
            // least 1; a note at 1800 in a 1920-tick clip keeps at most 120 ticks.
            n->lengthTicks = std::max (1, std::min (n->lengthTicks, clipTicks - n->startTick));
        }

        return true;
    }

    Contents& shared()
    {
        // The function-local static is created on the first call and then returned to every
        // caller.
        static Contents contents;
        return contents;
    }
} // namespace PianoRollClipboard
} // namespace morvane
