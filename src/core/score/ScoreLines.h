#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** What each line of a score text is: a keyword with its value (in any
    letter case, blanks for "_", markdown marks around it), a bar line, a
    comment, markdown or prose. */
namespace ScoreLines
{
    enum class Kind
    {
        blank,
        comment,
        fence,
        tableRule,
        text,
        bar,
        tempo,
        timeSignature,
        totalBars,
        instrument,
        cell,
        startBar,
        endBar,
        voice,
        velocity,
        expression,
        modulation
    };

    struct Line
    {
        Kind kind = Kind::blank;
        juce::String value;
    };

    /** Classifies one trimmed line. A keyword whose spelling is not the
        format's own sets respelledAs to the format's spelling. */
    Line classify (const juce::String& trimmed, const char*& respelledAs);

    /** A trimmed line holding a "|": a table rule or a bar line. */
    Line classifyPipes (const juce::String& trimmed);

    /** The text with every broken UTF-8 sequence turned into a character of
        its own (a file may hold any bytes). */
    juce::String wellFormed (const juce::String& text);
} // namespace ScoreLines
} // namespace morvane
