// libFuzzer target: arbitrary bytes read as a Standard MIDI File, the way a
// dropped or loaded file is read, checking what every clip must hold.
#include "core/formats/MidiFileReader.h"

#include <cstdio>
#include <algorithm>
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

    // Values are the file's bytes as JUCE reads them: a malformed event can
    // carry a note number or velocity up to 255, and a note of one source
    // tick at a fine resolution lasts 0 arrangement ticks.
    int previousTrack = 0;

    for (const auto& clip : clips)
    {
        require (clip.track > previousTrack, "clip tracks not ascending");
        require (clip.startQ >= 0 && clip.lengthQ >= 1, "clip placement");
        previousTrack = clip.track;

        const auto end = (long long) clip.lengthQ * morvane::ticksPerQuarter;
        long long first = end;

        for (const auto& n : clip.notes)
        {
            require (n.pitch >= 0 && n.pitch <= 255 && n.velocity >= 1 && n.velocity <= 255, "note bytes");
            require (n.startTick >= 0 && n.lengthTicks >= 0 && (long long) n.startTick + n.lengthTicks <= end, "note outside its clip");
            first = std::min (first, (long long) n.startTick);
        }

        for (const auto* points : { &clip.cc1Points, &clip.cc11Points })
        {
            for (const auto& p : *points)
            {
                require (p.value >= 0 && p.value <= 255, "controller value");
                require (p.tick >= 0 && p.tick <= end, "controller point outside its clip");
                first = std::min (first, (long long) p.tick);
            }
        }

        // The clip starts on the bar of its first event: never after it, and
        // the event lies inside the clip.
        require (first >= 0 && first <= end, "first event outside its clip");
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
