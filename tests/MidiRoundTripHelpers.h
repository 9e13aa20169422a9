#pragma once

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/model/Arrangement.h"
#include "core/model/ControllerLane.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace morvane::test
{
/** A sounding note as a reader sees it: times from the file's start. */
struct HeardNote
{
    long long on, off;
    int channel, pitch, velocity;

    bool operator< (const HeardNote& o) const
    {
        return std::tie (channel, pitch, on, off, velocity) < std::tie (o.channel, o.pitch, o.on, o.off, o.velocity);
    }
    bool operator== (const HeardNote& o) const
    {
        return std::tie (channel, pitch, on, off, velocity) == std::tie (o.channel, o.pitch, o.on, o.off, o.velocity);
    }
};

inline std::string toString (const HeardNote& n)
{
    return "ch" + std::to_string (n.channel) + " " + std::to_string (n.pitch) + " " + std::to_string (n.on) + "-"
           + std::to_string (n.off) + " v" + std::to_string (n.velocity);
}

inline std::vector<std::string> toStrings (const std::vector<HeardNote>& notes)
{
    std::vector<std::string> out;
    for (const auto& n : notes)
        out.push_back (toString (n));
    return out;
}

/** The notes a file-order reader pairing first on with first off hears when
    these notes are written: for each key, the note-ons in time order (equal
    times in the order given) with the note-offs in time order. Notes of no
    length are not written. Sorted. */
inline std::vector<HeardNote> heardNotes (const std::vector<HeardNote>& written)
{
    std::map<std::pair<int, int>, std::vector<HeardNote>> byKey;
    for (const auto& n : written)
        if (n.off > n.on)
            byKey[{ n.channel, n.pitch }].push_back (n);

    std::vector<HeardNote> out;
    for (auto& [key, notes] : byKey)
    {
        std::vector<long long> offs;
        for (const auto& n : notes)
            offs.push_back (n.off);
        std::stable_sort (notes.begin(), notes.end(), [] (const HeardNote& a, const HeardNote& b) { return a.on < b.on; });
        std::sort (offs.begin(), offs.end());
        for (size_t i = 0; i < notes.size(); ++i)
            out.push_back ({ notes[i].on, offs[i], key.first, key.second, notes[i].velocity });
    }
    std::sort (out.begin(), out.end());
    return out;
}

/** What the clips mean as notes on the time line, channel by the given rule. */
inline std::vector<HeardNote> meantNotes (const std::vector<const Clip*>& clips, Arrangement::TimeOrigin origin,
                                          const std::function<int (int)>& channelForTrack)
{
    std::vector<HeardNote> notes;
    for (const auto& n : Arrangement::placeNotes (clips, origin))
        notes.push_back ({ std::max (0LL, n.onTick), std::max (0LL, n.offTick), channelForTrack (n.track), n.pitch & 0x7f,
                           juce::jlimit (1, 127, n.velocity) });
    return heardNotes (notes);
}

/** Controller events of a file track in file order: "tick ccN channel value". */
inline std::vector<std::string> controllerLines (const juce::MidiMessageSequence& track)
{
    std::vector<std::string> out;
    for (const auto* e : track)
        if (e->message.isController())
            out.push_back (std::to_string ((long long) e->message.getTimeStamp()) + " cc" + std::to_string (e->message.getControllerNumber())
                           + " " + std::to_string (e->message.getChannel()) + " " + std::to_string (e->message.getControllerValue()));
    return out;
}

/** What the clips' curves send, as controllerLines would print them. */
inline std::vector<std::string> meantControllerLines (const std::vector<const Clip*>& clips, Arrangement::TimeOrigin origin,
                                                      const std::function<int (int)>& channelForTrack)
{
    auto placed = Arrangement::placeControllers (clips, origin);
    std::stable_sort (placed.begin(), placed.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    std::vector<std::string> out;
    for (const auto& c : placed)
        out.push_back (std::to_string (std::max (0LL, c.tick)) + " cc" + std::to_string (c.controller) + " "
                       + std::to_string (channelForTrack (c.track)) + " " + std::to_string (juce::jlimit (0, 127, c.value)));
    return out;
}

/** The file's tracks as JUCE reads them, in file order without added note-offs. */
inline juce::MidiFile parsedFile (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile parsed;
    parsed.readFrom (in, false);
    return parsed;
}

inline std::vector<const Clip*> pointersTo (const std::vector<Clip>& clips)
{
    std::vector<const Clip*> out;
    for (const auto& c : clips)
        out.push_back (&c);
    return out;
}
} // namespace morvane::test
