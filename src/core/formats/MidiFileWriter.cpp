/*
 * Builds Standard MIDI Files from clips in three layouts and writes them to disk. addEvents turns
 * placed notes and controllers into time-ordered messages on one sequence; arrangementFile,
 * mergedFile and clipFile each start a sequence, call addEvents, then close it with addEndOfTrack.
 * writeFile serialises a file into memory and hands the bytes to SafeFile::replaceWithData. The
 * export folder is a function-local static that setExportFolder overwrites and exportFolder reads,
 * falling back to the documents folder while it is a default File.
 */
#include "core/formats/MidiFileWriter.h"

#include "core/base/SafeFile.h"

#include <algorithm>

namespace morvane
{
namespace MidiFileWriter
{
namespace
{
    // With 960 ticks per quarter, four quarters make 3840 ticks; addEndOfTrack then puts
    // end-of-track at 3841, so a track with nothing but its name still spans one bar.
    constexpr long long emptyTrackEnd = 3840; // one bar of 4/4

    long long clampTick (long long tick) noexcept
    {
        // Out-of-range ticks are pinned rather than dropped: -5 becomes 0, and anything past
        // maxEventTick becomes maxEventTick.
        return std::clamp (tick, 0LL, maxEventTick);
    }

    /** End-of-track one tick after the latest event. */
    void addEndOfTrack (juce::MidiMessageSequence& sequence, long long latest)
    {
        // getEndTime covers events already in the sequence, such as the tick-0 name and timing, so
        // end-of-track never lands before any of them; the +1 keeps it strictly after the last
        // event.
        const auto last = std::max (latest, (long long) sequence.getEndTime());
        sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp ((double) (last + 1)));
    }

    void addTiming (juce::MidiMessageSequence& sequence, const Timing& timing)
    {
        const auto t = timing.sanitised();
        // Both meta events keep JUCE's default timestamp of 0, which addEvents requires of
        // anything added before it.
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (t.microsecondsPerQuarter()));
        sequence.addEvent (juce::MidiMessage::timeSignatureMetaEvent (t.timeSigNumerator, t.timeSigDenominator));
    }

    juce::MidiFile fileOf (const juce::MidiMessageSequence& track)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);
        return file;
    }

    // A default-constructed File here means no override has been set.
    juce::File& exportFolderOverride()
    {
        static juce::File folder;
        return folder;
    }
} // namespace

long long addEvents (juce::MidiMessageSequence& sequence,
                     const std::vector<Arrangement::PlacedNote>& notes,
                     const std::vector<Arrangement::PlacedController>& controllers,
                     const std::function<int (int)>& channelForTrack)
{
    // Kinds in the order they take at one tick: a key released and struck
    // again at the same tick reads as two notes in file order, and a
    // controller at a note's start is in place before the note sounds.
    enum Kind
    {
        off,
        controller,
        on
    };

    struct Event
    {
        long long tick;
        Kind kind;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
    // Two events per note and one per controller; skipped notes just leave spare capacity.
    events.reserve (notes.size() * 2 + controllers.size());

    for (const auto& n : notes)
    {
        // Reversed and zero-length notes are dropped before clamping; the check after clamping
        // catches those that only collapse at the limits.
        if (n.offTick <= n.onTick)
            continue;

        // The raw status bytes below take channel - 1, so channel 3 gives note-on 0x92 and
        // note-off 0x82.
        const auto channel = juce::jlimit (1, 16, channelForTrack (n.track));
        // Out-of-range pitches wrap instead of being limited: 130 becomes 2.
        const auto pitch = n.pitch & 0x7f;
        const auto velocity = juce::jlimit (1, 127, n.velocity);
        const auto onTick = clampTick (n.onTick);
        const auto offTick = clampTick (n.offTick);

        // Clamped to the same tick, it would be a note of no length.
        if (offTick <= onTick)
            continue;

        events.push_back ({ onTick, on, juce::MidiMessage (0x90 | (channel - 1), pitch, velocity) });
        events.push_back ({ offTick, off, juce::MidiMessage (0x80 | (channel - 1), pitch, 0) });
    }

    for (const auto& c : controllers)
    {
        const auto channel = juce::jlimit (1, 16, channelForTrack (c.track));
        // controllerEvent takes the 1-based channel, unlike the raw status bytes built for notes.
        events.push_back ({ clampTick (c.tick), controller,
                            juce::MidiMessage::controllerEvent (channel, c.controller, juce::jlimit (0, 127, c.value)) });
    }

    // Sorts by tick first, then by kind order (off, controller, on); stable_sort keeps the given
    // order within one tick and kind. A note ending at 960 and the same pitch struck at 960 thus
    // give off before on, and a reader pairing first on with first off closes the first note.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                      { return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind; });

    // Stays 0 when no event was added, which is what callers get back for empty input.
    long long latest = 0;

    for (auto& e : events)
    {
        e.message.setTimeStamp ((double) e.tick);
        // In time order, so each event goes to the end at once.
        sequence.addEvent (std::move (e.message));
        latest = std::max (latest, e.tick);
    }

    return latest;
}

juce::MidiFile arrangementFile (const std::vector<const Clip*>& clips, int numTracks, const Timing& timing)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Conductor"));
    addTiming (conductor, timing);
    // The conductor holds only tick-0 meta events, so it ends at tick 1.
    conductor.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (1.0));
    file.addTrack (conductor);

    for (int i = 1; i <= numTracks; ++i)
    {
        // Every clip is scanned for every track; clips whose track lies outside 1..numTracks end
        // up in no track.
        std::vector<const Clip*> own;

        for (const auto* c : clips)
            if (c->track == i)
                own.push_back (c);

        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (i)));
        // Channels wrap every 16 tracks: track 17 plays on channel 1, and track 18 on channel 2.
        const auto channel = (i - 1) % 16 + 1;
        auto latest = addEvents (track, Arrangement::placeNotes (own, Arrangement::TimeOrigin::arrangementStart),
                                 Arrangement::placeControllers (own, Arrangement::TimeOrigin::arrangementStart),
                                 [channel] (int) { return channel; });

        // Only the name event is present, so no note or controller was added and the track is
        // given one bar.
        if (track.getNumEvents() == 1)
            latest = emptyTrackEnd;

        addEndOfTrack (track, latest);
        file.addTrack (track);
    }

    return file;
}

bool mergedFile (const std::vector<const Clip*>& clips, juce::MidiFile& file, const Timing& timing)
{
    juce::MidiMessageSequence track;
    addTiming (track, timing);
    // The tempo and time signature are already in the sequence, so counting events before the call
    // shows whether addEvents added anything.
    const auto before = track.getNumEvents();
    const auto latest = addEvents (track, Arrangement::placeNotes (clips, Arrangement::TimeOrigin::arrangementStart),
                                   Arrangement::placeControllers (clips, Arrangement::TimeOrigin::arrangementStart),
                                   [] (int t) { return juce::jlimit (1, 16, t); });

    // Returning here leaves the caller's file unassigned.
    if (track.getNumEvents() == before)
        return false;

    addEndOfTrack (track, latest);
    file = fileOf (track);
    return true;
}

bool clipFile (const Clip& clip, juce::MidiFile& file, const Timing& timing)
{
    juce::MidiMessageSequence track;
    addTiming (track, timing);
    const auto before = track.getNumEvents();
    // Clip-start origin times the events from the clip's own start, and every event goes on
    // channel 1.
    const auto latest = addEvents (track, Arrangement::placeNotes ({ &clip }, Arrangement::TimeOrigin::clipStart),
                                   Arrangement::placeControllers ({ &clip }, Arrangement::TimeOrigin::clipStart),
                                   [] (int) { return 1; });

    if (track.getNumEvents() == before)
        return false;

    addEndOfTrack (track, latest);
    file = fileOf (track);
    return true;
}

bool writeFile (const juce::MidiFile& file, const juce::File& target)
{
    // Into memory first: JUCE's writer does not report every failed write,
    // so the file's size is checked against this.
    juce::MemoryOutputStream bytes;

    if (! file.writeTo (bytes, 1))
        return false;

    // The result of the safe replacement is the function's result.
    return SafeFile::replaceWithData (target, bytes.getData(), bytes.getDataSize());
}

//==============================================================================
juce::File exportFolder()
{
    const auto& folder = exportFolderOverride();
    // Because a default File is treated as unset, setExportFolder ({}) restores the documents
    // folder.
    return folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void setExportFolder (const juce::File& folder)
{
    exportFolderOverride() = folder;
}

juce::File exportFile()
{
    // The name is fixed, so each export replaces the previous one.
    return exportFolder().getChildFile ("MorvaneVST_Export.mid");
}

juce::String exportArrangement (const std::vector<const Clip*>& clips, int numTracks, const Timing& timing)
{
    const auto target = exportFile();
    return writeFile (arrangementFile (clips, numTracks, timing), target) ? target.getFullPathName() : juce::String();
}

bool saveMidiFile (juce::File file, const std::vector<const Clip*>& clips, const Timing& timing)
{
    // Returns before the extension is touched or anything is written.
    if (clips.empty())
        return false;

    // "song.txt" and "song" both become "song.mid"; "song.midi" is kept as it is.
    if (! file.hasFileExtension (".mid;.midi"))
        file = file.withFileExtension (".mid");

    juce::MidiFile midi;
    // Short-circuit: when mergedFile finds nothing to send, writeFile is never called and no file
    // is created.
    return mergedFile (clips, midi, timing) && writeFile (midi, file);
}

juce::String writeClipDragFile (const Clip* clip, const juce::File& folder, const Timing& timing)
{
    juce::MidiFile midi;

    if (clip == nullptr || ! clipFile (*clip, midi, timing))
        return {};

    const auto dir = folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The millisecond stamp gives repeated drags of the same clip distinct names in the shared
    // folder.
    const auto target = dir.getChildFile ("VST_Clip_" + juce::String (clip->track) + "_" + juce::String (clip->startQ) + "_"
                                          + juce::String (juce::Time::currentTimeMillis()) + ".mid");

    // After a reported success, the target is also required to exist with a size above zero.
    if (! writeFile (midi, target) || target.getSize() <= 0)
        return {};

    return target.getFullPathName();
}
} // namespace MidiFileWriter
} // namespace morvane
