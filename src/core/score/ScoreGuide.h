#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** The user's guide to the score format (docs/score-format.md), built into
    the program so that the chat prompt explains the format in the guide's
    own words and the tests can convert the guide's examples. */
namespace ScoreGuide
{
    /** The whole guide, as markdown. */
    const char* text() noexcept;

    /** The part of the guide between its prompt marks: the format itself. */
    juce::String formatDescription();
} // namespace ScoreGuide
} // namespace morvane
