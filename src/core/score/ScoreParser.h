#pragma once

#include "core/score/ParsedScore.h"

namespace morvane
{
/** Where and why a score text was rejected. line is 1-based, 0 when the
    failure belongs to no single line. */
struct ScoreParseError
{
    int line = 0;
    juce::String message;

    juce::String toString() const { return line > 0 ? "line " + juce::String (line) + ": " + message : message; }
};

/** Reads the plain-text score format into a ParsedScore. Scores are pasted by
    people and written by language models, so anything that is not a keyword
    the format expects at that point is skipped rather than rejected; only a
    broken instrument header or a block cut short by the end of the text fails.
    Pure: it touches nothing but its arguments, and every step consumes at
    least one line, so any text ends in time proportional to its length. */
class ScoreParser
{
public:
    /** Fills score (expected fresh) from text. True when the text was accepted
        and holds at least one instrument block; on false, error (if given)
        says which line failed and what was expected there. */
    static bool parseScore (const juce::String& text, ParsedScore& score, ScoreParseError* error = nullptr);

    /** MIDI note number of a note name ("C4" 60, "Bb3" 58, "c#4" 61), or -1
        when the word is not one. Octaves are read like atoi, so results
        outside 0-127 are possible; callers keep only 0-127. */
    static int noteNameToMidi (const juce::String& name);

    /** The cells of one bar line. Text before the first and after the last
        "|" is ignored; every "|" in between closes one cell and opens the
        next, so "| A | B |" gives A, B and "| A || B |" gives A, "", B. */
    static ScoreBar splitBarLine (const juce::String& line);

private:
    explicit ScoreParser (const juce::String& text);

    bool parseHeader (ParsedScore& score);
    bool parseInstrument (ParsedPart& part);
    bool parseVoice (ParsedVoice& voice, int barCount, const ParsedPart& part);
    bool parseLaneBars (std::vector<ScoreBar>& bars, int barCount, const ParsedPart& part, const char* laneName);

    bool atEnd() const noexcept { return index >= lines.size(); }
    const juce::String& current() const noexcept { return lines.getReference (index); }
    bool fail (int line, const juce::String& message);

    juce::StringArray lines; // trimmed
    int index = 0;
    ScoreParseError error;
};
} // namespace morvane
