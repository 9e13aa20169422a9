#include "core/formats/MidiFileReader.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace morvane
{
namespace
{
    using juce::uint8;

    //==============================================================================
    // File layout

    struct Chunk
    {
        bool isTrack; // "MTrk"; other chunks take a track's place but hold nothing
        const uint8* data;
        juce::uint32 size;
    };

    struct Layout
    {
        const uint8* header; // the 6 bytes after the header chunk's length
        short timeFormat;
        std::vector<Chunk> chunks;
    };

    juce::uint32 readU32 (const uint8* d) noexcept { return juce::ByteOrder::bigEndianInt (d); }
    juce::uint16 readU16 (const uint8* d) noexcept { return juce::ByteOrder::bigEndianShort (d); }

    /** Finds the header and the declared chunks as JUCE's reader does, but
        skips a header chunk's bytes beyond the first 6 and ignores what
        follows the declared chunks. */
    std::optional<Layout> locate (const uint8* d, size_t size)
    {
        size = std::min (size, MidiFileReader::maxFileSize);

        const auto take = [&] (size_t n) -> const uint8*
        {
            if (size < n)
                return nullptr;

            const auto* p = d;
            d += n;
            size -= n;
            return p;
        };

        auto* tag = take (4);

        if (tag == nullptr)
            return {};

        if (readU32 (tag) != juce::ByteOrder::bigEndianInt ("MThd"))
        {
            // A RIFF (RMID) wrapper: JUCE looks for the header among the next eight words.
            if (readU32 (tag) != juce::ByteOrder::bigEndianInt ("RIFF"))
                return {};

            bool found = false;

            for (int i = 0; i < 8 && ! found; ++i)
            {
                if ((tag = take (4)) == nullptr)
                    return {};

                found = readU32 (tag) == juce::ByteOrder::bigEndianInt ("MThd");
            }

            if (! found)
                return {};
        }

        auto* lengthField = take (4);

        if (lengthField == nullptr)
            return {};

        const auto headerLength = readU32 (lengthField);

        if (headerLength < 6 || headerLength > size)
            return {};

        Layout layout;
        layout.header = take (headerLength);

        const auto fileType = readU16 (layout.header);
        const auto numTracks = readU16 (layout.header + 2);

        if (fileType > 2 || (fileType == 0 && numTracks != 1))
            return {};

        layout.timeFormat = (short) readU16 (layout.header + 4);

        // JUCE counts tracks in a short: 32768 or more read as none.
        for (int i = 0; i < (int) (short) numTracks; ++i)
        {
            auto* chunkHeader = take (8);

            if (chunkHeader == nullptr)
                return {};

            const auto chunkSize = readU32 (chunkHeader + 4);
            auto* body = take (chunkSize);

            if (body == nullptr)
                return {};

            layout.chunks.push_back ({ readU32 (chunkHeader) == juce::ByteOrder::bigEndianInt ("MTrk"), body, chunkSize });
        }

        return layout;
    }

    //==============================================================================
    // One track

    /** Calls fn with each event of the track as JUCE's track reader parses
        it: same delta and running-status handling, same message lengths
        (JUCE's own parser), same stop at the first malformed event. */
    template <typename Fn>
    void parseTrack (const uint8* data, int size, Fn&& fn)
    {
        double time = 0;
        uint8 lastStatusByte = 0;

        while (size > 0)
        {
            const auto delay = juce::MidiMessage::readVariableLengthValue (data, size);

            if (! delay.isValid())
                break;

            data += delay.bytesUsed;
            size -= delay.bytesUsed;
            time += delay.value;

            if (size <= 0)
                break;

            int messageSize = 0;
            const juce::MidiMessage m (data, size, messageSize, lastStatusByte, time);

            if (messageSize <= 0)
                break;

            size -= messageSize;
            data += messageSize;

            const auto status = m.getRawData()[0];

            if ((status & 0xf0) != 0xf0)
                lastStatusByte = status;

            fn (m);
        }
    }

    int clampToInt (long long v) noexcept
    {
        return (int) std::clamp (v, (long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max());
    }

    long long floorDiv (long long a, long long b) noexcept
    {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }

    /** Source ticks beyond 2^53 are not exact in double times anyway;
        capping them keeps every product below in 64 bits. */
    long long sourceTick (double time) noexcept
    {
        constexpr auto cap = 1LL << 53;
        return time >= (double) cap ? cap : (long long) time;
    }

    /** Source ticks to ours: t × 960 / resolution, truncated. Most files use
        a divisor of 960, whose scale needs no 64-bit division per event. */
    struct TickScale
    {
        explicit TickScale (int r) : resolution (r), factor (ticksPerQuarter % r == 0 ? ticksPerQuarter / r : 0) {}

        long long operator() (long long t) const noexcept { return factor != 0 ? t * factor : t * ticksPerQuarter / resolution; }

        long long resolution, factor;
    };

    struct RawNote
    {
        long long on, off; // source ticks; off -1 while none is found
        int pitch, velocity;
    };

    struct RawPoint
    {
        long long tick;
        int value;
    };

    struct RawTrack
    {
        std::vector<RawNote> notes;
        std::vector<RawPoint> cc1, cc11;
        bool hasChannelEvents = false;

        // Gathered while reading, so that placing the clip needs no second
        // pass over a large track: kept notes in our ticks before a pickup
        // shift, CC1/CC11 points in source ticks.
        size_t keptNotes = 0;
        long long firstNoteStart = std::numeric_limits<long long>::max();
        long long lastNoteEnd = std::numeric_limits<long long>::min();
        long long firstPoint = std::numeric_limits<long long>::max();
        long long lastPoint = std::numeric_limits<long long>::min();
    };

    /** A note of at least one source tick is kept; others are left out. */
    bool isKept (const RawNote& n) noexcept { return n.off >= 0 && n.off - n.on >= 1; }

    /** A kept note's length in our ticks: one at least, as a note shorter
        than a tick of ours (a file above 960 per quarter) still sounds. */
    long long lengthOf (const RawNote& n, const TickScale& toTicks) noexcept { return std::max (1LL, toTicks (n.off - n.on)); }

    struct MetaAt
    {
        long long tick;
        int a, b; // tempo: microseconds; time signature: numerator, denominator
    };

    /** Pairs notes per channel and pitch, first on first off. One set of
        queues serves every track of a file; only the keys a track used are
        reset after it. */
    class Pairer
    {
    public:
        explicit Pairer (TickScale scale) : toTicks (scale), queues (16 * 256) {}

        void noteOn (RawTrack& track, int channel, int pitch, long long tick, int velocity)
        {
            const auto key = channel * 256 + pitch;
            auto& q = queues[(size_t) key];

            if (q.items.empty())
                used.push_back (key);

            q.items.push_back ((int) track.notes.size());
            track.notes.push_back ({ tick, -1, pitch, velocity });
        }

        void noteOff (RawTrack& track, int channel, int pitch, long long tick)
        {
            auto& q = queues[(size_t) (channel * 256 + pitch)];

            if (q.head < q.items.size())
            {
                auto& note = track.notes[(size_t) q.items[q.head++]];
                note.off = tick;

                if (isKept (note))
                {
                    const auto start = toTicks (note.on);
                    ++track.keptNotes;
                    track.firstNoteStart = std::min (track.firstNoteStart, start);
                    track.lastNoteEnd = std::max (track.lastNoteEnd, start + lengthOf (note, toTicks));
                }
            }

            if (q.head == q.items.size())
            {
                q.items.clear();
                q.head = 0;
            }
        }

        void endTrack()
        {
            for (auto key : used)
            {
                queues[(size_t) key].items.clear();
                queues[(size_t) key].head = 0;
            }

            used.clear();
        }

    private:
        struct Queue
        {
            std::vector<int> items;
            size_t head = 0;
        };

        TickScale toTicks;
        std::vector<Queue> queues;
        std::vector<int> used;
    };

    RawTrack readTrack (const Chunk& chunk, Pairer& pairer, std::vector<MetaAt>& tempos, std::vector<MetaAt>& signatures,
                        juce::String& name)
    {
        RawTrack track;
        track.notes.reserve ((size_t) std::min (chunk.size / 6, (juce::uint32) 1 << 20));
        bool named = false;

        parseTrack (chunk.data, (int) chunk.size, [&] (const juce::MidiMessage& m)
                    {
                        const auto* raw = m.getRawData();
                        const auto status = raw[0];
                        const auto type = status & 0xf0;
                        const auto t = sourceTick (m.getTimeStamp());

                        if (type != 0xf0)
                            track.hasChannelEvents = true;

                        if (type == 0x90 && raw[2] != 0)
                        {
                            pairer.noteOn (track, status & 0x0f, raw[1], t, raw[2]);
                        }
                        else if (type == 0x80 || type == 0x90)
                        {
                            pairer.noteOff (track, status & 0x0f, raw[1], t);
                        }
                        else if (type == 0xb0 && (raw[1] == 1 || raw[1] == 11))
                        {
                            (raw[1] == 1 ? track.cc1 : track.cc11).push_back ({ t, raw[2] });
                            track.firstPoint = std::min (track.firstPoint, t);
                            track.lastPoint = std::max (track.lastPoint, t);
                        }
                        else if (m.isTempoMetaEvent())
                        {
                            tempos.push_back ({ t, juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6), 0 });
                        }
                        else if (m.isTimeSignatureMetaEvent())
                        {
                            // Read here, not by JUCE: its reader shifts by the
                            // file's exponent unchecked. An exponent past 2^7 is
                            // no metre a file can hold and reads as 0 (ignored).
                            const auto* meta = m.getMetaEventData();
                            const auto length = m.getMetaEventLength();
                            const int n = length > 0 ? meta[0] : 0;
                            const int d = length > 1 && meta[1] <= 7 ? 1 << meta[1] : 0;
                            signatures.push_back ({ t, n, d });
                        }
                        else if (m.isTrackNameEvent() && ! named)
                        {
                            name = m.getTextFromTextMetaEvent();
                            named = true;
                        }
                    });

        pairer.endTrack();
        return track;
    }

    /** The document's time signature and the shift that puts the bar after
        a pickup on a bar line: a file that opens with one short bar (a
        signature followed by another exactly one of its bars later) holds a
        pickup. */
    void readTimeSignatures (std::vector<MetaAt> signatures, int resolution, MidiFileContent& content)
    {
        std::stable_sort (signatures.begin(), signatures.end(), [] (const MetaAt& a, const MetaAt& b) { return a.tick < b.tick; });

        const auto timingOf = [&content] (const MetaAt& e)
        {
            auto t = content.timing;
            t.timeSigNumerator = e.a;
            t.timeSigDenominator = e.b;
            return t.sanitised();
        };

        if (signatures.empty())
            return;

        content.hasTimeSignature = true;
        content.laterTimeSignatures = (int) signatures.size() - 1;
        auto first = timingOf (signatures[0]);

        if (signatures.size() > 1 && signatures[0].tick == 0)
        {
            const auto second = timingOf (signatures[1]);
            const auto secondAt = signatures[1].tick * ticksPerQuarter / resolution;

            if (secondAt == first.barTicks() && secondAt < second.barTicks())
            {
                content.pickupShiftTicks = (int) (second.barTicks() - secondAt);
                first = second;
            }
        }

        content.timing = first;
    }

    std::optional<ImportedClip> clipOf (const RawTrack& raw, int resolution, int trackNumber, MidiFileContent& content)
    {
        const auto shift = (long long) content.pickupShiftTicks;
        const TickScale toTicks (resolution);
        const auto at = [&] (long long t) { return toTicks (t) + shift; };

        content.droppedNotes += (int) (raw.notes.size() - raw.keptNotes);

        auto first = std::numeric_limits<long long>::max();
        auto last = std::numeric_limits<long long>::min();

        if (raw.keptNotes > 0)
        {
            first = raw.firstNoteStart + shift;
            last = raw.lastNoteEnd + shift;
        }

        // Our ticks grow with the source's, so the extreme points stay extreme.
        if (! raw.cc1.empty() || ! raw.cc11.empty())
        {
            first = std::min (first, at (raw.firstPoint));
            last = std::max (last, at (raw.lastPoint));
        }

        if (first == std::numeric_limits<long long>::max())
            return {};

        // The clip starts on the bar of its first event, at a whole quarter.
        const auto bar = (long long) content.timing.barTicks();
        const auto startQ = floorDiv (floorDiv (first, bar) * bar, ticksPerQuarter);
        const auto base = startQ * ticksPerQuarter;

        ImportedClip clip;
        clip.track = trackNumber;
        clip.startQ = clampToInt (startQ);
        clip.lengthQ = clampToInt (std::max (1LL, (last - base + ticksPerQuarter - 1) / ticksPerQuarter));
        clip.notes.reserve (raw.keptNotes);
        clip.cc1Points.reserve (raw.cc1.size());
        clip.cc11Points.reserve (raw.cc11.size());

        for (const auto& n : raw.notes)
            if (isKept (n))
                clip.notes.push_back ({ n.pitch, clampToInt (at (n.on) - base), clampToInt (lengthOf (n, toTicks)), n.velocity });

        for (const auto& p : raw.cc1)
            clip.cc1Points.push_back ({ clampToInt (at (p.tick) - base), p.value });

        for (const auto& p : raw.cc11)
            clip.cc11Points.push_back ({ clampToInt (at (p.tick) - base), p.value });

        return clip;
    }
} // namespace

int MidiFileContent::numNotes() const noexcept
{
    size_t n = 0;

    for (const auto& c : clips)
        n += c.notes.size();

    return (int) n;
}

//==============================================================================
juce::MemoryBlock MidiFileReader::normalise (const void* data, size_t numBytes)
{
    const auto layout = locate (static_cast<const uint8*> (data), numBytes);

    if (! layout.has_value())
        return {};

    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.write (layout->header, 6);

    for (const auto& c : layout->chunks)
        out.write (c.data - 8, 8 + (size_t) c.size);

    return out.getMemoryBlock();
}

std::optional<MidiFileContent> MidiFileReader::read (const void* data, size_t numBytes)
{
    const auto layout = locate (static_cast<const uint8*> (data), numBytes);

    if (! layout.has_value())
        return std::nullopt;

    MidiFileContent content;
    content.format = juce::ByteOrder::bigEndianShort (layout->header);
    const auto resolution = layout->timeFormat > 0 ? (int) layout->timeFormat : 480;
    content.sourceTicksPerQuarter = resolution;

    Pairer pairer { TickScale (resolution) };
    std::vector<RawTrack> tracks;
    std::vector<MetaAt> tempos, signatures;

    for (const auto& chunk : layout->chunks)
    {
        if (! chunk.isTrack)
            continue;

        juce::String name;
        tracks.push_back (readTrack (chunk, pairer, tempos, signatures, name));
        content.trackNames.add (name);
    }

    content.hasConductor = content.format == 1 && tracks.size() > 1 && ! tracks.front().hasChannelEvents;
    content.numTracks = (int) tracks.size() - (content.hasConductor ? 1 : 0);

    if (! tempos.empty())
    {
        // The earliest; at one tick the first track's.
        const auto first = std::min_element (tempos.begin(), tempos.end(), [] (const MetaAt& a, const MetaAt& b) { return a.tick < b.tick; });
        content.hasTempo = true;
        content.laterTempoChanges = (int) tempos.size() - 1;
        content.timing.tempoBpm = Timing::tempoFromMicroseconds (first->a);
        content.timing = content.timing.sanitised();
    }

    readTimeSignatures (std::move (signatures), resolution, content);

    for (size_t i = content.hasConductor ? 1 : 0; i < tracks.size(); ++i)
        if (auto clip = clipOf (tracks[i], resolution, (int) i + (content.hasConductor ? 0 : 1), content))
            content.clips.push_back (std::move (*clip));

    return content;
}

std::optional<MidiFileContent> MidiFileReader::read (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    // In one piece: growing the block while reading would copy it repeatedly.
    juce::MemoryBlock data ((size_t) juce::jlimit ((juce::int64) 0, (juce::int64) maxFileSize, in.getTotalLength()));
    const auto got = in.read (data.getData(), (int) data.getSize());
    return read (data.getData(), (size_t) juce::jmax (0, got));
}

bool readMidiFileClips (const void* data, size_t numBytes, std::vector<ImportedClip>& out)
{
    auto content = MidiFileReader::read (data, numBytes);

    if (! content.has_value())
        return false;

    out = std::move (content->clips);
    return ! out.empty();
}

bool readMidiFileClips (const juce::File& file, std::vector<ImportedClip>& out)
{
    auto content = MidiFileReader::read (file);

    if (! content.has_value())
        return false;

    out = std::move (content->clips);
    return ! out.empty();
}
} // namespace morvane
