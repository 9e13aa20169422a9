/*
 * Packs each message into one word, folding the port's channel into channel statuses, and hands it
 * to the attached device; close silences the device before releasing it.
 */
#include "engine/ports/MidiOutputPort.h"

#include "core/model/Clip.h"

namespace morvane
{
// channel is declared before name, so the name shows the clamped value.
MidiOutputPort::MidiOutputPort (int channelNumber)
    : channel (clampChannel (channelNumber)),
      name ("Morvane Ch " + juce::String (channel))
{
}

MidiOutputPort::~MidiOutputPort()
{
    close();
}

juce::uint32 MidiOutputPort::packShortMessage (int status, int data1, int data2) noexcept
{
    // packShortMessage (0x90, 60, 100) gives 0x00643C90.
    return ((juce::uint32) status & 0xffu)
         | (((juce::uint32) data1 & 0x7fu) << 8)
         | (((juce::uint32) data2 & 0x7fu) << 16);
}

void MidiOutputPort::send (juce::uint32 packed, int sampleOffset) noexcept
{
    if (open && device != nullptr)
        device->sendShortMessageAt (packed, sampleOffset);
}

void MidiOutputPort::sendNoteOn (int note, int velocity) noexcept
{
    // channelStatus adds channel minus 1: on channel 3, 0x90 becomes 0x92.
    send (packShortMessage (channelStatus (0x90), note, velocity));
}

void MidiOutputPort::sendNoteOff (int note) noexcept
{
    send (packShortMessage (channelStatus (0x80), note, 0));
}

void MidiOutputPort::sendController (int number, int value) noexcept
{
    send (packShortMessage (channelStatus (0xb0), number, value));
}

void MidiOutputPort::sendPitchBend (int value) noexcept
{
    // The 14-bit value splits into its low and high seven bits: 8192 sends 0 then 64.
    send (packShortMessage (channelStatus (0xe0), value & 0x7f, (value >> 7) & 0x7f));
}

void MidiOutputPort::sendRaw (int status, int data1, int data2, int sampleOffset) noexcept
{
    send (packShortMessage (status, data1, data2), sampleOffset);
}

void MidiOutputPort::allNotesOff() noexcept
{
    sendController (0x7b, 0);
}

void MidiOutputPort::close()
{
    if (device == nullptr)
        return;

    // A note left sounding on a closed cable would hang in the receiving DAW.
    if (open)
        allNotesOff();

    device.reset();
    open = false;
    deviceId = -1;
}

void MidiOutputPort::attach (int newDeviceId, std::unique_ptr<MidiOutputDevice> newDevice)
{
    // Any current device is closed first; a null device leaves the port closed.
    close();

    if (newDevice == nullptr)
        return;

    device = std::move (newDevice);
    deviceId = newDeviceId;
    open = true;
}
} // namespace morvane
