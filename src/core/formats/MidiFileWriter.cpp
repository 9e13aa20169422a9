#include "core/formats/MidiFileWriter.h"

#include <algorithm>

namespace morvane
{
namespace MidiFileWriter
{
namespace
{
    constexpr int bufferSize = 16384;
    constexpr int tempoMicrosecondsPerQuarter = 500000;
    constexpr long long emptyTrackEnd = 3840; // one bar of 4/4

    long long clampTick (long long tick) noexcept
    {
        return std::clamp (tick, 0LL, maxEventTick);
    }

    /** End-of-track one tick after the latest note-off, and never before the
        track's last event (a note whose length is negative ends before it
        starts). */
    void addEndOfTrack (juce::MidiMessageSequence& sequence, long long latestOff)
    {
        const auto last = std::max (latestOff, (long long) sequence.getEndTime());
        sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp ((double) (last + 1)));
    }

    juce::MidiFile fileOf (std::initializer_list<const juce::MidiMessageSequence*> tracks)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);

        for (const auto* t : tracks)
            file.addTrack (*t);

        return file;
    }

    juce::File& exportFolderOverride()
    {
        static juce::File folder;
        return folder;
    }
} // namespace

long long addNotes (juce::MidiMessageSequence& sequence,
                    const std::vector<Arrangement::PlacedNote>& notes,
                    const std::function<int (int)>& channelForTrack)
{
    struct Event
    {
        long long tick;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
    events.reserve (notes.size() * 2);
    long long latestOff = 0;

    for (const auto& n : notes)
    {
        const auto channel = juce::jlimit (1, 16, channelForTrack (n.track));
        const auto pitch = n.pitch & 0x7f;
        const auto velocity = juce::jmin (127, (int) (juce::uint8) n.velocity);
        const auto off = clampTick (n.offTick);

        events.push_back ({ clampTick (n.onTick), juce::MidiMessage (0x90 | (channel - 1), pitch, velocity) });
        events.push_back ({ off, juce::MidiMessage (0x80 | (channel - 1), pitch, 0) });
        latestOff = std::max (latestOff, off);
    }

    // What adding the events one by one to a sequence gives, without its
    // quadratic insertion: time order, equal times in the order added.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });

    // Restrikes: a note-on whose key (channel and pitch) already sounds gets a
    // note-off at its own time, as updateMatchedPairs inserts, in one pass.
    bool sounding[16][128] = {};

    for (auto& e : events)
    {
        auto& m = e.message;
        auto& key = sounding[m.getChannel() - 1][m.getNoteNumber()];

        if (m.isNoteOn())
        {
            if (key)
                sequence.addEvent (juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber()).withTimeStamp ((double) e.tick));

            key = true;
        }
        else if (m.isNoteOff())
        {
            key = false;
        }

        m.setTimeStamp ((double) e.tick);
        // In time order, so each event goes to the end at once.
        sequence.addEvent (std::move (m));
    }

    return latestOff;
}

juce::MidiFile arrangementFile (const std::vector<const Clip*>& clips, int numTracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Conductor"));
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (tempoMicrosecondsPerQuarter));
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    conductor.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (1.0));
    file.addTrack (conductor);

    for (int i = 1; i <= numTracks; ++i)
    {
        std::vector<const Clip*> own;

        for (const auto* c : clips)
            if (c->track == i)
                own.push_back (c);

        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (i)));
        const auto channel = (i - 1) % 16 + 1;
        auto latest = addNotes (track, Arrangement::placeNotes (own, Arrangement::TimeOrigin::arrangementStart), [channel] (int) { return channel; });

        if (latest == 0)
            latest = emptyTrackEnd;

        addEndOfTrack (track, latest);
        file.addTrack (track);
    }

    return file;
}

bool mergedFile (const std::vector<const Clip*>& clips, juce::MidiFile& file)
{
    const auto notes = Arrangement::placeNotes (clips, Arrangement::TimeOrigin::arrangementStart);

    if (notes.empty())
        return false;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (tempoMicrosecondsPerQuarter));
    addNotes (track, notes, [] (int t) { return juce::jlimit (1, 16, t); });
    track.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (track.getEndTime() + 1.0));
    file = fileOf ({ &track });
    return true;
}

bool clipFile (const Clip& clip, juce::MidiFile& file)
{
    juce::MidiMessageSequence track;
    const auto latest = addNotes (track, Arrangement::placeNotes ({ &clip }, Arrangement::TimeOrigin::clipStart), [] (int) { return 1; });

    if (latest == 0)
        return false;

    addEndOfTrack (track, latest);
    file = fileOf ({ &track });
    return true;
}

bool writeFile (const juce::MidiFile& file, const juce::File& target)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // Into memory first: JUCE's writer does not report every failed write,
    // so the file's size is checked against this.
    juce::MemoryOutputStream bytes;

    if (! file.writeTo (bytes, 1))
        return false;

    // A new sibling, so that the rename below stays on one file system and a
    // FileOutputStream never appends to old contents.
    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile(), bufferSize);

        if (! out.openedOk())
            return false;

        const auto written = out.write (bytes.getData(), bytes.getDataSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write sets no error status; the size shows it.
    if (temp.getFile().getSize() != (juce::int64) bytes.getDataSize())
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
juce::File exportFolder()
{
    const auto& folder = exportFolderOverride();
    return folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void setExportFolder (const juce::File& folder)
{
    exportFolderOverride() = folder;
}

juce::File exportFile()
{
    return exportFolder().getChildFile ("MorvaneVST_Export.mid");
}

juce::String exportArrangement (const std::vector<const Clip*>& clips, int numTracks)
{
    const auto target = exportFile();
    return writeFile (arrangementFile (clips, numTracks), target) ? target.getFullPathName() : juce::String();
}

bool saveMidiFile (juce::File file, const std::vector<const Clip*>& clips)
{
    if (clips.empty())
        return false;

    if (! file.hasFileExtension (".mid;.midi"))
        file = file.withFileExtension (".mid");

    juce::MidiFile midi;
    return mergedFile (clips, midi) && writeFile (midi, file);
}

juce::String writeClipDragFile (const Clip* clip, const juce::File& folder)
{
    juce::MidiFile midi;

    if (clip == nullptr || ! clipFile (*clip, midi))
        return {};

    const auto dir = folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto target = dir.getChildFile ("VST_Clip_" + juce::String (clip->track) + "_" + juce::String (clip->startQ) + "_"
                                          + juce::String (juce::Time::currentTimeMillis()) + ".mid");

    if (! writeFile (midi, target) || target.getSize() <= 0)
        return {};

    return target.getFullPathName();
}
} // namespace MidiFileWriter
} // namespace morvane
