#pragma once

#include "core/model/ImportedClip.h"

#include <string>

namespace morvane
{
/** The clip, note and controller lines of `morvane inspect`, appended to one
    buffer: the same text as ScoreConverter::clipLine and noteLine and the CC
    lines, without a juce::String per line (a large file prints millions). */
class InspectionText
{
public:
    static void appendClip (std::string& out, const ImportedClip& clip);

    static void appendInt (std::string& out, int value);
};
} // namespace morvane
