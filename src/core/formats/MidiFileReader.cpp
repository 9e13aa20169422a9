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

    enum Kind : uint8
    {
        other,
        noteOn, // status 0x9n, velocity above 0
        noteOff, // status 0x8n, or 0x9n with velocity 0
        controller // status 0xBn, controller 1 or 11
    };

    struct Event
    {
        double time;
        Kind kind;
        uint8 status, data1, data2;
    };

    /** Calls fn with the track's events as JUCE's track reader parses them:
        same delta and running-status handling, same message lengths (JUCE's
        own parser), same stop at the first malformed event. Stops early when
        fn returns false. */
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

            const auto* raw = m.getRawData();
            const auto status = raw[0];
            const auto type = status & 0xf0;
            Event e { time, other, status, 0, 0 };

            if (type == 0x80 || type == 0x90 || type == 0xb0)
            {
                e.data1 = raw[1];
                e.data2 = raw[2];

                if (type == 0xb0)
                    e.kind = (e.data1 == 1 || e.data1 == 11) ? controller : other;
                else
                    e.kind = (type == 0x90 && e.data2 != 0) ? noteOn : noteOff;
            }

            if ((status & 0xf0) != 0xf0)
                lastStatusByte = status;

            if (! fn (e))
                break;
        }
    }

    /** JUCE sorts each track it reads so that, at equal times, note-offs come
        before note-ons. The times never decrease, so that sort changes nothing
        unless a note-off follows a note-on at the same time: this spots it. */
    struct OrderCheck
    {
        double runTime = -1.0;
        bool runHasNoteOn = false;

        bool keepsOrder (const Event& e) noexcept
        {
            if (e.time != runTime)
            {
                runTime = e.time;
                runHasNoteOn = false;
            }

            if (e.kind == noteOff && runHasNoteOn)
                return false;

            runHasNoteOn = runHasNoteOn || e.kind == noteOn;
            return true;
        }
    };

    /** JUCE's sort, for a track that needs it: the same algorithm and
        comparison, so the same order. O(n log n), where everything else here
        is linear. */
    std::vector<int> juceOrder (const std::vector<Event>& events)
    {
        std::vector<int> order (events.size());

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;

        std::stable_sort (order.begin(), order.end(), [&events] (int ia, int ib)
                          {
                              const auto& a = events[(size_t) ia];
                              const auto& b = events[(size_t) ib];

                              if (a.time < b.time)
                                  return true;
                              if (b.time < a.time)
                                  return false;

                              return a.kind == noteOff && b.kind == noteOn;
                          });
        return order;
    }

    int clampToInt (long long v) noexcept
    {
        return (int) std::clamp (v, (long long) std::numeric_limits<int>::min(), (long long) std::numeric_limits<int>::max());
    }

    /** Source ticks beyond 2^53 are not exact in JUCE's double times anyway;
        capping them keeps every product below in 64 bits. */
    long long sourceTick (double time) noexcept
    {
        constexpr auto cap = 1LL << 53;
        return time >= (double) cap ? cap : (long long) time;
    }

    /** Pairs a track's notes in one pass over its events (in the order JUCE's
        reader leaves them): a note-off of a pitch ends every note of that
        pitch still waiting, on any channel; a note-on whose key (channel and
        pitch) already sounds is first preceded by the note-off that
        updateMatchedPairs would have inserted there. */
    class TrackPairer
    {
    public:
        /** Room for the notes and points a track of this size can hold at
            most (three bytes an event), up to a bound; growing instead would
            copy them again and again. */
        explicit TrackPairer (juce::uint32 chunkSize)
        {
            const auto most = (size_t) std::min (chunkSize / 3, (juce::uint32) 1 << 20);
            notes.reserve (most);
        }

        void add (const Event& e)
        {
            const auto t = sourceTick (e.time);

            if (e.kind == noteOn)
            {
                auto& key = sounding[e.status & 0x0f][e.data1];

                // The inserted note-off is built by MidiMessage::noteOff,
                // which keeps only 7 bits of the note number.
                if (key)
                    endWaiting (e.data1 & 0x7f, t);

                key = true;
                waiting[e.data1].push_back ((int) notes.size());
                notes.push_back ({ t, -1, e.data1, e.data2 });
            }
            else if (e.kind == noteOff)
            {
                sounding[e.status & 0x0f][e.data1] = false;
                endWaiting (e.data1, t);
            }
            else if (e.kind == controller)
            {
                (e.data1 == 1 ? cc1 : cc11).push_back ({ t, e.data2 });
            }
        }

        std::optional<ImportedClip> finish (int resolution, int trackNumber) const
        {
            const auto toTicks = [resolution] (long long t) { return t * ticksPerQuarter / resolution; };
            auto minTick = std::numeric_limits<long long>::max();
            long long maxTick = 0;

            // Notes without a note-off, or with one less than a source tick later, are dropped.
            const auto kept = [] (const Pending& n) { return n.off >= 0 && n.off - n.on >= 1; };

            for (const auto& n : notes)
            {
                if (kept (n))
                {
                    minTick = std::min (minTick, toTicks (n.on));
                    maxTick = std::max (maxTick, toTicks (n.on) + toTicks (n.off - n.on));
                }
            }

            for (const auto* points : { &cc1, &cc11 })
            {
                for (const auto& p : *points)
                {
                    minTick = std::min (minTick, toTicks (p.tick));
                    maxTick = std::max (maxTick, toTicks (p.tick));
                }
            }

            if (minTick == std::numeric_limits<long long>::max())
                return {};

            ImportedClip clip;
            clip.notes.reserve (notes.size());
            clip.cc1Points.reserve (cc1.size());
            clip.cc11Points.reserve (cc11.size());
            clip.track = trackNumber;
            clip.startQ = 0;
            clip.lengthQ = clampToInt (std::max (1LL, (maxTick - minTick + ticksPerQuarter - 1) / ticksPerQuarter));

            for (const auto& n : notes)
                if (kept (n))
                    clip.notes.push_back ({ n.pitch, clampToInt (toTicks (n.on) - minTick), clampToInt (toTicks (n.off - n.on)), n.velocity });

            for (const auto& p : cc1)
                clip.cc1Points.push_back ({ clampToInt (toTicks (p.tick) - minTick), p.value });

            for (const auto& p : cc11)
                clip.cc11Points.push_back ({ clampToInt (toTicks (p.tick) - minTick), p.value });

            return clip;
        }

    private:
        struct Pending
        {
            long long on, off; // source ticks; off -1 while none is found
            int pitch, velocity;
        };

        struct Point
        {
            long long tick;
            int value;
        };

        void endWaiting (int pitch, long long off)
        {
            for (auto index : waiting[pitch])
                notes[(size_t) index].off = off;

            waiting[pitch].clear();
        }

        std::vector<Pending> notes;
        std::vector<Point> cc1, cc11;
        // A malformed event can carry a "note number" up to 255; JUCE pairs
        // those too.
        std::vector<int> waiting[256];
        bool sounding[16][256] = {};
    };

    std::optional<ImportedClip> clipOfTrack (const Chunk& chunk, int resolution, int trackNumber)
    {
        auto pairer = std::make_unique<TrackPairer> (chunk.size);
        OrderCheck check;
        bool inOrder = true;

        // Most tracks are already in JUCE's order and are paired as they are read.
        parseTrack (chunk.data, (int) chunk.size, [&] (const Event& e)
                    {
                        inOrder = check.keepsOrder (e);

                        if (inOrder)
                            pairer->add (e);

                        return inOrder;
                    });

        if (! inOrder)
        {
            std::vector<Event> events;
            events.reserve (chunk.size / 3);
            parseTrack (chunk.data, (int) chunk.size, [&] (const Event& e)
                        {
                            events.push_back (e);
                            return true;
                        });

            pairer = std::make_unique<TrackPairer> (chunk.size);

            for (auto index : juceOrder (events))
                pairer->add (events[(size_t) index]);
        }

        return pairer->finish (resolution, trackNumber);
    }
} // namespace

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

bool readMidiFileClips (const void* data, size_t numBytes, std::vector<ImportedClip>& out)
{
    const auto layout = locate (static_cast<const uint8*> (data), numBytes);

    if (! layout.has_value())
        return false;

    out.clear();
    const auto resolution = layout->timeFormat > 0 ? (int) layout->timeFormat : 480;
    int trackIndex = 0;

    for (const auto& chunk : layout->chunks)
        if (chunk.isTrack)
            if (auto clip = clipOfTrack (chunk, resolution, ++trackIndex))
                out.push_back (std::move (*clip));

    return ! out.empty();
}

bool readMidiFileClips (const juce::File& file, std::vector<ImportedClip>& out)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // In one piece: growing the block while reading would copy it repeatedly.
    juce::MemoryBlock data ((size_t) juce::jlimit ((juce::int64) 0, (juce::int64) MidiFileReader::maxFileSize, in.getTotalLength()));
    const auto got = in.read (data.getData(), (int) data.getSize());
    return readMidiFileClips (data.getData(), (size_t) juce::jmax (0, got), out);
}
} // namespace morvane
