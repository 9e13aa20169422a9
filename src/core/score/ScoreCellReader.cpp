/*
 * Normalises the cells and header values of score text into the format's own spelling, and adds a
 * warning to ScoreMessages whenever it rewrites or drops something. Note cells go through
 * readNoteCell, which splits on separator characters and reads each word with readNoteName.
 * Velocity and controller cells share readValueCell, which tries hold and rest spellings, then
 * dynamics words, then a leading number. Cells already in the format's spelling take fast paths
 * that return before any copy is made. Cell lengths and time signatures are read from many
 * spellings into one canonical string, and time signatures are checked through
 * ScoreMidiWriter::readTimeSignature.
 */
#include "core/score/ScoreCellReader.h"

#include "core/music/NoteNames.h"
#include "core/score/ScoreMidiWriter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>
#include <cstring>

namespace morvane
{
namespace
{
    juce::String quoted (const juce::String& s)
    {
        return "\"" + s + "\"";
    }

    // True for the ASCII hyphen and the other dash code points listed, so a cell typed with
    // typographic dashes can still read as a hold.
    bool isDash (juce::juce_wchar c)
    {
        return c == '-' || c == 0x2012 || c == 0x2013 || c == 0x2014 || c == 0x2015 || c == 0x2212;
    }

    // Characters that join or separate the notes of a chord.
    bool isChordSeparator (juce::juce_wchar c)
    {
        // Any character here other than a plain space makes readNoteCell report the cell as a
        // joined chord and rewrite it.
        return c == ' ' || c == '\t' || c == 0xa0 || (c >= 0x2000 && c <= 0x200b) || c == 0x202f || c == 0x3000 || c == ','
               || c == '+' || c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}' || c == ';' || c == '&';
    }

    // Semitones above C for a natural letter; -1 for any other character is how readNoteName
    // refuses a word that does not start with a note letter.
    int pitchClassOf (juce::juce_wchar letter)
    {
        switch (letter)
        {
            case 'C':
                return 0;
            case 'D':
                return 2;
            case 'E':
                return 4;
            case 'F':
                return 5;
            case 'G':
                return 7;
            case 'A':
                return 9;
            case 'B':
                return 11;
            default:
                return -1;
        }
    }

    /** The format's own name of a note that was spelled another way. */
    juce::String canonicalName (juce::juce_wchar letter, int accidental, int midi)
    {
        // Only no accidental or a single sharp or flat can be spelled with the letter the word was
        // written with; double accidentals fall back to NoteNames::name for the whole name.
        if (accidental < -1 || accidental > 1)
            return NoteNames::name (midi);

        // Undoes readNoteName's sum to recover the octave: D♯4 gives midi 63, so (63 - 1 - 2) / 12
        // - 1 = 4 and the name becomes D#4.
        const auto octave = (midi - accidental - pitchClassOf (letter)) / 12 - 1;
        return juce::String::charToString (letter) + (accidental > 0 ? "#" : accidental < 0 ? "b"
                                                                                            : "")
               + juce::String (octave);
    }

    /** Reads the number a value cell starts with; false when it starts with none. */
    bool leadingNumber (const juce::String& text, int& value, bool& whole)
    {
        auto p = text.getCharPointer();
        const bool negative = *p == '-';
        if (negative)
            ++p;

        if (! juce::CharacterFunctions::isDigit (*p))
            return false;

        // Digits are capped at 1000000 so a long run cannot overflow; readValueCell's range check
        // then reports the value.
        long long v = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            v = juce::jmin (v * 10 + (*p - '0'), 1000000LL);
            ++p;
        }

        value = (int) (negative ? -v : v);
        // whole is false when anything follows the digits, so "80%" gives 80 with whole false,
        // which the caller warns about and writes back as "80".
        whole = p.isEmpty();
        return true;
    }

    void readValueCell (juce::String& cell, bool velocity, ScoreMessages& messages, int line, int cellNumber)
    {
        // Empty, "-" and "_" are already in the format's spelling and stay as they are.
        if (cell.isEmpty() || ScoreCellReader::isOnly (cell, '-') || ScoreCellReader::isOnly (cell, '_'))
            return;

        // Hold and rest spellings both become "-" here; a value cell has no separate rest.
        if (ScoreCellReader::isHoldSpelling (cell) || ScoreCellReader::isRestSpelling (cell))
        {
            messages.warningOnce ("hold", line, quoted (cell) + " read as " + quoted ("-"), cellNumber);
            cell = "-";
            return;
        }

        const auto low = velocity ? 1 : 0;
        int value = 0;
        bool whole = false;

        // Dynamics words are tried before numbers, so "mf" becomes "80" instead of failing
        // leadingNumber.
        if (const auto dynamic = ScoreCellReader::dynamicValue (cell); dynamic >= 0)
        {
            messages.warningOnce ("dynamics", line, "dynamics read as fixed values: " + quoted (cell) + " as " + juce::String (dynamic) + " (" + ScoreCellReader::dynamicsTable + ")", cellNumber);
            cell = juce::String (dynamic);
            return;
        }

        // A cell that is not a number becomes "-" for velocity and empty for a controller, with a
        // warning.
        if (! leadingNumber (cell, value, whole))
        {
            messages.warning (line, quoted (cell) + " is not a number; " + (velocity ? "velocity 100 is used" : "left out"), cellNumber);
            cell = velocity ? "-" : "";
            return;
        }

        if (! whole)
            messages.warning (line, quoted (cell) + " read as " + juce::String (value), cellNumber);

        // Velocity must be 1-127, so 0 or 200 falls back to "-"; controllers accept 0 and are
        // clamped instead, e.g. 200 becomes 127, and whole is cleared so the clamped value is
        // written back.
        if (value < low || value > 127)
        {
            if (velocity)
            {
                messages.warning (line, "velocity " + juce::String (value) + " is outside 1-127; 100 is used", cellNumber);
                cell = "-";
                return;
            }

            const auto clamped = juce::jlimit (0, 127, value);
            messages.warning (line, juce::String (value) + " is outside 0-127; read as " + juce::String (clamped), cellNumber);
            value = clamped;
            whole = false;
        }

        // The cell is rewritten only when its text was more than a plain number, so "64" keeps its
        // own string.
        if (! whole)
            cell = juce::String (value);
    }
} // namespace

bool ScoreCellReader::isHoldSpelling (const juce::String& cell)
{
    if (cell.isEmpty())
        return false;

    // Every character must be a dash, so "--" qualifies but "-1" does not; an empty cell is
    // excluded above.
    for (auto p = cell.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isDash (*p))
            return false;

    return true;
}

bool ScoreCellReader::isRestSpelling (const juce::String& cell)
{
    // containsOnly is true for an empty string, so the length test keeps an empty cell from
    // reading as a rest.
    if (cell.containsOnly ("_"))
        return cell.isNotEmpty();

    // Every spelling starts with "r" or "(": a note cell fails at once.
    const auto first = *cell.getCharPointer();

    if (first != 'r' && first != 'R' && first != '(')
        return false;

    return cell.equalsIgnoreCase ("rest") || cell.equalsIgnoreCase ("r") || cell.equalsIgnoreCase ("(rest)")
           || cell.equalsIgnoreCase ("rest.");
}

int ScoreCellReader::dynamicValue (const juce::String& word)
{
    static const std::pair<const char*, int> table[] = { { "ppp", 16 }, { "pp", 32 }, { "p", 48 }, { "mp", 64 }, { "mf", 80 }, { "f", 96 }, { "ff", 112 }, { "fff", 127 } };
    // Trailing dots are dropped and case is ignored, so "MF." reads 80; any other word, an empty
    // one included, gives -1.
    const auto w = word.trimCharactersAtEnd (".").toLowerCase();

    for (const auto& [name, value] : table)
        if (w == name)
            return value;

    return -1;
}

bool ScoreCellReader::readNoteName (juce::CharPointer_UTF8 p, juce::CharPointer_UTF8 end, int& midi, bool& canonical, int* accidentalOut) noexcept
{
    if (p == end)
        return false;

    // ASCII without a call into the C library: the letter of nearly every name.
    const auto c0 = *p;
    // Upper-cases the letter so "c4" and "C4" both find pitch class 0.
    const auto letter = c0 < 128 ? (c0 >= 'a' && c0 <= 'z' ? c0 - 32 : c0) : juce::CharacterFunctions::toUpperCase (c0);
    const auto pitchClass = pitchClassOf (letter);

    if (pitchClass < 0)
        return false;

    ++p;
    int accidental = 0, count = 0;
    canonical = true;

    // At most two accidental marks are read; a third stops the loop and then fails the octave
    // digit test.
    while (p != end && count < 2)
    {
        const auto c = *p;
        int step = 0;
        bool own = false;

        if (c == '#')
            step = 1, own = true;
        else if (c == 'b' || c == 'B')
            step = -1, own = true;
        else if (c == 0x266f)
            step = 1;
        else if (c == 0x266d)
            step = -1;
        else if (c == 0x266e)
            step = 0;
        else if (c == 0x1d12a || c == 'x')
            step = 2;
        else if (c == 0x1d12b)
            step = -2;
        else
            break;

        // Canonical only with no mark or a single "#" or "b"; a natural sign, an "x" or a second
        // mark sends the word to be rewritten, e.g. "C##4" reads 62 but is not canonical.
        canonical = canonical && own && count == 0;
        accidental += step;
        ++count;
        ++p;
    }

    // A minus before the octave allows octave -1: "C-1" gives 0 + 0 + 0 * 12 = 0.
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;

    if (p == end || ! juce::CharacterFunctions::isDigit (*p))
        return false;

    long long octave = 0;
    while (p != end && juce::CharacterFunctions::isDigit (*p))
    {
        // The octave is capped so the multiply below cannot overflow; the pitch is then clamped
        // only to int, and the 0-127 check is left to the caller.
        octave = juce::jmin (octave * 10 + (*p - '0'), 100000000LL);
        ++p;
    }

    // Anything after the octave digits rejects the word, so "C4m" is not a note.
    if (p != end)
        return false;

    if (negative)
        octave = -octave;

    // C4 gives 0 + 0 + (4 + 1) * 12 = 60; Bb3 gives 11 - 1 + 48 = 58.
    const auto value = pitchClass + accidental + (octave + 1) * 12;
    midi = (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
    if (accidentalOut != nullptr)
        *accidentalOut = accidental;
    return true;
}

ScoreCellReader::NoteCell ScoreCellReader::readNoteCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber)
{
    // These three cases return before anything else is examined, without touching the cell.
    if (cell.isEmpty())
        return NoteCell::empty;
    if (isOnly (cell, '-'))
        return NoteCell::hold;
    if (isOnly (cell, '_'))
        return NoteCell::rest;

    // Spelled holds and rests are rewritten to "-" or "_" with a once-only warning per kind, so
    // later code sees only the two canonical forms.
    if (isHoldSpelling (cell) || isRestSpelling (cell))
    {
        const bool hold = isHoldSpelling (cell);
        messages.warningOnce (hold ? "hold" : "rest", line, quoted (cell) + " read as " + quoted (hold ? "-" : "_"), cellNumber);
        cell = hold ? "-" : "_";
        return hold ? NoteCell::hold : NoteCell::rest;
    }

    // The common cell is already in the format's spelling: one pass without
    // copies tells; only a cell that differs is read again and rewritten.
    bool changed = false, joined = false;
    int notes = 0;
    juce::StringArray names, words, outside, respelled;
    const auto end = cell.getCharPointer().findTerminatingNull();

    // With collect false the lambda only counts in-range notes and sets changed and joined; with
    // collect true it also sorts each word into names, non-notes, notes outside 0-127 and
    // respelled notes.
    auto scan = [&] (bool collect)
    {
        for (auto p = cell.getCharPointer(); p != end;)
        {
            if (isChordSeparator (*p))
            {
                // A plain space is the format's own separator; any other separator marks the cell
                // for rewriting.
                joined = joined || *p != ' ';
                ++p;
                continue;
            }

            const auto start = p;
            while (p != end && ! isChordSeparator (*p))
                ++p;

            int midi = 0, accidental = 0;
            bool canonical = true;
            const bool isNote = readNoteName (start, p, midi, canonical, &accidental);
            // readNoteName clamps only to int, so "C10" (132) or "C-2" (-12) read as notes but
            // land in outside.
            const bool inRange = isNote && midi >= 0 && midi <= 127;
            notes += inRange ? 1 : 0;
            changed = changed || ! inRange || ! canonical;

            if (! collect)
                continue;

            const juce::String word (start, p);

            if (! isNote)
                words.add (word);
            else if (! inRange)
                outside.add (word);
            else if (canonical)
                names.add (word);
            else
            {
                const auto name = canonicalName (juce::CharacterFunctions::toUpperCase (*start), accidental, midi);
                respelled.add (word + " as " + name);
                names.add (name);
            }
        }
    };

    // The first pass copies nothing; a cell like "C4 E4" returns right after it, untouched.
    scan (false);

    if (! changed && ! joined)
        return notes > 0 ? NoteCell::notes : NoteCell::nothing;

    // The first pass already counted the notes, so the count must start again.
    notes = 0;
    scan (true);

    if (joined)
        messages.warningOnce ("chord", line, "chord " + quoted (cell) + " read as " + quoted (names.joinIntoString (" ")), cellNumber);

    if (! respelled.isEmpty())
        messages.warningOnce ("accidental", line, "note names read in the format's spelling: " + respelled.joinIntoString (", "), cellNumber);

    if (! outside.isEmpty())
        messages.warning (line, quoted (outside.joinIntoString (" ")) + " lies outside MIDI notes 0-127 (C-1 to G9); left out", cellNumber);

    if (! words.isEmpty())
    {
        for (auto& w : words)
            w = quoted (w);

        messages.warning (line, words.size() > 1 ? words.joinIntoString (", ") + " are not notes; left out" : words[0] + " is not a note; left out", cellNumber);
    }

    // Only collected names survive, joined by single spaces: "C♯4,E4" becomes "C#4 E4", and a cell
    // of words only becomes empty and reads as nothing.
    cell = names.joinIntoString (" ");
    return notes > 0 ? NoteCell::notes : NoteCell::nothing;
}

void ScoreCellReader::readVelocityCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber)
{
    readValueCell (cell, true, messages, line, cellNumber);
}

void ScoreCellReader::readControllerCell (juce::String& cell, ScoreMessages& messages, int line, int cellNumber)
{
    readValueCell (cell, false, messages, line, cellNumber);
}

bool ScoreCellReader::looksLikeNoteCell (const juce::String& text)
{
    // Works on a copy with a throwaway message list, so probing neither changes the text nor
    // reports anything; empty and words-only cells do not count.
    auto copy = text;
    ScoreMessages ignored;
    const auto kind = readNoteCell (copy, ignored, 0, 0);
    return kind == NoteCell::notes || kind == NoteCell::hold || kind == NoteCell::rest;
}

bool ScoreCellReader::looksLikeValueCell (const juce::String& text)
{
    int value = 0;
    bool whole = false;
    // Only a whole number counts, so "80" does but "80%" does not; the range is not checked here.
    return (leadingNumber (text, value, whole) && whole) || dynamicValue (text) >= 0 || isHoldSpelling (text) || isRestSpelling (text);
}

bool ScoreCellReader::readCellLength (const juce::String& text, juce::String& canonical)
{
    // Dashes become spaces so "eighth-note" and "eighth note" read alike.
    auto t = text.trim().toLowerCase().replace ("-", " ");

    // The suffixes are tried in this order, so "8th notes" loses " notes" and becomes "8th".
    for (auto suffix : { " cells", " cell", " notes", " note" })
        if (t.endsWith (suffix))
            t = t.dropLastCharacters ((int) std::strlen (suffix)).trim();

    bool triplet = false;
    for (auto word : { "triplets", "triplet" })
    {
        if (t.contains (word))
        {
            t = t.replace (word, "").trim();
            triplet = true;
        }
    }

    // Spaces go after the suffix and triplet words are removed, so "thirty second" matches
    // "thirtysecond".
    t = t.removeCharacters (" ");

    // A "t" right after a digit also marks a triplet: "1/8t" becomes "1/8".
    if (t.endsWith ("t") && t.length() > 1 && juce::CharacterFunctions::isDigit (t[t.length() - 2]))
        t = t.dropLastCharacters (1), triplet = true;

    static const std::pair<const char*, int> words[] = {
        { "whole", 1 },
        { "semibreve", 1 },
        { "half", 2 },
        { "minim", 2 },
        { "quarter", 4 },
        { "crotchet", 4 },
        { "eighth", 8 },
        { "quaver", 8 },
        { "sixteenth", 16 },
        { "semiquaver", 16 },
        { "thirtysecond", 32 },
        { "demisemiquaver", 32 },
        { "eighths", 8 },
        { "quarters", 4 },
        { "sixteenths", 16 },
        { "halves", 2 },
        { "quavers", 8 },
        { "semiquavers", 16 },
        { "crotchets", 4 },
        { "minims", 2 },
    };

    int denominator = 0;

    for (const auto& [word, d] : words)
        if (t == word)
            denominator = d;

    if (denominator == 0)
    {
        // Numbers may carry a "1/" prefix and an ordinal ending: "1/8th" and "8th" both leave "8".
        auto number = t.startsWith ("1/") ? t.substring (2) : t;

        for (auto ordinal : { "th", "nd", "st", "rd" })
            if (number.endsWith (ordinal))
                number = number.dropLastCharacters (2);

        if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 3)
            return false;

        denominator = number.getIntValue();

        // Only "1" passes as a bare number; "8th" and "1/8" pass because t differs from the digits
        // left.
        if (! t.startsWith ("1/") && t == number && denominator != 1)
            return false; // a bare "8" says too little
    }

    // Triplet cells written as their real fraction of a whole note.
    if (! triplet && (denominator == 6 || denominator == 12 || denominator == 24))
        triplet = true, denominator = denominator * 2 / 3;

    const bool plain = denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16
                       || denominator == 32;

    // Only 1, 2, 4, 8, 16 and 32 have cells, and triplets only at 4, 8 and 16, so "1/48" or "half
    // triplet" is refused.
    if (! plain || (triplet && ! (denominator == 4 || denominator == 8 || denominator == 16)))
        return false;

    canonical = "1/" + juce::String (denominator) + (triplet ? "T" : "");
    return true;
}

bool ScoreCellReader::readTimeSignature (const juce::String& text, juce::String& canonical, bool& respelled)
{
    const auto t = text.trim();
    const auto low = t.toLowerCase();
    respelled = false;

    // Named and symbol spellings are always reported as respelled, even when typed exactly as
    // checked.
    if (low == "c" || low.startsWith ("common"))
    {
        canonical = "4/4";
        respelled = true;
        return true;
    }

    if (low == juce::String::charToString (0xa2) || low.startsWith ("cut") || low.startsWith ("alla breve"))
    {
        canonical = "2/2";
        respelled = true;
        return true;
    }

    const auto slash = t.indexOfChar ('/');
    // No slash, or a slash at the start, leaves no numerator to read.
    if (slash <= 0)
        return false;

    const auto top = t.substring (0, slash).trim();
    auto rest = t.substring (slash + 1).trimStart();
    // Only the digits right after the slash form the denominator; whatever follows stays in rest
    // and only affects respelled.
    const auto bottom = rest.initialSectionContainingOnly ("0123456789");
    rest = rest.substring (bottom.length()).trim();

    int n = 0, d = 0;
    // The numbers themselves are checked and converted by ScoreMidiWriter::readTimeSignature.
    if (! ScoreMidiWriter::readTimeSignature (top + "/" + bottom, n, d))
        return false;

    canonical = juce::String (n) + "/" + juce::String (d);
    // "3 / 4" and "3/4 (waltz)" both give "3/4" with respelled true, while "3/4" as typed gives
    // false.
    respelled = rest.isNotEmpty() || canonical != t;
    return true;
}
} // namespace morvane
