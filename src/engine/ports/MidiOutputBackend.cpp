#include "engine/ports/MidiOutputBackend.h"

namespace morvane
{
// Out of line so the vtables live in one object file.
MidiOutputDevice::~MidiOutputDevice() = default;
MidiOutputBackend::~MidiOutputBackend() = default;
} // namespace morvane
