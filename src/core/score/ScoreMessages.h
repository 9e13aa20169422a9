#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

namespace morvane
{
/** One thing a score reader has to tell about a line of the text: a warning
    when the conversion can go on, an error when it cannot. line and cell are
    1-based, 0 when the message belongs to no single line or cell. */
struct ScoreMessage
{
    enum class Severity
    {
        warning,
        error
    };

    Severity severity = Severity::error;
    int line = 0;
    int cell = 0;
    juce::String message;
    /** Further lines where the same thing was found (kept short). */
    std::vector<int> alsoLines;
    int moreLines = 0;

    bool isError() const noexcept { return severity == Severity::error; }

    /** "line 8, cell 2: text (same on lines 9, 12)" */
    juce::String toString() const;

    /** toString() behind "ERROR: " or "WARNING: ", as the logs show it. */
    juce::String logLine() const;

    /** The line a log line names ("WARNING: line 12, cell 3: ..."), 0 if none. */
    static int lineOfLogLine (const juce::String& logLine);
};

/** A failed parse's first error. */
using ScoreParseError = ScoreMessage;

/** The messages of one score, in line order once the reader is done. The
    parser panel and the command-line tool both print these. */
class ScoreMessages
{
public:
    void error (int line, const juce::String& text, int cell = 0);
    void warning (int line, const juce::String& text, int cell = 0);

    /** A warning that can repeat over the text: later ones with the same key
        only add their line to the first, so the log stays readable. */
    void warningOnce (const juce::String& key, int line, const juce::String& text, int cell = 0);

    bool hasErrors() const noexcept { return errorCount > 0; }
    bool hasWarnings() const noexcept { return (int) items.size() > errorCount; }
    int getNumErrors() const noexcept { return errorCount; }
    int getNumWarnings() const noexcept { return (int) items.size() - errorCount; }
    bool isEmpty() const noexcept { return items.empty(); }

    const std::vector<ScoreMessage>& all() const noexcept { return items; }
    const ScoreMessage* firstError() const noexcept;

    int size() const noexcept { return (int) items.size(); }

    /** Takes back the messages added after the first count ones. */
    void truncate (int count);

    /** Orders the messages by line, keeping the order of equal lines. */
    void sortByLine();

    void clear();

private:
    void add (ScoreMessage::Severity severity, int line, const juce::String& text, int cell);

    std::vector<ScoreMessage> items;
    std::unordered_map<std::string, size_t> byKey;
    int errorCount = 0;
};
} // namespace morvane
