#pragma once

#include "core/model/Clip.h"

#include <vector>

namespace morvane
{
/** One clip read from a MIDI file: one per file track that holds notes or
    CC1/CC11 points, starting at the bar of its first event. Ticks are 960
    per quarter, from the clip's start. */
struct ImportedClip
{
    int track = 1; // file track index + 1, a conductor track not counted
    int startQ = 0;
    int lengthQ = 1;
    std::vector<Note> notes;
    std::vector<ControllerPoint> cc1Points;
    std::vector<ControllerPoint> cc11Points;
};
} // namespace morvane
