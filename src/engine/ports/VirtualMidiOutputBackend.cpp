/*
 * Presents a fixed set of sixteen virtual MIDI outputs, one per track. Device names come from the
 * index alone, and opening a device passes that name to a factory that creates the output. The
 * default factory creates a new system device on Linux and macOS and returns nothing on other
 * platforms.
 */
#include "engine/ports/VirtualMidiOutputBackend.h"

#include "engine/ports/JuceMidiOutputBackend.h"

namespace morvane
{
VirtualMidiOutputBackend::VirtualMidiOutputBackend()
    : VirtualMidiOutputBackend ([] (const juce::String& name) -> std::unique_ptr<MidiOutputDevice>
                                {
#if JUCE_LINUX || JUCE_MAC
                                    return JuceMidiOutputBackend::wrap (juce::MidiOutput::createNewDevice (name));
#else
                                    juce::ignoreUnused (name);
                                    return nullptr;
#endif
                                })
{
}

VirtualMidiOutputBackend::VirtualMidiOutputBackend (Factory f)
    : factory (std::move (f)) {}

// On Linux, virtual outputs count as available only when the ALSA sequencer device file exists.
bool VirtualMidiOutputBackend::isAvailable()
{
#if JUCE_LINUX
    return juce::File ("/dev/snd/seq").exists();
#elif JUCE_MAC
    return true;
#else
    return false;
#endif
}

// Index 0 gives "Morvane Track 1" and index 15 gives "Morvane Track 16".
juce::String VirtualMidiOutputBackend::portName (int trackIndex)
{
    return "Morvane Track " + juce::String (trackIndex + 1);
}

bool VirtualMidiOutputBackend::getDeviceName (int index, juce::String& name)
{
    if (!juce::isPositiveAndBelow (index, numTrackPorts))
        return false;

    name = portName (index);
    return true;
}

// An index outside 0 to 15 or an empty factory gives nullptr, as does a factory that cannot create
// the device.
std::unique_ptr<MidiOutputDevice> VirtualMidiOutputBackend::openDevice (int index)
{
    if (!juce::isPositiveAndBelow (index, numTrackPorts) || factory == nullptr)
        return nullptr;

    return factory (portName (index));
}
} // namespace morvane
