#pragma once

#include "core/formats/SavedState.h"
#include "core/model/Clip.h"

#include <juce_core/juce_core.h>

namespace morvane::bench
{
/** The longest clip (132 quarters) with numNotes notes, several starting on
    each 1/16, and a CC1 and CC11 point every 1/32 note: what the piano roll
    benchmarks and the paint comparison draw. */
inline Clip denseClip (int numNotes)
{
    Clip clip{ 1, 0, arrangementQuarters, {}, {}, {} };
    const auto clipTicks = arrangementQuarters * ticksPerQuarter;
    const auto perStep = juce::jmax (1, numNotes * 240 / clipTicks); // notes starting on each 1/16

    for (int k = 0; k < numNotes; ++k)
        clip.notes.push_back ({ 21 + (k * 37) % 88, ((k / perStep) * 240) % clipTicks, 240 + (k % 4) * 240, 40 + k % 88 });

    for (int t = 0; t <= clipTicks; t += 120)
    {
        clip.cc1Points.push_back ({ t, (t / 120) % 128 });
        clip.cc11Points.push_back ({ t, 127 - (t / 120) % 128 });
    }

    return clip;
}
/** numClips one-quarter clips spread over 16 tracks, each with a few notes
    and a CC1 point, none overlapping another on its track: the document of
    the arrangement paint benchmark and comparison. */
inline std::unique_ptr<juce::XmlElement> denseDocument (int numClips)
{
    constexpr int numTracks = 16;
    SavedState::Content content;
    content.numTracks = numTracks;

    for (int k = 0; k < numClips; ++k)
    {
        const int track = k % numTracks + 1;
        const int slot = k / numTracks;
        Clip clip{ track, slot % arrangementQuarters, 1, {}, {}, {} };

        for (int n = 0; n < 4; ++n)
            clip.notes.push_back ({ 48 + (k + n * 5) % 36, n * 240, 200, 90 });

        clip.cc1Points.push_back ({ 0, k % 128 });
        content.clips.push_back (std::move (clip));
    }

    return SavedState::write (std::move (content));
}
} // namespace morvane::bench
