#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane
{
/** Builds a Standard MIDI File directly as bytes, laid out as
    juce::MidiFile::writeTo lays it out (running status for channel messages,
    an end-of-track event at the last event's time), without a heap object per
    event. */
class SmfBytes
{
public:
    /** Starts the file: "MThd", format, the number of tracks, ticks per quarter. */
    SmfBytes (int format, int numTracks, int ticksPerQuarterNote);

    void beginTrack();

    /** Room for this many more bytes, so a large track is not copied as it grows. */
    void reserve (size_t moreBytes) { data.reserve (data.size() + moreBytes); }

    /** A channel message of 2 or 3 bytes at tick (not before the last one). */
    void channelEvent (uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2);
    void channelEvent (uint32_t tick, uint8_t status, uint8_t data1);

    /** A meta event: FF type length data. */
    void metaEvent (uint32_t tick, uint8_t type, const void* data, size_t size);

    /** Adds the end-of-track event and fills in the chunk's length. */
    void endTrack();

    const std::vector<uint8_t>& bytes() const noexcept { return data; }
    std::vector<uint8_t>&& take() noexcept { return std::move (data); }

    static void appendVariableLength (std::vector<uint8_t>& out, uint32_t value);

private:
    void delta (uint32_t tick);
    void bigEndian (uint32_t value, int numBytes);

    std::vector<uint8_t> data;
    size_t trackStart = 0;
    uint32_t lastTick = 0;
    uint8_t lastStatus = 0;
    bool firstEvent = true;
};
} // namespace morvane
