/*
 * Adapts juce::MidiOutput to MidiOutputDevice and lists outputs from a cached snapshot of
 * juce::MidiOutput::getAvailableDevices(). getNumDevices refreshes the snapshot, and getDeviceName
 * and openDevice take one first if none exists. Indices therefore refer to the list from the
 * latest getNumDevices call.
 */
#include "engine/ports/JuceMidiOutputBackend.h"

namespace morvane
{
namespace
{
class JuceMidiOutputDevice : public MidiOutputDevice
{
public:
    explicit JuceMidiOutputDevice (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}

    // Builds a juce::MidiMessage of the length the status implies: 0xC5 is two bytes, so data2 is
    // dropped; 0xF8 is one byte, so both data bytes are dropped.
    void sendShortMessage (juce::uint32 packed) noexcept override
    {
        const auto status = (juce::uint8) (packed & 0xff);

        // A short message needs a status byte; sysex bytes cannot travel alone.
        if (status < 0x80 || status == 0xf0 || status == 0xf7)
            return;

        const int data1 = (int) ((packed >> 8) & 0x7f);
        const int data2 = (int) ((packed >> 16) & 0x7f);

        // Messages of up to three bytes live inside juce::MidiMessage: no allocation.
        switch (juce::MidiMessage::getMessageLengthFromFirstByte (status))
        {
            case 1:  output->sendMessageNow (juce::MidiMessage ((int) status)); break;
            case 2:  output->sendMessageNow (juce::MidiMessage ((int) status, data1)); break;
            default: output->sendMessageNow (juce::MidiMessage ((int) status, data1, data2)); break;
        }
    }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

int JuceMidiOutputBackend::getNumDevices()
{
    // Replaces the whole snapshot, so earlier indices may now name other devices.
    devices = juce::MidiOutput::getAvailableDevices();
    hasSnapshot = true;
    return devices.size();
}

const juce::MidiDeviceInfo* JuceMidiOutputBackend::deviceAt (int index)
{
    if (! hasSnapshot)
        getNumDevices();

    // An index beyond the snapshot gives nullptr even if the system's list has grown since.
    return juce::isPositiveAndBelow (index, devices.size()) ? &devices.getReference (index) : nullptr;
}

bool JuceMidiOutputBackend::getDeviceName (int index, juce::String& name)
{
    if (auto* info = deviceAt (index))
    {
        name = info->name;
        return true;
    }

    return false;
}

std::unique_ptr<MidiOutputDevice> JuceMidiOutputBackend::openDevice (int index)
{
    auto* info = deviceAt (index);

    if (info == nullptr)
        return nullptr;

    // Opens by the snapshot's identifier; a failed open comes back as nullptr through wrap.
    return wrap (juce::MidiOutput::openDevice (info->identifier));
}

std::unique_ptr<MidiOutputDevice> JuceMidiOutputBackend::wrap (std::unique_ptr<juce::MidiOutput> output)
{
    if (output == nullptr)
        return nullptr;

    return std::make_unique<JuceMidiOutputDevice> (std::move (output));
}
} // namespace morvane
