#pragma once

#include "core/score/ScoreMessages.h"

namespace morvane
{
/** Reads the cells and header values of a score in whatever unambiguous
    spelling a person or a language model used, rewrites them in the format's
    own spelling and says so in the messages where they differed. Cells in the
    format's own spelling are left untouched (no copy). */
class ScoreCellReader
{
public:
    enum class NoteCell
    {
        empty,
        hold,
        rest,
        notes,
        nothing // words only: no note in it
    };

    /** Reads a note cell in place: "C♯4,E4" becomes "C#4 E4", "–" becomes "-";
        words that are no note are left out. */
    static NoteCell readNoteCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber);

    /** Reads a velocity cell in place: a value 1-127, a dynamics word or "-"
        (velocity 100) afterwards. */
    static void readVelocityCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber);

    /** Reads an expression or modulation cell in place: a value 0-127, a
        dynamics word or a cell that carries no value afterwards. */
    static void readControllerCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber);

    /** Whether text would read as a note cell or a value cell with something in it. */
    static bool looksLikeNoteCell (const juce::String& text);
    static bool looksLikeValueCell (const juce::String& text);

    /** A note name: letter, up to two accidentals (# b ♯ ♭ ♮ 𝄪 𝄫 x), octave
        (may be negative), nothing else. canonical tells whether it is in the
        format's own spelling (no accidental, or one of # b). */
    static bool readNoteName (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end, int& midi, bool& canonical, int* accidental = nullptr) noexcept;

    /** "eighth", "1/8th", "8th notes" → "1/8"; "1/8 triplets" → "1/8T". False
        for lengths the format has no cell for. */
    static bool readCellLength (const juce::String& text, juce::String& canonical);

    /** "3/4 (waltz)" → "3/4" with words true; "C" → "4/4". */
    static bool readTimeSignature (const juce::String& text, juce::String& canonical, bool& respelled);

    /** ppp 16, pp 32, p 48, mp 64, mf 80, f 96, ff 112, fff 127; -1 otherwise. */
    static int dynamicValue (const juce::String& word);

    static constexpr const char* dynamicsTable = "ppp 16, pp 32, p 48, mp 64, mf 80, f 96, ff 112, fff 127";

    /** juce::String::trim's test, without a call into the C library for
        printable ASCII (whatever the locale, no blank). */
    static bool isBlank (juce::juce_wchar c) noexcept
    {
        if (c > ' ' && c < 127)
            return false;

        return c == ' ' || juce::CharacterFunctions::isWhitespace (c);
    }

    /** Whether the cell is exactly the one character c ("-", "_"), read on the
        bytes: most cells of a score are holds. */
    static bool isOnly (const juce::String& cell, char c) noexcept
    {
        const auto* text = cell.toRawUTF8();
        return text[0] == c && text[1] == 0;
    }

    static bool isHoldSpelling (const juce::String& cell);
    static bool isRestSpelling (const juce::String& cell);
};
} // namespace morvane
