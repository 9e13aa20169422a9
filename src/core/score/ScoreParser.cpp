#include "core/score/ScoreParser.h"

#include "core/score/ScoreCellReader.h"
#include "core/score/ScoreTextReader.h"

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
ScoreBar ScoreParser::splitBarLine (const juce::String& line)
{
    juce::String before, after;
    return splitBarLine (line, before, after);
}

ScoreBar ScoreParser::splitBarLine (const juce::String& line, juce::String& before, juce::String& after)
{
    // One pass over the characters: indexing a UTF-8 string by position would
    // make long bar lines quadratic.
    ScoreBar cells;
    const auto start = line.getCharPointer();
    auto p = start;

    while (! p.isEmpty() && *p != '|')
        ++p;

    before = juce::String (start, p).trim();
    after = {};

    if (p.isEmpty())
        return cells;

    auto cellStart = ++p;

    while (! p.isEmpty())
    {
        if (*p == '|')
        {
            cells.push_back (juce::String (cellStart, p).trim());
            cellStart = ++p;
        }
        else
        {
            ++p;
        }
    }

    after = juce::String (cellStart, p).trim();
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
