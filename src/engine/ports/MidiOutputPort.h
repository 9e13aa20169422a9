#pragma once

#include "core/base/Realtime.h"
#include "engine/ports/MidiOutputBackend.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/** The output of one MIDI channel: sends short messages on its channel to at
    most one open device. Sends do nothing while the port is closed.

    Sends run on the audio thread and never block or allocate; closing or
    destroying a port must not overlap a send (the owner serialises that). */
class MidiOutputPort
{
public:
    /** channel is clamped to 1 ... 16. The port starts closed. */
    explicit MidiOutputPort (int channel);
    ~MidiOutputPort();

    /** status in bits 0-7, data1 in bits 8-15, data2 in bits 16-23; data bytes
        masked to 7 bits. */
    static juce::uint32 packShortMessage (int status, int data1, int data2) noexcept;

    void sendNoteOn (int note, int velocity) noexcept MORVANE_NONBLOCKING;
    void sendNoteOff (int note) noexcept MORVANE_NONBLOCKING;
    void sendController (int number, int value) noexcept MORVANE_NONBLOCKING;
    /** value is the 14-bit bend, 8192 = centre. */
    void sendPitchBend (int value) noexcept MORVANE_NONBLOCKING;
    /** status is sent as given (low 8 bits), not combined with the channel.
        sampleOffset places it inside the current block where the device can. */
    void sendRaw (int status, int data1, int data2, int sampleOffset = 0) noexcept MORVANE_NONBLOCKING;
    /** Controller 123, value 0. */
    void allNotesOff() noexcept MORVANE_NONBLOCKING;

    /** Silences an open device, then closes it. */
    void close();

    bool isOpen() const noexcept        { return open; }
    int getChannel() const noexcept     { return channel; }
    /** -1 when no device is open. */
    int getDeviceId() const noexcept    { return deviceId; }
    const juce::String& getName() const noexcept { return name; }

private:
    friend class MidiPortBank;

    // Only the bank opens ports.
    void attach (int newDeviceId, std::unique_ptr<MidiOutputDevice> newDevice);
    void send (juce::uint32 packed, int sampleOffset = 0) noexcept MORVANE_NONBLOCKING;
    int channelStatus (int type) const noexcept { return type + channel - 1; }

    int channel;
    int deviceId = -1;
    juce::String name;
    bool open = false;
    std::unique_ptr<MidiOutputDevice> device;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputPort)
};
} // namespace morvane
