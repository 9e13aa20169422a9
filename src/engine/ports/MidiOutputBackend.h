#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/** One opened MIDI output device. Destroying it closes the device. */
class MidiOutputDevice
{
public:
    virtual ~MidiOutputDevice();

    /** Sends one short message packed as status | data1 << 8 | data2 << 16.
        Called from the audio thread: implementations must not block or allocate. */
    virtual void sendShortMessage (juce::uint32 packed) noexcept = 0;

    /** The same message, due sampleOffset samples into the block being
        processed. Devices without a timeline send it at once. */
    virtual void sendShortMessageAt (juce::uint32 packed, int sampleOffset) noexcept
    {
        juce::ignoreUnused (sampleOffset);
        sendShortMessage (packed);
    }
};

/** The platform's MIDI output device list, as seen by the port bank. Device
    ids are indices into the list taken by the latest getNumDevices(). */
class MidiOutputBackend
{
public:
    virtual ~MidiOutputBackend();

    virtual int getNumDevices() = 0;

    /** False when the device's name cannot be read (or the index is out of range). */
    virtual bool getDeviceName (int index, juce::String& name) = 0;

    /** nullptr when the device cannot be opened. */
    virtual std::unique_ptr<MidiOutputDevice> openDevice (int index) = 0;

    /** The device a track goes to when no loopMIDI cable is found by name,
        -1 for none. Backends with outputs made for the tracks name them here. */
    virtual int defaultDeviceForTrack (int trackIndex);

    /** Shows a track's instrument where the outputs can carry a label. */
    virtual void setTrackLabel (int trackIndex, const juce::String& label);
};
} // namespace morvane
