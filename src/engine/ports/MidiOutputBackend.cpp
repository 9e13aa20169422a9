#include "engine/ports/MidiOutputBackend.h"

namespace morvane
{
// Out of line so the vtables live in one object file.
MidiOutputDevice::~MidiOutputDevice() = default;
MidiOutputBackend::~MidiOutputBackend() = default;

int MidiOutputBackend::defaultDeviceForTrack (int) { return -1; }
void MidiOutputBackend::setTrackLabel (int, const juce::String&) {}
} // namespace morvane
