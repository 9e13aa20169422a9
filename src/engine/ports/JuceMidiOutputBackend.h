#pragma once

#include "engine/ports/MidiOutputBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace morvane
{
/** MIDI output through juce::MidiOutput (ALSA, CoreMIDI, WinMM ...). */
class JuceMidiOutputBackend : public MidiOutputBackend
{
public:
    JuceMidiOutputBackend() = default;

    /** Takes a fresh snapshot of the system's outputs; the other calls use it. */
    int getNumDevices() override;
    bool getDeviceName (int index, juce::String& name) override;
    std::unique_ptr<MidiOutputDevice> openDevice (int index) override;

    /** An opened juce::MidiOutput as a device; nullptr stays nullptr. */
    static std::unique_ptr<MidiOutputDevice> wrap (std::unique_ptr<juce::MidiOutput> output);

private:
    const juce::MidiDeviceInfo* deviceAt (int index);

    juce::Array<juce::MidiDeviceInfo> devices;
    bool hasSnapshot = false;

    JUCE_DECLARE_NON_COPYABLE (JuceMidiOutputBackend)
};
} // namespace morvane
