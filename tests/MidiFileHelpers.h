/*
 * Builds and inspects MIDI file bytes for the tests. TrackBody, chunk and smf assemble a Standard
 * MIDI File piece by piece, and FileShape lets the header declare other values and carry extra or
 * trailing bytes, so malformed files are as easy to make as good ones. bytesOf, readBytes and
 * block move data between JUCE objects, files and byte vectors. describe and tracksOf turn events
 * and imported clips into text lines, so a whole file compares in one EXPECT_EQ. runMidoScript
 * runs an outside Python reader on written files, and ScratchFolder gives each test a folder that
 * is deleted with it.
 */
#pragma once

#include "core/model/ImportedClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane::test
{
/** One event as text ("960 on 1 60 100", "0 tempo 120", ...), for comparing files. */
inline juce::String describeEvent (const juce::MidiMessage& m)
{
    const auto t = juce::String ((juce::int64) m.getTimeStamp()) + " ";

    if (m.isNoteOn())
        return t + "on " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity());
    if (m.isNoteOff())
        return t + "off " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber());
    if (m.isController())
        return t + "cc" + juce::String (m.getControllerNumber()) + " " + juce::String (m.getChannel()) + " " + juce::String (m.getControllerValue());
    if (m.isTrackNameEvent())
        return t + "name " + m.getTextFromTextMetaEvent();
    // Tempo as beats per minute: 0.5 s per quarter gives 60 / 0.5 = 120.
    if (m.isTempoMetaEvent())
        return t + "tempo " + juce::String (juce::roundToInt (60.0 / m.getTempoSecondsPerQuarterNote()));
    if (m.isTimeSignatureMetaEvent())
    {
        int n = 0, d = 0;
        m.getTimeSignatureInfo (n, d);
        return t + "timesig " + juce::String (n) + "/" + juce::String (d);
    }
    return t + "other";
}

using Bytes = std::vector<juce::uint8>;

// Writes v as a MIDI variable-length number: 7-bit groups, most significant first, with the top
// bit set on every byte but the last. 960 = 7 × 128 + 64 becomes 0x87 0x40, and 0 becomes one zero
// byte.
inline void appendVariableLength (Bytes& out, juce::uint32 v)
{
    // The lowest group goes in first, and each higher group is put in front of it.
    Bytes groups { (juce::uint8) (v & 0x7f) };

    while ((v >>= 7) != 0)
        groups.insert (groups.begin(), (juce::uint8) ((v & 0x7f) | 0x80));

    out.insert (out.end(), groups.begin(), groups.end());
}

/** The body of a track chunk, written event by event; anything goes, so
    malformed tracks can be built as well. */
struct TrackBody
{
    // Exactly the bytes given; no end-of-track meta is added unless an event writes one.
    Bytes bytes;

    // Appends a delta and the data bytes as given, each cut to 8 bits. No status is checked, so
    // running status and invalid bytes go in unchanged. Returns the body for chaining.
    TrackBody& event (juce::uint32 delta, std::initializer_list<int> data)
    {
        appendVariableLength (bytes, delta);
        for (auto b : data)
            bytes.push_back ((juce::uint8) b);
        return *this;
    }
};

// A chunk is its 4-character tag, the body's length as four big-endian bytes, then the body; tag
// must point at no fewer than 4 characters.
inline Bytes chunk (const char* tag, const Bytes& body)
{
    Bytes out (tag, tag + 4);
    const auto n = (juce::uint32) body.size();
    for (int shift : { 24, 16, 8, 0 })
        out.push_back ((juce::uint8) (n >> shift));
    out.insert (out.end(), body.begin(), body.end());
    return out;
}

/** Header fields, and the two things JUCE's reader refuses but files carry:
    extra header bytes and bytes after the last declared chunk. */
struct FileShape
{
    // Ticks per quarter, written as a 16-bit field; a value with the top bit set is an SMPTE time
    // format.
    int timeFormat = 960;
    int format = 1;
    int declaredTracks = -1; // -1: the number of chunks given
    // Bytes appended inside MThd, so its declared length grows past 6.
    Bytes extraHeader;
    Bytes trailing;
};

inline FileShape withTimeFormat (int timeFormat)
{
    FileShape s;
    s.timeFormat = timeFormat;
    return s;
}

// Each header field goes out as two big-endian bytes, e.g. 960 as 0x03 0xc0. Chunks are copied as
// given, so a non-track chunk keeps its place and counts toward the declared tracks.
inline Bytes smf (const std::vector<Bytes>& chunks, const FileShape& shape = {})
{
    Bytes header;
    const auto tracks = shape.declaredTracks >= 0 ? shape.declaredTracks : (int) chunks.size();
    for (int v : { shape.format, tracks, shape.timeFormat })
    {
        header.push_back ((juce::uint8) (v >> 8));
        header.push_back ((juce::uint8) v);
    }
    header.insert (header.end(), shape.extraHeader.begin(), shape.extraHeader.end());

    auto out = chunk ("MThd", header);
    for (const auto& c : chunks)
        out.insert (out.end(), c.begin(), c.end());
    out.insert (out.end(), shape.trailing.begin(), shape.trailing.end());
    return out;
}

// Wraps each track body in its own MTrk chunk, in order.
inline Bytes smf (const std::vector<TrackBody>& tracks, const FileShape& shape = {})
{
    std::vector<Bytes> chunks;
    for (const auto& t : tracks)
        chunks.push_back (chunk ("MTrk", t.bytes));
    return smf (chunks, shape);
}

inline juce::MemoryBlock block (const Bytes& b) { return { b.data(), b.size() }; }

// Serialises through JUCE's writer as a format 1 file, the form the writer tests compare against.
inline Bytes bytesOf (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    const auto* d = static_cast<const juce::uint8*> (out.getData());
    return Bytes (d, d + out.getDataSize());
}

/** One line per event: "tick what", e.g. "7800 on 3 60 127", "0 name Track 1". */
inline std::string describe (const juce::MidiMessage& m)
{
    auto tick = juce::String ((juce::int64) m.getTimeStamp()) + " ";

    if (m.isTrackNameEvent())
        return (tick + "name " + m.getTextFromTextMetaEvent()).toStdString();
    if (m.isTempoMetaEvent())
        return (tick + "tempo " + juce::String (juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6))).toStdString();
    if (m.isTimeSignatureMetaEvent())
        return (tick + "timesig " + juce::String::toHexString (m.getMetaEventData(), m.getMetaEventLength(), 1)).toStdString();
    if (m.isEndOfTrackMetaEvent())
        return (tick + "end").toStdString();
    // The on/off word comes from the status nibble, not from JUCE's velocity-zero rule, and the
    // third byte is printed raw, so a velocity-0 note-on reads "on ... 0".
    if (m.isNoteOnOrOff())
        return (tick + ((m.getRawData()[0] & 0xf0) == 0x90 ? "on " : "off ") + juce::String (m.getChannel()) + " "
                + juce::String (m.getNoteNumber()) + " " + juce::String (m.getRawData()[2]))
            .toStdString();
    // Anything else, controllers included, is printed as hex of its raw bytes, e.g. "480 b0 0b
    // 7f".
    return (tick + juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 1)).toStdString();
}

using TrackLines = std::vector<std::string>;

/** The tracks of a file as JUCE reads them, without added note-offs. */
inline std::vector<TrackLines> tracksOf (const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    std::vector<TrackLines> out;

    // false asks JUCE not to add note-offs; an unreadable file gives no tracks.
    if (! file.readFrom (in, false))
        return out;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        TrackLines lines;
        for (const auto* e : *file.getTrack (t))
            lines.push_back (describe (e->message));
        out.push_back (lines);
    }

    return out;
}

inline Bytes readBytes (const juce::File& f)
{
    juce::MemoryBlock mb;
    // A missing or unreadable file gives empty bytes.
    f.loadFileAsData (mb);
    const auto* d = static_cast<const juce::uint8*> (mb.getData());
    return Bytes (d, d + mb.getSize());
}

/** "track 2, 1q: 60@0+480v100 | cc1 0:64 | cc11" */
inline std::string describe (const ImportedClip& c)
{
    juce::String s;
    s << "track " << c.track << ", " << c.startQ << "+" << c.lengthQ << "q:";
    for (const auto& n : c.notes)
        s << " " << n.pitch << "@" << n.startTick << "+" << n.lengthTicks << "v" << n.velocity;
    s << " | cc1";
    for (const auto& p : c.cc1Points)
        s << " " << p.tick << ":" << p.value;
    s << " | cc11";
    for (const auto& p : c.cc11Points)
        s << " " << p.tick << ":" << p.value;
    return s.toStdString();
}

inline std::vector<std::string> describe (const std::vector<ImportedClip>& clips)
{
    std::vector<std::string> out;
    for (const auto& c : clips)
        out.push_back (describe (c));
    return out;
}

/** Runs a Python script (which exits with code 3 when mido cannot be
    imported) under /usr/bin/python3 with the paths as arguments; its standard
    output, or nothing when Python or mido is missing. */
inline std::optional<juce::String> runMidoScript (const char* script, const juce::StringArray& paths)
{
#if JUCE_WINDOWS
    // Under Wine "/usr/bin/python3" is found and runs, but gets Windows paths.
    juce::ignoreUnused (script, paths);
    return std::nullopt;
#endif
    // Without this interpreter the result is empty, the same as when mido is missing.
    const juce::File python ("/usr/bin/python3");
    if (! python.existsAsFile())
        return std::nullopt;

    juce::StringArray args { python.getFullPathName(), "-c", script };
    args.addArray (paths);
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    // All output is read before waiting. Exit code 3 means mido is absent; any other exit code
    // still returns what was printed, which may be empty.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    if (process.getExitCode() == 3)
        return std::nullopt;
    return output;
}

/** A scratch folder, deleted with everything in it. */
struct ScratchFolder
{
    // TemporaryFile only picks an unused path; the constructor makes it a directory and the
    // destructor removes it with its contents.
    ScratchFolder() { folder.getFile().createDirectory(); }
    ~ScratchFolder() { folder.getFile().deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    juce::File get() const { return folder.getFile(); }

    juce::TemporaryFile folder;
};
} // namespace morvane::test
