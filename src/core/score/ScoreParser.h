#pragma once

#include "core/score/ParsedScore.h"
#include "core/score/ScoreMessages.h"

namespace morvane
{
/** Reads the plain-text score format into a ParsedScore. Scores are pasted by
    people and written by language models, so the reader takes every
    unambiguous spelling (keywords in any case and order, Unicode accidentals,
    chords joined by commas, bar lines without outer pipes, duration words,
    comments, markdown around the score) and reports, with its line and cell,
    everything it read another way, left out or could not read: a warning when
    the conversion can go on, an error when it cannot. Nothing is dropped or
    turned into another note silently.
    Pure: it touches nothing but its arguments, and reads each line once. */
class ScoreParser
{
public:
    /** Fills score from text; true when the text has no error and holds at
        least one instrument block. messages gets every warning and error, in
        line order. A failed parse leaves no parts in score. */
    static bool parseScore (const juce::String& text, ParsedScore& score, ScoreMessages& messages);

    /** The same, keeping only the first error (if any). */
    static bool parseScore (const juce::String& text, ParsedScore& score, ScoreParseError* error = nullptr);

    /** MIDI note number of a note name in any spelling the reader takes ("C4"
        60, "Bb3" 58, "c#4" 61, "C♯4" 61, "C##4" 62), or -1 when the word is not
        one. Results outside 0-127 are possible; callers keep only 0-127. */
    static int noteNameToMidi (const juce::String& name);

    /** The cells of one bar line. Text before the first and after the last
        "|" is left out; every "|" in between closes one cell and opens the
        next, so "| A | B |" gives A, B and "| A || B |" gives A, "", B. */
    static ScoreBar splitBarLine (const juce::String& line);

    /** As splitBarLine, also handing back the text before the first and after
        the last "|" (trimmed). */
    static ScoreBar splitBarLine (const juce::String& line, juce::String& before, juce::String& after);
};
} // namespace morvane
