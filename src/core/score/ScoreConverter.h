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
    static constexpr const char* strictMessage = "ERROR: The score has warnings; nothing written (--strict)";
    static constexpr const char* noNotesMessage = "ERROR: The score has no notes; nothing written";

    struct Options
    {
        bool stopOnWarnings = false; // write nothing when the reader had to warn
        bool requireNotes = false;   // write nothing when no note results
    };

    struct Result
    {
        bool ok = false;
        bool stoppedOnWarnings = false;
        bool noNotes = false;
        juce::File file;        // the written file when ok
        ParsedScore score;      // empty unless the text parsed
        ScoreMessages messages; // every warning and error of the reader
        int noteCount = 0;      // note-ons in the file
    };

    /** Parses text, logs the reader's messages and writes the score as a MIDI
        file that replaces target, logging each step. */
    static Result convert (const juce::String& text, const Log& log, const juce::File& target, Options options);
    static Result convert (const juce::String& text, const Log& log, const juce::File& target);

    /** Only the reading: "Parsing score...", the messages, and the summary or
        the parse failure line. */
    static bool parse (const juce::String& text, const Log& log, Result& result);

    /** "  Clip: track=1, start=0, length=8, notes=2, CC1=0, CC11=193" */
    static juce::String clipLine (const ImportedClip& clip);

    /** "    Note: pitch=60, startTick=0, lengthTicks=960, velocity=100" */
    static juce::String noteLine (const Note& note);

    static juce::String successLine (int clips, int tracks);
};
} // namespace morvane
