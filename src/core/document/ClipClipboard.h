#pragma once

#include "core/document/DocumentModel.h"

#include <vector>

namespace morvane
{
/** Copying, pasting, duplicating and nudging groups of clips under the
    arrangement's rules: a group keeps its clips' places relative to each
    other, stays inside the arrangement and on existing tracks, and overlaps
    no other clip. Each command is one undo step. */
namespace ClipClipboard
{
    /** Clips placed relative to their group: track 1 is the group's top
        track and quarter 0 its earliest start. */
    struct Group
    {
        std::vector<Clip> clips;

        bool empty() const noexcept { return clips.empty(); }
        /** Quarters from the group's start to its last end. */
        int lengthQ() const noexcept;
        /** Tracks from the top one to the bottom one. */
        int numTracks() const noexcept;
    };

    /** The clips at these indices (others ignored) as a group. */
    Group copy (const Document& d, const std::vector<int>& indices);

    /** Clips with their new places, or why there are none. */
    struct Placement
    {
        std::vector<Clip> clips;
        juce::String error;

        bool ok() const noexcept { return error.isEmpty() && ! clips.empty(); }
    };

    /** The group with its top track at track (1-based) from startQ on, or
        from the first later quarter where every clip is free. */
    Placement place (const Document& d, const Group& g, int track, int startQ);

    /** The clips moved by quarters and tracks, refused as a whole when one
        would overlap another clip or leave the arrangement or the tracks. */
    Placement nudge (const Document& d, const std::vector<int>& indices, int quarters, int tracks);

    //==============================================================================
    /** Appends the placed group as one step; the new clips' indices, empty
        (with error set) when refused. */
    std::vector<int> paste (DocumentModel& m, const Group& g, int track, int startQ, juce::String& error);

    /** Copies the clips right after the group's end on the same tracks (or
        the next free place); the new clips' indices. */
    std::vector<int> duplicate (DocumentModel& m, const std::vector<int>& indices, juce::String& error);

    /** Moves the clips as one step; false (nothing moved) when refused. */
    bool nudgeClips (DocumentModel& m, const std::vector<int>& indices, int quarters, int tracks);

    /** "Paste clip", "Paste 3 clips". */
    juce::String stepName (const juce::String& verb, size_t count);
} // namespace ClipClipboard
} // namespace morvane
