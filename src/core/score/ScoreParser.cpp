#include "core/score/ScoreParser.h"

#include "core/base/IntParse.h"

#include <climits>
#include <cstring>
#include <vector>

namespace morvane
{
namespace
{
    bool begins (const juce::String& line, const char* keyword)
    {
        return line.startsWith (keyword);
    }

    juce::String valueAfter (const juce::String& line, const char* keyword)
    {
        return line.substring ((int) std::strlen (keyword)).trim();
    }

    // Lines that end a run of bar lines without being consumed. Note bars also
    // stop at "velocity"; velocity and lane bars do not.
    bool endsLaneBars (const juce::String& line)
    {
        return begins (line, "voice:") || begins (line, "instrument:") || begins (line, "expression")
               || begins (line, "modulation");
    }

    bool endsNoteBars (const juce::String& line)
    {
        return endsLaneBars (line) || begins (line, "velocity");
    }

    juce::String quoted (const juce::String& s)
    {
        return "\"" + s + "\"";
    }

    /** A juce::String keeps invalid UTF-8 as it was given (a file read by the
        command-line tool may hold any bytes), and stepping through such text
        can run past its end. Decoding keeps every well-formed character and
        turns each broken sequence into one character of its own. */
    juce::String wellFormed (const juce::String& text)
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
} // namespace

ScoreParser::ScoreParser (const juce::String& text)
{
    lines.addLines (wellFormed (text));

    for (auto& line : lines)
        line = line.trim();
}

bool ScoreParser::fail (int line, const juce::String& message)
{
    error = { line, message };
    return false;
}

//==============================================================================
bool ScoreParser::parseScore (const juce::String& text, ParsedScore& score, ScoreParseError* errorOut)
{
    score = {};
    ScoreParser parser (text);

    auto finish = [&] (bool ok)
    {
        if (! ok)
            score.parts.clear(); // never hand out half a score
        if (errorOut != nullptr)
            *errorOut = ok ? ScoreParseError {} : parser.error;
        return ok;
    };

    if (! parser.parseHeader (score))
        return finish (false);

    while (! parser.atEnd())
    {
        if (! begins (parser.current(), "instrument:"))
        {
            ++parser.index;
            continue;
        }

        ParsedPart part;

        if (! parser.parseInstrument (part))
            return finish (false);

        score.parts.push_back (std::move (part));
    }

    if (score.parts.empty())
    {
        parser.fail (0, "no \"instrument:\" block found");
        return finish (false);
    }

    return finish (true);
}

bool ScoreParser::parseHeader (ParsedScore& score)
{
    for (index = 0; ! atEnd(); ++index)
    {
        const auto& line = current();

        if (begins (line, "tempo:"))
        {
            score.tempo = parseIntAtoi (valueAfter (line, "tempo:"));
            score.hasTempoLine = true;
        }
        else if (begins (line, "time_signature:"))
        {
            score.timeSignature = valueAfter (line, "time_signature:");
        }
        else if (begins (line, "total_bars:"))
        {
            score.totalBars = parseIntAtoi (valueAfter (line, "total_bars:"));
            score.hasTotalBarsLine = true;
            ++index;
            return true;
        }
        else if (begins (line, "instrument:"))
        {
            return true;
        }
    }

    return fail (0, "no \"total_bars:\" or \"instrument:\" line found");
}

bool ScoreParser::parseInstrument (ParsedPart& part)
{
    const auto firstLine = index + 1;

    // The four header lines come strictly in this order, nothing between.
    static const char* const keywords[] = { "instrument:", "cell:", "start_bar:", "end_bar:" };
    juce::String values[4];

    for (int i = 0; i < 4; ++i)
    {
        if (atEnd() || ! begins (current(), keywords[i]))
        {
            const auto what = i == 0 ? juce::String ("expected \"instrument:\"")
                                     : "expected " + quoted (keywords[i]) + " after " + quoted (keywords[i - 1]);
            return fail (index + 1, what + (atEnd() ? " (the text ends here)" : ""));
        }

        values[i] = valueAfter (current(), keywords[i]);
        ++index;
    }

    part.name = values[0];
    part.cell = values[1];
    part.startBar = parseIntAtoi (values[2]);
    part.endBar = parseIntAtoi (values[3]);

    // end_bar is exclusive. Either bound may be any int, so widen before
    // subtracting; a negative span reads no bar lines.
    const auto span = (long long) part.endBar - (long long) part.startBar;
    const auto barCount = (int) juce::jlimit (0LL, (long long) INT_MAX, span);

    auto finishBlock = [&]
    {
        if (part.voices.empty())
            return fail (firstLine, "instrument " + quoted (part.name) + " has no \"voice:\" line");
        return true;
    };

    while (! atEnd())
    {
        const auto& line = current();

        if (begins (line, "instrument:"))
            return finishBlock();

        if (begins (line, "voice:"))
        {
            ParsedVoice voice;

            if (! parseVoice (voice, barCount, part))
                return false;

            part.voices.push_back (std::move (voice));
            ++part.voiceCount;
        }
        else if (begins (line, "expression"))
        {
            ++index;
            if (! parseLaneBars (part.expressionBars, barCount, part, "expression"))
                return false;
        }
        else if (begins (line, "modulation"))
        {
            ++index;
            if (! parseLaneBars (part.modulationBars, barCount, part, "modulation"))
                return false;
        }
        else
        {
            ++index; // blank lines, stray bar lines, commentary
        }
    }

    return finishBlock();
}

bool ScoreParser::parseVoice (ParsedVoice& voice, int barCount, const ParsedPart& part)
{
    const auto voiceLine = index + 1;
    voice.number = parseIntAtoi (valueAfter (current(), "voice:"));
    ++index;

    while ((int) voice.noteBars.size() < barCount)
    {
        if (atEnd())
            return fail (voiceLine, "voice " + juce::String (voice.number) + " of " + quoted (part.name) + " needs "
                                        + juce::String (barCount) + " bar lines but the text ends after "
                                        + juce::String ((int) voice.noteBars.size()));

        const auto& line = current();

        if (endsNoteBars (line))
            break;

        ++index;

        if (line.isNotEmpty())
            voice.noteBars.push_back (splitBarLine (line));
    }

    while (! atEnd() && current().isEmpty())
        ++index;

    if (atEnd() || ! begins (current(), ("velocity" + juce::String (voice.number)).toRawUTF8()))
        return true;

    ++index;

    // A velocity block may stop short, even at the end of the text.
    while ((int) voice.velocityBars.size() < barCount && ! atEnd())
    {
        const auto& line = current();

        if (endsLaneBars (line))
            break;

        ++index;

        if (line.isNotEmpty())
            voice.velocityBars.push_back (splitBarLine (line));
    }

    return true;
}

bool ScoreParser::parseLaneBars (std::vector<ScoreBar>& bars, int barCount, const ParsedPart& part, const char* laneName)
{
    const auto laneLine = index; // the keyword line, 1-based
    int read = 0;

    while (read < barCount)
    {
        if (atEnd())
            return fail (laneLine, juce::String (laneName) + " of " + quoted (part.name) + " needs "
                                       + juce::String (barCount) + " bar lines but the text ends after "
                                       + juce::String (read));

        const auto& line = current();

        if (endsLaneBars (line))
            break;

        ++index;

        if (line.isNotEmpty())
        {
            bars.push_back (splitBarLine (line));
            ++read;
        }
    }

    return true;
}

//==============================================================================
ScoreBar ScoreParser::splitBarLine (const juce::String& line)
{
    // One pass over the characters: indexing a UTF-8 string by position would
    // make long bar lines quadratic.
    ScoreBar cells;
    auto p = line.getCharPointer();

    while (! p.isEmpty() && *p != '|')
        ++p;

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

    return cells;
}

int ScoreParser::noteNameToMidi (const juce::String& name)
{
    const auto word = name.trim().toUpperCase();

    if (word.isEmpty())
        return -1;

    int pitchClass = 0;

    switch (word[0])
    {
        case 'C': pitchClass = 0; break;
        case 'D': pitchClass = 2; break;
        case 'E': pitchClass = 4; break;
        case 'F': pitchClass = 5; break;
        case 'G': pitchClass = 7; break;
        case 'A': pitchClass = 9; break;
        case 'B': pitchClass = 11; break;
        default: return -1;
    }

    int octaveStart = 1;
    const auto length = word.length();

    if (length > 1 && word[1] == '#')
        ++pitchClass, octaveStart = 2;
    else if (length > 1 && word[1] == 'B')
        --pitchClass, octaveStart = 2;

    if (octaveStart >= length)
        return -1;

    const auto octave = (long long) parseIntAtoi (word.substring (octaveStart));
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, pitchClass + (octave + 1) * 12);
}
} // namespace morvane
