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
};
} // namespace morvane
