#include "core/score/ScoreLines.h"

#include <cstring>
#include <vector>

namespace morvane
{
using Kind = ScoreLines::Kind;

namespace
{
    struct Keyword
    {
        const char* name; // lower case, words joined by "_"
        Kind kind;
        const char* spelling; // the format's own
    };

    const Keyword keywords[] = {
        { "tempo", Kind::tempo, "tempo:" },
        { "bpm", Kind::tempo, "tempo:" },
        { "time_signature", Kind::timeSignature, "time_signature:" },
        { "time_sig", Kind::timeSignature, "time_signature:" },
        { "meter", Kind::timeSignature, "time_signature:" },
        { "total_bars", Kind::totalBars, "total_bars:" },
        { "instrument", Kind::instrument, "instrument:" },
        { "cell", Kind::cell, "cell:" },
        { "start_bar", Kind::startBar, "start_bar:" },
        { "end_bar", Kind::endBar, "end_bar:" },
        { "voice", Kind::voice, "voice:" },
        { "velocity", Kind::velocity, "velocity" },
        { "expression", Kind::expression, "expression" },
        { "modulation", Kind::modulation, "modulation" },
    };

    bool startsWithKeywordChars (const juce::String& s, const char* spelling)
    {
        return s.startsWith (spelling);
    }

    /** What one trimmed line is. A keyword line whose spelling is not the
        format's own gives its own spelling in respelledAs. */
} // namespace

ScoreLines::Line ScoreLines::classify (const juce::String& trimmed, const char*& respelledAs)
{
    respelledAs = nullptr;

    if (trimmed.isEmpty())
        return { Kind::blank, {} };
    if (trimmed.startsWith ("//") || trimmed.startsWith ("#"))
        return { Kind::comment, {} };
    if (trimmed.startsWith ("```") || trimmed.startsWith ("~~~"))
        return { Kind::fence, {} };

    // A bar line, most lines of a score, can be no keyword line.
    if (trimmed.startsWithChar ('|'))
        return classifyPipes (trimmed);

    // Markdown around a keyword: "- **Tempo:** 96", "> voice: 1".
    auto s = trimmed;
    bool decorated = false;

    while (s.length() > 1 && juce::String ("-*+>").containsChar (s[0]) && s[1] == ' ')
        s = s.substring (2).trimStart(), decorated = true;

    if (s.containsAnyOf ("*`") && ! s.containsChar ('|'))
        s = s.removeCharacters ("*`").trim(), decorated = true;

    // The keyword's name: letters, blanks, "_" and "-", in any case.
    juce::String name;
    auto p = s.getCharPointer();
    for (; juce::CharacterFunctions::isLetter (*p) || *p == ' ' || *p == '_' || *p == '-'; ++p)
    {
        const auto c = juce::CharacterFunctions::toLowerCase (*p);
        if (c == ' ' || c == '-' || c == '_')
        {
            if (name.isNotEmpty() && ! name.endsWithChar ('_'))
                name << '_';
        }
        else
        {
            name << juce::String::charToString (c);
        }
    }

    name = name.trimCharactersAtEnd ("_");
    const Keyword* keyword = nullptr;

    for (const auto& k : keywords)
        if (name == k.name)
            keyword = &k;

    if (keyword != nullptr)
    {
        auto rest = juce::String (p).trimStart();
        const bool colon = rest.startsWithChar (':') || rest.startsWithChar ('=');
        Line line{ keyword->kind, colon ? rest.substring (1).trim() : rest.trim() };
        bool own = ! decorated && startsWithKeywordChars (trimmed, keyword->spelling);

        switch (keyword->kind)
        {
            case Kind::velocity:
                line.value = line.value.initialSectionContainingOnly ("0123456789");
                own = own && juce::CharacterFunctions::isDigit (trimmed[8]);
                break;
            case Kind::expression:
            case Kind::modulation:
                line.value = {};
                break;
            case Kind::instrument:
                if (! colon)
                    keyword = nullptr; // "Instrument Viola enters" is prose
                break;
            default:
                if (! colon && ! juce::CharacterFunctions::isDigit (line.value[0]))
                    keyword = nullptr;
                break;
        }

        if (keyword != nullptr)
        {
            if (! own)
                respelledAs = keyword->spelling;
            return line;
        }
    }

    if (trimmed.containsChar ('|'))
        return classifyPipes (trimmed);

    return { Kind::text, {} };
}

ScoreLines::Line ScoreLines::classifyPipes (const juce::String& trimmed)
{
    // "|---|:---:|" (at least three dashes a cell); "| - |" is a bar of holds.
    bool rule = trimmed.containsOnly ("|-:=+ \t");

    if (rule) // a bar of notes fails at its first letter, without splitting the line
        for (const auto& cell : juce::StringArray::fromTokens (trimmed, "|+", ""))
            rule = rule && (cell.trim().isEmpty() || cell.trim().removeCharacters (":").length() >= 3);

    return { rule ? Kind::tableRule : Kind::bar, {} };
}

// A juce::String keeps invalid UTF-8 as it was given, and stepping through
// such text can run past its end.

juce::String ScoreLines::wellFormed (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    const auto numBytes = (int) std::strlen (raw);

    if (juce::CharPointer_UTF8::isValidString (raw, numBytes))
        return text;

    std::vector<juce::juce_wchar> decoded;
    decoded.reserve ((size_t) numBytes + 1);

    for (juce::CharPointer_UTF8 p (raw);;)
    {
        const auto c = p.getAndAdvance(); // stops at bytes that do not continue a sequence

        if (c == 0)
            break;

        decoded.push_back (c > 0x10ffff ? (juce::juce_wchar) 0xfffd : c);
    }

    decoded.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (decoded.data()));
}
} // namespace morvane
