/*
 * Presents several MidiOutputBackend parts as one device list by placing each part's indices after
 * those of the parts before it. getNumDevices takes a fresh count of every part, with negative
 * counts taken as zero, and caches it. locate and firstIndexOf turn combined indices into local
 * ones and back using that cache, so indices follow the last count taken.
 */
#include "engine/ports/CombinedMidiOutputBackend.h"

namespace morvane
{
CombinedMidiOutputBackend::CombinedMidiOutputBackend (std::vector<std::unique_ptr<MidiOutputBackend>> backends)
    : parts (std::move (backends))
{
}

int CombinedMidiOutputBackend::getNumDevices()
{
    counts.clear();
    int total = 0;

    for (auto& part : parts)
    {
        counts.push_back (juce::jmax (0, part->getNumDevices()));
        total += counts.back();
    }

    return total;
}

MidiOutputBackend* CombinedMidiOutputBackend::locate (int index, int& localIndex)
{
    // The cache is built here only when its size does not match the number of parts; otherwise the
    // last count stands, even if a part's devices have changed since.
    if (counts.size() != parts.size())
        getNumDevices();

    for (size_t p = 0; p < parts.size(); ++p)
    {
        if (juce::isPositiveAndBelow (index, counts[p]))
        {
            localIndex = index;
            return parts[p].get();
        }

        // With counts {3, 2}, index 4 is not below 3 and becomes 1, which is below 2, so part 1
        // gets local index 1; index 5 or a negative index finds no part and gives nullptr.
        index -= counts[p];
    }

    return nullptr;
}

int CombinedMidiOutputBackend::firstIndexOf (size_t part)
{
    if (counts.size() != parts.size())
        getNumDevices();

    int first = 0;

    for (size_t p = 0; p < part; ++p)
        first += counts[p];

    return first;
}

bool CombinedMidiOutputBackend::getDeviceName (int index, juce::String& name)
{
    int local = 0;
    auto* part = locate (index, local);
    return part != nullptr && part->getDeviceName (local, name);
}

std::unique_ptr<MidiOutputDevice> CombinedMidiOutputBackend::openDevice (int index)
{
    int local = 0;
    auto* part = locate (index, local);
    return part != nullptr ? part->openDevice (local) : nullptr;
}

int CombinedMidiOutputBackend::defaultDeviceForTrack (int trackIndex)
{
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const auto local = parts[p]->defaultDeviceForTrack (trackIndex);

        // A negative local index means the part has no default; the first part that has one wins,
        // shifted past the devices of the earlier parts.
        if (local >= 0)
            return firstIndexOf (p) + local;
    }

    return -1;
}

void CombinedMidiOutputBackend::setTrackLabel (int trackIndex, const juce::String& label)
{
    for (auto& part : parts)
        part->setTrackLabel (trackIndex, label);
}
} // namespace morvane
