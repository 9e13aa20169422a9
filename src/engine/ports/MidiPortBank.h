#pragma once

#include "core/base/Realtime.h"
#include "engine/ports/MidiOutputBackend.h"
#include "engine/ports/MidiOutputPort.h"

#include <array>
#include <memory>

namespace morvane
{
/** The 16 per-channel output ports (index i = channel i + 1 = track i + 1),
    connected to devices of one backend.

    The bank has no lock: sends come from the audio thread, while closeAll,
    openDevices and autoConnect run on the message thread and replace or close
    ports; the owner must keep those from overlapping a send. */
class MidiPortBank
{
public:
    static constexpr int numPorts = 16;

    /** All ports closed. The backend must outlive the bank. */
    explicit MidiPortBank (MidiOutputBackend& backend);
    ~MidiPortBank();

    /** The port of a channel; channels outside 1 ... 16 are clamped. */
    MidiOutputPort& portForChannel (int channel) noexcept MORVANE_NONBLOCKING;
    const MidiOutputPort& portForChannel (int channel) const noexcept;

    void sendNoteOn (int channel, int note, int velocity) noexcept;
    void sendNoteOff (int channel, int note) noexcept;
    void sendController (int channel, int number, int value) noexcept;
    void sendPitchBend (int channel, int value) noexcept;

    /** All-notes-off on every open port, in channel order. */
    void allNotesOff() noexcept MORVANE_NONBLOCKING;

    /** Silences and closes every port. */
    void closeAll();

    /** Replaces all ports by fresh ones and opens deviceIds[i] for port i
        (-1 = none). Ids beyond the device count are skipped; a device that
        refuses to open leaves its port closed. True when any port opened.
        Ports obtained earlier from portForChannel are destroyed. */
    bool openDevices (const std::array<int, numPorts>& deviceIds);

    /** Opens "loopMIDI Port" for track 1 and "loopMIDI Port 1" ... "loopMIDI
        Port 15" for tracks 2-16, matched by exact name. False only when the
        system has no output devices; with devices but no matching name nothing
        opens and the result is still true. */
    bool autoConnect();

    /** The loopMIDI cable name wanted for a track index 0 ... 15. */
    static juce::String loopMidiPortName (int trackIndex);

    bool isAnyOpen() const noexcept { return anyOpen; }

    /** True when at least one port has a device open (isAnyOpen is also true
        when devices exist but none was chosen). */
    bool hasAnyOpenOutput() const noexcept;

private:
    MidiOutputBackend& backend;
    std::array<std::unique_ptr<MidiOutputPort>, numPorts> ports;
    bool anyOpen = false;

    JUCE_DECLARE_NON_COPYABLE (MidiPortBank)
};
} // namespace morvane
