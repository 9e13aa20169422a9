/*
 * Carries out clip copy, paste, duplicate and nudge on a Document addressed by indices into its
 * clips. validIndices turns the caller's indices into sorted, unique, in-range ones. copy builds a
 * Group shifted so its top track is 1 and its earliest start is 0. place scans forward from a
 * quarter for the first spot where conflict finds nothing. The DocumentModel commands compute a
 * placement on m.get() first and apply it with one m.perform step only when it is accepted.
 */
#include "core/document/ClipClipboard.h"

#include "core/model/Arrangement.h"

#include <algorithm>
#include <climits>

namespace morvane
{
namespace ClipClipboard
{
    namespace
    {
        // For example, {3, 1, 3, 9} with four clips gives {1, 3}.
        std::vector<int> validIndices (const Document& d, std::vector<int> indices)
        {
            std::sort (indices.begin(), indices.end());
            indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
            indices.erase (std::remove_if (indices.begin(), indices.end(), [&] (int i)
                                           { return ! juce::isPositiveAndBelow (i, (int) d.clips.size()); }),
                           indices.end());
            return indices;
        }

        /** Why the clips cannot stand beside the others, empty when they can. */
        juce::String conflict (const Document& d, const std::vector<Clip>& placed, const std::vector<int>& ignored)
        {
            std::vector<const Clip*> others;

            // Ignored clips are left out so clips being moved do not collide with their own old
            // places.
            for (size_t i = 0; i < d.clips.size(); ++i)
                if (std::find (ignored.begin(), ignored.end(), (int) i) == ignored.end())
                    others.push_back (&d.clips[i]);

            for (const auto& c : placed)
            {
                // The sum is taken in long long so a huge start and length cannot overflow.
                if (c.startQ < 0 || c.lengthQ < 1 || (long long) c.startQ + c.lengthQ > arrangementQuarters)
                    return "The clips would leave the arrangement (quarters 0 to " + juce::String (arrangementQuarters) + ").";

                if (c.track < 1 || c.track > d.numTracks())
                    return "The clips need track " + juce::String (c.track) + ", and there are " + juce::String (d.numTracks()) + " tracks.";

                if (Arrangement::clipOverlaps (others, c.track, c.startQ, c.lengthQ, nullptr))
                    return "The clips would overlap another clip on track " + juce::String (c.track) + ".";

                // Each accepted clip joins the others, so the placed clips also may not overlap
                // one another.
                others.push_back (&c);
            }

            return {};
        }

        std::vector<int> append (DocumentModel& m, std::vector<Clip> placed, const juce::String& name)
        {
            // New clips are appended, so with 5 clips and 2 placed the new indices are 5 and 6.
            const auto first = (int) m.get().clips.size();
            const auto count = (int) placed.size();

            // A refused step yields no indices.
            if (! m.perform (name, [&] (Document& d)
                             {
                                 d.clips.insert (d.clips.end(), placed.begin(), placed.end());
                                 return true; }))
                return {};

            std::vector<int> added;

            for (int i = 0; i < count; ++i)
                added.push_back (first + i);

            return added;
        }
    } // namespace

    // Measured from quarter 0, since copy moves the earliest start there; clips ending at 4 and 6
    // give 6.
    int Group::lengthQ() const noexcept
    {
        int end = 0;

        for (const auto& c : clips)
            end = std::max (end, c.endQ());

        return end;
    }

    int Group::numTracks() const noexcept
    {
        int last = 0;

        for (const auto& c : clips)
            last = std::max (last, c.track);

        return last;
    }

    Group copy (const Document& d, const std::vector<int>& indices)
    {
        Group g;
        // The INT_MAX starting values are used only when some valid index sets them.
        int top = INT_MAX, start = INT_MAX;

        for (auto i : validIndices (d, indices))
        {
            const auto& c = d.clips[(size_t) i];
            top = std::min (top, c.track);
            start = std::min (start, c.startQ);
            g.clips.push_back (c);
        }

        for (auto& c : g.clips)
        {
            // Tracks 3 and 5 become 1 and 3; starts 8 and 12 become 0 and 4.
            c.track = c.track - top + 1;
            c.startQ -= start;
        }

        return g;
    }

    Placement place (const Document& d, const Group& g, int track, int startQ)
    {
        Placement result;

        if (g.empty())
        {
            result.error = "There are no clips to paste.";
            return result;
        }

        // A group of 3 tracks placed at track 2 reaches track 4.
        const auto lastTrack = track + g.numTracks() - 1;

        if (track < 1 || lastTrack > d.numTracks())
        {
            result.error = "The clips span " + juce::String (g.numTracks()) + " tracks from track " + juce::String (track)
                           + ", and there are " + juce::String (d.numTracks()) + " tracks.";
            return result;
        }

        // Tries each quarter from startQ (at least 0) and stops once the group would end past
        // arrangementQuarters.
        for (int q = std::max (0, startQ); q + g.lengthQ() <= arrangementQuarters; ++q)
        {
            std::vector<Clip> placed;

            for (auto c : g.clips)
            {
                // Group track 1 lands on track.
                c.track += track - 1;
                c.startQ += q;
                placed.push_back (std::move (c));
            }

            if (conflict (d, placed, {}).isEmpty())
            {
                result.clips = std::move (placed);
                return result;
            }
        }

        result.error = "There is no free place for the clips from quarter " + juce::String (std::max (0, startQ))
                       + " to the arrangement's end (quarter " + juce::String (arrangementQuarters) + ").";
        return result;
    }

    Placement nudge (const Document& d, const std::vector<int>& indices, int quarters, int tracks)
    {
        Placement result;
        const auto valid = validIndices (d, indices);

        for (auto i : valid)
        {
            auto c = d.clips[(size_t) i];
            c.startQ += quarters;
            c.track += tracks;
            result.clips.push_back (std::move (c));
        }

        // All or nothing: one conflict drops every moved clip.
        result.error = valid.empty() ? juce::String ("No clip is selected.") : conflict (d, result.clips, valid);

        if (result.error.isNotEmpty())
            result.clips.clear();

        return result;
    }

    //==============================================================================
    juce::String stepName (const juce::String& verb, size_t count)
    {
        // Gives "Move clip" for 1 and "Move 4 clips" for 4.
        return count == 1 ? verb + " clip" : verb + " " + juce::String ((int) count) + " clips";
    }

    std::vector<int> paste (DocumentModel& m, const Group& g, int track, int startQ, juce::String& error)
    {
        auto p = place (m.get(), g, track, startQ);
        error = p.error;

        if (! p.ok())
            return {};

        const auto name = stepName ("Paste", p.clips.size());
        return append (m, std::move (p.clips), name);
    }

    std::vector<int> duplicate (DocumentModel& m, const std::vector<int>& indices, juce::String& error)
    {
        const auto& d = m.get();
        const auto g = copy (d, indices);

        if (g.empty())
        {
            error = "No clip is selected.";
            return {};
        }

        int top = INT_MAX, end = 0;

        // For clips on tracks 2 to 3 ending at quarter 16, the copy goes to track 2 from quarter
        // 16, or later if that place is taken.
        for (auto i : validIndices (d, indices))
        {
            top = std::min (top, d.clips[(size_t) i].track);
            end = std::max (end, d.clips[(size_t) i].endQ());
        }

        auto p = place (d, g, top, end);
        error = p.error;

        if (! p.ok())
            return {};

        const auto name = stepName ("Duplicate", p.clips.size());
        return append (m, std::move (p.clips), name);
    }

    bool nudgeClips (DocumentModel& m, const std::vector<int>& indices, int quarters, int tracks)
    {
        // Computed once so the indices written in perform follow the same sorted order as nudge's
        // clips.
        const auto valid = validIndices (m.get(), indices);
        const auto p = nudge (m.get(), valid, quarters, tracks);

        if (! p.ok())
            return false;

        return m.perform (stepName ("Move", valid.size()), [&] (Document& d)
                          {
                              // Both lists share the sorted order, so entry k of p.clips replaces
                              // clip valid[k].
                              for (size_t k = 0; k < valid.size(); ++k)
                                  d.clips[(size_t) valid[k]] = p.clips[k];
                              return true; });
    }
} // namespace ClipClipboard
} // namespace morvane
