#pragma once

#include "core/model/ImportedClip.h"
#include "core/score/ScoreParser.h"

#include <functional>

namespace morvane
{
/** The text-to-file half of a score conversion and the lines it logs, shared
    by the parser panel and the command-line tool so both say the same. */
class ScoreConverter
{
public:
    using Log = std::function<void (const juce::String&)>;

    static constexpr const char* noTextMessage = "ERROR: No text to parse";
    static constexpr const char* parseFailedMessage = "ERROR: Failed to parse score. Check format.";
    static constexpr const char* createFailedMessage = "ERROR: Failed to create MIDI file";
    static constexpr const char* importFailedMessage = "ERROR: Failed to import MIDI";

    struct Result
    {
        bool ok = false;
        juce::File file;            // the written file when ok
        ParsedScore score;          // empty unless the text parsed
        ScoreParseError parseError; // set when the text did not parse
    };

    /** Parses text and writes it as a MIDI file that replaces target, logging
        each step. */
    static Result convert (const juce::String& text, const Log& log, const juce::File& target);

    /** "  Clip: track=1, start=0, length=8, notes=2, CC1=0, CC11=193" */
    static juce::String clipLine (const ImportedClip& clip);

    /** "    Note: pitch=60, startTick=0, lengthTicks=960, velocity=100" */
    static juce::String noteLine (const Note& note);

    static juce::String successLine (int clips, int tracks);
};
} // namespace morvane
