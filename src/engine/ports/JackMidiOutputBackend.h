#pragma once

#include "engine/ports/MidiOutputBackend.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/** MIDI output through a JACK client of our own with one MIDI output port per
    track ("Track 1" ... "Track 16"). Device i is port "Track i + 1".

    Sends stamp each message with the JACK frame of the block being processed
    plus its sample offset, and push it through a lock-free queue; the JACK
    process callback writes it into the port's buffer at that frame, one
    period later. So a host running in step with JACK gets its events out
    sample-accurately, with a constant latency of one period. Neither thread
    allocates or locks. libjack is loaded at run time: without it, or without
    a running server, connect() gives nullptr. */
class JackMidiOutputBackend : public MidiOutputBackend
{
public:
    static constexpr int numTrackPorts = 16;

    /** Opens the client (never starts a server) and registers its ports.
        nullptr when no JACK server runs. */
    static std::unique_ptr<JackMidiOutputBackend> connect (const juce::String& clientName = "Morvane");

    /** True when a JACK server answers. */
    static bool isServerRunning();

    ~JackMidiOutputBackend() override;

    int getNumDevices() override;
    bool getDeviceName (int index, juce::String& name) override;
    std::unique_ptr<MidiOutputDevice> openDevice (int index) override;
    int defaultDeviceForTrack (int trackIndex) override;
    /** Sets the port's alias (shown by DAWs that list aliases). */
    void setTrackLabel (int trackIndex, const juce::String& label) override;

    /** The client's name as the server gave it (it may add a suffix). */
    juce::String getClientName() const;
    /** The port's short name, e.g. "Track 3". */
    static juce::String portShortName (int trackIndex);

    /** Messages dropped because a queue or the pending list was full. */
    int getDroppedCount() const noexcept;

    class Client;

private:
    explicit JackMidiOutputBackend (std::shared_ptr<Client> c);

    std::shared_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiOutputBackend)
};
} // namespace morvane
