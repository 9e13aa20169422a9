#pragma once

#include "core/model/Arrangement.h"
#include "core/model/Clip.h"
#include "core/model/Timing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace morvane
{
/** The three Standard MIDI Files the arrangement leaves the program as, all
    format 1 at 960 ticks per quarter, holding the notes and the CC1/CC11
    values that playback sends, with the document's tempo and time signature:

    - the arrangement export: a conductor track (name, tempo, time signature),
      then one track per arrangement track, named "Track n", on channel n;
    - the merged file of "Save MIDI": every clip on one track, channel = the
      clip's track number limited to 1..16;
    - the clip drag file: one clip on channel 1, timed from the clip's start.

    Read in file order with notes paired per channel and pitch (first on,
    first off), every file gives the notes of the clips: at one tick note-offs
    come first, then controllers, then note-ons; a note-on never has velocity
    0; a note of no length is left out.

    Every file is written to a temporary sibling and renamed over the target,
    so a reader never sees a half-written file and a failed write leaves the
    old file as it was. */
namespace MidiFileWriter
{
    /** Latest tick an event may have: end-of-track one tick later still fits
        a four-byte delta, the longest the file format (and JUCE's reader)
        allows. Later times are clamped to it, earlier than 0 to 0. */
    constexpr long long maxEventTick = 0x0ffffffe;

    /** Adds the notes and controller values to a fresh track in time order:
        at one tick note-offs, then controllers, then note-ons, each kind in
        the order given. Note-on status 0x9n, pitch & 0x7f, velocity limited
        to 1..127; note-off 0x8n with velocity 0; controller values limited to
        0..127. Notes whose length is not above 0 are left out. The sequence
        must hold only events at tick 0 (names, tempo) before the call.
        Returns the latest event tick, 0 when there is none. */
    long long addEvents (juce::MidiMessageSequence& sequence,
                         const std::vector<Arrangement::PlacedNote>& notes,
                         const std::vector<Arrangement::PlacedController>& controllers,
                         const std::function<int (int track)>& channelForTrack);

    /** The arrangement export: tracks 1..numTracks. */
    juce::MidiFile arrangementFile (const std::vector<const Clip*>& clips, int numTracks, const Timing& timing = {});

    /** The "Save MIDI" layout; false (and file untouched) when the clips send
        no note and no controller. */
    bool mergedFile (const std::vector<const Clip*>& clips, juce::MidiFile& file, const Timing& timing = {});

    /** The drag-out layout of one clip; false when the clip sends no note and
        no controller. */
    bool clipFile (const Clip& clip, juce::MidiFile& file, const Timing& timing = {});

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
    juce::String exportArrangement (const std::vector<const Clip*>& clips, int numTracks, const Timing& timing = {});

    /** Writes the "Save MIDI" file, giving it ".mid" unless it ends in ".mid"
        or ".midi". True only when the whole file was written. */
    bool saveMidiFile (juce::File file, const std::vector<const Clip*>& clips, const Timing& timing = {});

    /** Writes a clip to "VST_Clip_<track>_<startQ>_<milliseconds>.mid" in
        folder (the system's temporary folder by default); its full path, or
        empty when the clip has no notes or the file could not be written. */
    juce::String writeClipDragFile (const Clip* clip, const juce::File& folder = {}, const Timing& timing = {});
} // namespace MidiFileWriter
} // namespace morvane
