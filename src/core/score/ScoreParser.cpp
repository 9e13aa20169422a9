#include "core/score/ScoreParser.h"

#include "core/score/ScoreCellReader.h"
#include "core/score/ScoreTextReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvane
{
//==============================================================================
bool ScoreParser::parseScore (const juce::String& text, ParsedScore& score, ScoreMessages& messages)
{
    score = {};
    messages.clear();

    ScoreTextReader reader (text, score, messages);
    const auto ok = reader.read();
    messages.sortByLine();

    if (! ok)
        score.parts.clear(); // never hand out half a score

    return ok;
}

bool ScoreParser::parseScore (const juce::String& text, ParsedScore& score, ScoreParseError* error)
{
    ScoreMessages messages;
    const auto ok = parseScore (text, score, messages);

    if (error != nullptr)
    {
        const auto* first = messages.firstError();
        *error = first != nullptr ? *first : ScoreParseError{};
    }

    return ok;
}

//==============================================================================
namespace
{
    /** The text between two pipes, trimmed. Holds and rests, half the cells
        of a score, share one string each instead of allocating. */
    /** A score repeats few note cells ("C4", "E4 G4") thousands of times: the
        last string made for each of a few hundred slots is shared (copying a
        juce::String shares its text) instead of allocating again. */
    juce::String sharedCell (const char* text, size_t numBytes)
    {
        if (numBytes > 32)
            return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));

        thread_local std::array<juce::String, 512> slots;
        uint32_t hash = 2166136261u;

        for (size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ (uint8_t) text[i]) * 16777619u;

        auto& slot = slots[hash & (slots.size() - 1)];
        const auto* held = slot.toRawUTF8();

        if (slot.isEmpty() || std::strncmp (held, text, numBytes) != 0 || held[numBytes] != 0)
            slot = juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));

        return slot;
    }

    juce::String trimmedCell (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
    {
        while (start != end && ScoreCellReader::isBlank (*start))
            ++start;

        while (end != start)
        {
            auto before = end;

            if (! ScoreCellReader::isBlank (*--before))
                break;

            end = before;
        }

        if (start == end)
            return {};

        auto second = start;

        if (++second == end && (*start == '-' || *start == '_'))
        {
            static const juce::String hold ("-"), rest ("_");
            return *start == '-' ? hold : rest;
        }

        return sharedCell (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));
    }
} // namespace

ScoreBar ScoreParser::splitBarLine (const juce::String& line)
{
    juce::String before, after;
    return splitBarLine (line, before, after);
}

ScoreBar ScoreParser::splitBarLine (const juce::String& line, juce::String& before, juce::String& after)
{
    // One pass over the bytes: "|" is ASCII, so it never occurs inside a
    // UTF-8 sequence, and indexing by position would make long lines quadratic.
    ScoreBar cells;
    const auto* text = line.toRawUTF8();
    const auto* end = text + std::strlen (text);
    const auto utf8 = [] (const char* p) { return juce::CharPointer_UTF8 (p); };
    const auto* pipe = static_cast<const char*> (std::memchr (text, '|', (size_t) (end - text)));

    before = juce::String (utf8 (text), utf8 (pipe != nullptr ? pipe : end)).trim();
    after = {};

    if (pipe == nullptr)
        return cells;

    cells.reserve ((size_t) std::count (pipe + 1, end, '|'));
    auto* cellStart = pipe + 1;

    while (auto* next = static_cast<const char*> (std::memchr (cellStart, '|', (size_t) (end - cellStart))))
    {
        cells.push_back (trimmedCell (utf8 (cellStart), utf8 (next)));
        cellStart = next + 1;
    }

    after = juce::String (utf8 (cellStart), utf8 (end)).trim();
    return cells;
}

int ScoreParser::noteNameToMidi (const juce::String& name)
{
    const auto word = name.trim();
    int midi = 0;
    bool canonical = true;

    if (! ScoreCellReader::readNoteName (word.getCharPointer(), word.getCharPointer().findTerminatingNull(), midi, canonical))
        return -1;

    return midi;
}
} // namespace morvane
