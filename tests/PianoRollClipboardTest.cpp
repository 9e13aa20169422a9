/*
 * A randomised property test of PianoRollClipboard. Each of 3000 cases builds a clip of random
 * length with random notes and CC1 points, copies a random subset and pastes it twice: once at its
 * own start with no limit, and once at a random tick bounded by the clip's end. It then nudges a
 * random subset of notes. Every assertion prints the seed and the case number, so a failing case
 * can be replayed with that seed.
 */
#include "gui/pianoroll/PianoRollClipboard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
std::vector<Note> valuesOf (const NoteList& list)
{
    std::vector<Note> out;
    for (const auto& n : list)
        out.push_back (*n);
    return out;
}
} // namespace

TEST (PianoRollClipboard, RandomCopiesPasteInsideTheClipAndNudgesMoveAllOrNothing)
{
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random r (seed);

    for (int i = 0; i < 3000; ++i)
    {
        const auto where = "seed " + juce::String (seed) + " case " + juce::String (i);
        // Between 1 and 16 quarters of 960 ticks each.
        const auto clipTicks = (1 + r.nextInt (16)) * 960;
        NoteList notes;
        std::vector<ControllerPoint> cc1, cc11;

        // Pitches lie in 21–108 and starts lie inside the clip, but lengths of up to 1920 ticks
        // may run past the clip's end.
        for (int k = r.nextInt (12); --k >= 0;)
            notes.push_back (std::make_unique<Note> (Note{ 21 + r.nextInt (88), r.nextInt (clipTicks), 1 + r.nextInt (1920), 1 + r.nextInt (127) }));
        for (int k = r.nextInt (6); --k >= 0;)
            cc1.push_back ({ r.nextInt (clipTicks), r.nextInt (128) });
        const auto byTick = [] (ControllerPoint a, ControllerPoint b)
        { return a.tick < b.tick; };
        const auto sameTick = [] (ControllerPoint a, ControllerPoint b)
        { return a.tick == b.tick; };
        // Sorting and then removing points that share a tick leaves strictly increasing ticks,
        // which is the form paste must keep.
        std::sort (cc1.begin(), cc1.end(), byTick);
        cc1.erase (std::unique (cc1.begin(), cc1.end(), sameTick), cc1.end());

        std::vector<const Note*> chosen;
        for (const auto& n : notes)
            if (r.nextBool())
                chosen.push_back (n.get());

        const auto copied = PianoRollClipboard::copy (chosen, cc1, cc11);
        ASSERT_EQ (copied.notes.size(), chosen.size()) << where;

        // Pasting where the copy came from gives the same notes again.
        if (! chosen.empty())
        {
            // The earliest chosen start, so pasting there puts each copied note back on its
            // original tick.
            int start = chosen[0]->startTick;
            for (auto* n : chosen)
                start = std::min (start, n->startTick);

            NoteList again;
            std::vector<ControllerPoint> p1, p11;
            // A limit of 1 << 30 cuts nothing, so the paste must return exactly the chosen notes
            // in their order.
            PianoRollClipboard::paste (copied, start, 1 << 30, again, p1, p11);
            std::vector<Note> expected;
            for (auto* n : chosen)
                expected.push_back (*n);
            ASSERT_EQ (valuesOf (again), expected) << where;
        }

        // Anywhere else: nothing at or after the clip's end, points kept sorted.
        const auto before = notes.size();
        // Pasted notes are appended to notes, so the list grows by exactly the returned count.
        const auto added = PianoRollClipboard::paste (copied, r.nextInt (clipTicks), clipTicks, notes, cc1, cc11);
        ASSERT_EQ (notes.size(), before + added.size()) << where;

        for (const auto* n : added)
            ASSERT_TRUE (n->startTick >= 0 && n->startTick < clipTicks && n->startTick + n->lengthTicks <= clipTicks && n->lengthTicks >= 1) << where;
        for (size_t k = 1; k < cc1.size(); ++k)
            ASSERT_LT (cc1[k - 1].tick, cc1[k].tick) << where;
        for (const auto& p : cc1)
            ASSERT_LT (p.tick, clipTicks) << where;

        // A nudge moves every note or none.
        std::vector<Note*> some;
        for (const auto& n : notes)
            if (r.nextBool())
                some.push_back (n.get());

        const auto was = valuesOf (notes);
        const auto ticks = (r.nextInt (5) - 2) * 240;
        const auto semitones = r.nextInt (5) - 2;
        // The expected outcome, computed independently: every nudged start must stay in [0,
        // clipTicks) and every pitch in 21–108. An empty selection counts as not moved.
        const bool fits = ! some.empty() && std::all_of (some.begin(), some.end(), [&] (const Note* n)
                                                         {
                                                             const auto start = n->startTick + ticks;
                                                             const auto pitch = n->pitch + semitones;
                                                             return start >= 0 && start < clipTicks && pitch >= 21 && pitch <= 108; });
        const auto moved = PianoRollClipboard::nudge (some, ticks, semitones, clipTicks, 21, 108);
        ASSERT_EQ (moved, fits) << where;

        // When the nudge fails, or a note was not selected, that note must be unchanged, so a
        // partial move is caught.
        for (size_t k = 0; k < notes.size(); ++k)
        {
            const bool inSome = std::find (some.begin(), some.end(), notes[k].get()) != some.end();
            const auto& n = *notes[k];
            if (! moved || ! inSome)
                ASSERT_EQ (n, was[k]) << where;
            else
                ASSERT_TRUE (n.pitch == was[k].pitch + semitones && n.startTick == was[k].startTick + ticks) << where;
        }
    }
}
