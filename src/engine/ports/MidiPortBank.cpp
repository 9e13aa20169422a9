/*
 * Owns one port per MIDI channel and connects them to devices of a MidiOutputBackend. openDevices
 * opens a given device id per port; autoConnect picks ids by cable name, falls back on the
 * backend's device for each track, then calls openDevices. Channel sends clamp the channel and
 * forward to that port. anyOpen holds the outcome of the last connect.
 */
#include "engine/ports/MidiPortBank.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace morvane
{
MidiPortBank::MidiPortBank (MidiOutputBackend& outputBackend)
    : backend (outputBackend)
{
    for (int i = 0; i < numPorts; ++i)
        ports[(size_t) i] = std::make_unique<MidiOutputPort> (i + 1);
}

MidiPortBank::~MidiPortBank()
{
    closeAll();
}

MidiOutputPort& MidiPortBank::portForChannel (int channel) noexcept
{
    // Out-of-range channels clamp: 0 goes to the first port, 99 to the last.
    return *ports[(size_t) (juce::jlimit (1, numPorts, channel) - 1)];
}

const MidiOutputPort& MidiPortBank::portForChannel (int channel) const noexcept
{
    return *ports[(size_t) (juce::jlimit (1, numPorts, channel) - 1)];
}

void MidiPortBank::sendNoteOn (int channel, int note, int velocity) noexcept
{
    portForChannel (channel).sendNoteOn (note, velocity);
}

void MidiPortBank::sendNoteOff (int channel, int note) noexcept
{
    portForChannel (channel).sendNoteOff (note);
}

void MidiPortBank::sendController (int channel, int number, int value) noexcept
{
    portForChannel (channel).sendController (number, value);
}

void MidiPortBank::sendPitchBend (int channel, int value) noexcept
{
    portForChannel (channel).sendPitchBend (value);
}

bool MidiPortBank::hasAnyOpenOutput() const noexcept
{
    return std::any_of (ports.begin(), ports.end(), [] (const auto& port)
                        { return port->isOpen(); });
}

void MidiPortBank::allNotesOff() noexcept
{
    for (auto& port : ports)
        port->allNotesOff();
}

void MidiPortBank::closeAll()
{
    for (auto& port : ports)
        port->close();

    anyOpen = false;
}

bool MidiPortBank::openDevices (const std::array<int, numPorts>& deviceIds)
{
    // Every port is closed and replaced by a fresh closed one, so ports whose id is skipped end
    // closed.
    closeAll();

    for (int i = 0; i < numPorts; ++i)
        ports[(size_t) i] = std::make_unique<MidiOutputPort> (i + 1);

    int opened = 0;

    for (int i = 0; i < numPorts; ++i)
    {
        const int id = deviceIds[(size_t) i];

        if (id < 0)
            continue;

        // Asked per port: the device list may change while we open.
        const int n = backend.getNumDevices();

        // Ids beyond the current list are skipped rather than opened.
        if (n <= 0 || id >= n)
            continue;

        if (auto device = backend.openDevice (id))
        {
            ports[(size_t) i]->attach (id, std::move (device));
            ++opened;
        }
    }

    anyOpen = opened > 0;
    return anyOpen;
}

juce::String MidiPortBank::loopMidiPortName (int trackIndex)
{
    // Track 0 gets the bare base name, track 2 the base name plus " 2".
    return trackIndex == 0 ? juce::String ("loopMIDI Port")
                           : "loopMIDI Port " + juce::String (trackIndex);
}

bool MidiPortBank::autoConnect()
{
    const int n = backend.getNumDevices();

    if (n <= 0)
    {
        anyOpen = false;
        return false;
    }

    // Names are read once; devices whose name cannot be read take no part in matching.
    std::vector<std::pair<int, juce::String>> named;

    for (int id = 0; id < n; ++id)
    {
        juce::String name;

        if (backend.getDeviceName (id, name))
            named.emplace_back (id, name);
    }

    std::array<int, numPorts> ids;
    bool anyFound = false;

    for (int i = 0; i < numPorts; ++i)
    {
        const auto wanted = loopMidiPortName (i);
        ids[(size_t) i] = -1;

        // When names repeat, the first device with the wanted name wins.
        for (const auto& [id, name] : named)
        {
            if (name == wanted)
            {
                ids[(size_t) i] = id;
                break;
            }
        }

        // Outputs made for the tracks (JACK ports) stand in for a missing cable.
        if (ids[(size_t) i] < 0)
        {
            const auto fallback = backend.defaultDeviceForTrack (i);
            // A fallback is used only when it lies below the device count taken above; -1 stays
            // -1.
            ids[(size_t) i] = fallback < n ? fallback : -1;
        }

        anyFound = anyFound || ids[(size_t) i] >= 0;
    }

    // Ends with openDevices, whose result is true only when at least one device actually opened.
    if (anyFound)
        return openDevices (ids);

    // Devices exist but none is a loopMIDI cable: the ports stay closed and
    // the bank still counts as ready.
    anyOpen = true;
    return true;
}
} // namespace morvane
