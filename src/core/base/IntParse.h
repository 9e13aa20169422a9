#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** Reads an integer the way the C library's atoi does: leading blanks, an
    optional sign, decimal digits up to the first other character, 0 when there
    are none. Unlike atoi, a value beyond the int range saturates at INT_MIN or
    INT_MAX instead of being undefined. */
int parseIntAtoi (const char* text) noexcept;
int parseIntAtoi (const juce::String& text);
} // namespace morvane
