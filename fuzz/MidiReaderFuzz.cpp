// libFuzzer target: arbitrary bytes read as a Standard MIDI File, the way a
// dropped or loaded file is read, checking what every clip must hold.
#include "persistence/MidiFileReader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<morvane::ImportedClip> clips;
    const bool any = morvane::readMidiFileClips (data, size, clips);

    require (any == ! clips.empty(), "result and clips disagree");

    for (const auto& clip : clips)
    {
        require (clip.track >= 1, "clip track");
        require (clip.lengthQ >= 1, "clip length");

        for (const auto& n : clip.notes)
            require (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127
                         && n.lengthTicks > 0 && n.startTick >= 0,
                     "note");

        for (const auto* points : { &clip.cc1Points, &clip.cc11Points })
            for (const auto& p : *points)
                require (p.value >= 0 && p.value <= 127 && p.tick >= 0, "controller point");
    }

    // Normalising is idempotent: a normalised file normalises to itself.
    const auto once = morvane::MidiFileReader::normalise (data, size);

    if (once.getSize() > 0)
    {
        const auto twice = morvane::MidiFileReader::normalise (once.getData(), once.getSize());
        require (twice == once, "normalise is not idempotent");
    }

    return 0;
}
