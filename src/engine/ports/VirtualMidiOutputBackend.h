#pragma once

#include "engine/ports/MidiOutputBackend.h"

#include <functional>
#include <memory>

namespace morvane
{
/** One virtual MIDI output per track, made by us when the track opens it
    ("Morvane Track 1" ... "Morvane Track 16"): the Linux counterpart of the
    loopMIDI cables, which other programs on an ALSA sequencer can record
    from. Device i is the output of track i + 1. */
class VirtualMidiOutputBackend : public MidiOutputBackend
{
public:
    static constexpr int numTrackPorts = 16;

    /** Makes the output with the given name; nullptr when that fails. */
    using Factory = std::function<std::unique_ptr<MidiOutputDevice> (const juce::String& name)>;

    /** Uses juce::MidiOutput::createNewDevice. */
    VirtualMidiOutputBackend();
    explicit VirtualMidiOutputBackend (Factory factory);

    /** True where the system can make virtual outputs (an ALSA sequencer). */
    static bool isAvailable();

    static juce::String portName (int trackIndex);

    int getNumDevices() override { return numTrackPorts; }
    bool getDeviceName (int index, juce::String& name) override;
    std::unique_ptr<MidiOutputDevice> openDevice (int index) override;

private:
    Factory factory;

    JUCE_DECLARE_NON_COPYABLE (VirtualMidiOutputBackend)
};
} // namespace morvane
