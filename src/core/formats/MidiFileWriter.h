#pragma once

#include "core/model/Arrangement.h"
#include "core/model/Clip.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace morvane
{
/** The three Standard MIDI Files the arrangement leaves the program as, all
    format 1 at 960 ticks per quarter and holding notes only:

    - the arrangement export: a conductor track (name, 120 BPM, 4/4), then one
      track per arrangement track, named "Track n", on channel n;
    - the merged file of "Save MIDI": every clip on one track, channel = the
      clip's track number limited to 1..16, with a tempo;
    - the clip drag file: one clip on channel 1, timed from the clip's start.

    Every file is written to a temporary sibling and renamed over the target,
    so a reader never sees a half-written file and a failed write leaves the
    old file as it was. */
namespace MidiFileWriter
{
    /** Latest tick an event may have: end-of-track one tick later still fits
        a four-byte delta, the longest the file format (and JUCE's reader)
        allows. Later times are clamped to it, earlier than 0 to 0. */
    constexpr long long maxEventTick = 0x0ffffffe;

    /** Fills a fresh track with note-ons and note-offs (status 0x9n / 0x8n,
        pitch & 0x7f, velocity as an unsigned byte limited to 127, note-off
        velocity 0) in time order; events at equal ticks keep the notes' order,
        each note-on before its note-off. A note-on that restrikes a key still
        held on its channel gets a note-off just before it, as
        juce::MidiMessageSequence::updateMatchedPairs would add. The sequence
        must hold only events at tick 0 (names, tempo) before the call.
        Returns the latest note-off tick, 0 when there is none. */
    long long addNotes (juce::MidiMessageSequence& sequence,
                        const std::vector<Arrangement::PlacedNote>& notes,
                        const std::function<int (int track)>& channelForTrack);

    /** The arrangement export: tracks 1..numTracks. */
    juce::MidiFile arrangementFile (const std::vector<const Clip*>& clips, int numTracks);

    /** The "Save MIDI" layout; false (and file untouched) when no clip has a note. */
    bool mergedFile (const std::vector<const Clip*>& clips, juce::MidiFile& file);

    /** The drag-out layout of one clip; false when the clip has no note that
        ends after tick 0. */
    bool clipFile (const Clip& clip, juce::MidiFile& file);

    /** Writes the file (format 1) in place of target: through a temporary
        sibling, checking the stream's status and the written size, then a
        rename over the target. False when anything failed; target is then
        unchanged. */
    bool writeFile (const juce::MidiFile& file, const juce::File& target);

    //==============================================================================
    /** Where the arrangement export goes: the user's documents folder unless
        another folder was set (tests keep their files out of it). */
    juce::File exportFolder();
    void setExportFolder (const juce::File& folderOrNoneForDefault);
    juce::File exportFile();

    /** Rewrites the arrangement export; its full path, or empty when it could
        not be written. */
    juce::String exportArrangement (const std::vector<const Clip*>& clips, int numTracks);

    /** Writes the "Save MIDI" file, giving it ".mid" unless it ends in ".mid"
        or ".midi". True only when the whole file was written. */
    bool saveMidiFile (juce::File file, const std::vector<const Clip*>& clips);

    /** Writes a clip to "VST_Clip_<track>_<startQ>_<milliseconds>.mid" in
        folder (the system's temporary folder by default); its full path, or
        empty when the clip has no notes or the file could not be written. */
    juce::String writeClipDragFile (const Clip* clip, const juce::File& folder = {});
} // namespace MidiFileWriter
} // namespace morvane
