#pragma once

#include "core/formats/MidiFileReader.h"
#include "core/model/Clip.h"
#include "core/model/Timing.h"

#include <optional>
#include <vector>

namespace morvane
{
/** What "Load MIDI" makes of a file: the document that replaces the
    arrangement. Kept apart from the editor so that the command line gives
    the same document. */
namespace MidiImport
{
    constexpr int maxTracks = 16;

    /** Shown when a file holds no note; the arrangement is left as it was. */
    constexpr const char* noNotesMessage = "No notes found";

    struct Document
    {
        int numTracks = 4;
        /** One clip per file track, at its bar, curves as steps (the file's
            values are what plays). */
        std::vector<Clip> clips;
        Timing timing;
        /** Tracks beyond the 16th, not loaded. */
        int tracksLeftOut = 0;
    };

    /** The document a file gives when the arrangement has currentNumTracks
        tracks: tracks are added up to the file's track count (at most 16),
        never removed. Nothing when the file holds no note. */
    std::optional<Document> toDocument (const MidiFileContent& content, int currentNumTracks);

    /** The clip a dropped file gives: its first clip, the notes and curves at
        their places in its bars. */
    Clip droppedClip (const ImportedClip& imported, int track, int startQ, int lengthQ);
} // namespace MidiImport
} // namespace morvane
