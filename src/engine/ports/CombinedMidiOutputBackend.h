#pragma once

#include "engine/ports/MidiOutputBackend.h"

#include <memory>
#include <vector>

namespace morvane
{
/** Several device lists shown as one: the devices of the first backend come
    first, then those of the next, and so on. Lets the settings panel offer
    the JACK ports beside the system's MIDI devices. */
class CombinedMidiOutputBackend : public MidiOutputBackend
{
public:
    explicit CombinedMidiOutputBackend (std::vector<std::unique_ptr<MidiOutputBackend>> parts);

    /** Takes a fresh count of every part; the other calls use it. */
    int getNumDevices() override;
    bool getDeviceName (int index, juce::String& name) override;
    std::unique_ptr<MidiOutputDevice> openDevice (int index) override;
    /** The first part that has a default for the track gives it. */
    int defaultDeviceForTrack (int trackIndex) override;
    void setTrackLabel (int trackIndex, const juce::String& label) override;

    MidiOutputBackend& getPart (int index) noexcept { return *parts[(size_t) index]; }

private:
    /** The part holding a combined index, and the index inside it. */
    MidiOutputBackend* locate (int index, int& localIndex);
    int firstIndexOf (size_t part);

    std::vector<std::unique_ptr<MidiOutputBackend>> parts;
    std::vector<int> counts;

    JUCE_DECLARE_NON_COPYABLE (CombinedMidiOutputBackend)
};
} // namespace morvane
