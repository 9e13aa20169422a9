/*
 * Appends a Standard MIDI File to one byte vector. The constructor writes the header chunk. Each
 * track needs beginTrack, then events at non-decreasing ticks, then endTrack, which patches the
 * four zero length bytes. Per-track last tick, last status and first-event flag drive delta times
 * and running status.
 */
#include "core/formats/SmfBytes.h"

#include <utility>

namespace morvane
{
SmfBytes::SmfBytes (int format, int numTracks, int ticksPerQuarterNote)
{
    data.insert (data.end(), { 'M', 'T', 'h', 'd' });
    bigEndian (6, 4);
    bigEndian ((uint32_t) format, 2);
    bigEndian ((uint32_t) numTracks, 2);
    bigEndian ((uint32_t) ticksPerQuarterNote, 2);
}

void SmfBytes::beginTrack()
{
    data.insert (data.end(), { 'M', 'T', 'r', 'k', 0, 0, 0, 0 });
    trackStart = data.size();
    lastTick = 0;
    lastStatus = 0;
    firstEvent = true;
}

void SmfBytes::delta (uint32_t tick)
{
    // A tick earlier than the last becomes delta 0 instead of a wrapped unsigned difference.
    appendVariableLength (data, tick > lastTick ? tick - lastTick : 0);
    lastTick = tick;
}

void SmfBytes::channelEvent (uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2)
{
    delta (tick);

    // Running status as JUCE writes it: never for the track's first event.
    if (status != lastStatus || firstEvent)
        data.push_back (status);

    data.push_back (data1);
    data.push_back (data2);
    lastStatus = status;
    firstEvent = false;
}

void SmfBytes::channelEvent (uint32_t tick, uint8_t status, uint8_t data1)
{
    delta (tick);

    if (status != lastStatus || firstEvent)
        data.push_back (status);

    data.push_back (data1);
    lastStatus = status;
    firstEvent = false;
}

void SmfBytes::metaEvent (uint32_t tick, uint8_t type, const void* bytes, size_t size)
{
    delta (tick);
    data.push_back (0xff);
    data.push_back (type);
    appendVariableLength (data, (uint32_t) size);
    const auto* p = static_cast<const uint8_t*> (bytes);
    data.insert (data.end(), p, p + size);
    // 0xff is never a channel status, so the next channel event writes its status byte again.
    lastStatus = 0xff;
    firstEvent = false;
}

void SmfBytes::endTrack()
{
    data.insert (data.end(), { 0, 0xff, 0x2f, 0 });
    // Counts from just past the placeholder, including the end-of-track bytes just appended.
    const auto length = (uint32_t) (data.size() - trackStart);

    for (int i = 0; i < 4; ++i)
        data[trackStart - 4 + (size_t) i] = (uint8_t) (length >> (24 - 8 * i));
}

void SmfBytes::appendVariableLength (std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;

    do
    {
        // Groups of 7 bits are collected least significant first, then sent most significant first
        // with bit 7 set on all but the last; e.g. 200 gives groups 0x48, 0x01 and bytes 0x81
        // 0x48. Five groups cover any 32-bit value.
        groups[n++] = (uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);

    while (n > 1)
        out.push_back ((uint8_t) (groups[--n] | 0x80));

    out.push_back (groups[0]);
}

void SmfBytes::bigEndian (uint32_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        data.push_back ((uint8_t) (value >> (8 * i)));
}
} // namespace morvane
