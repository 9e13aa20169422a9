/*
 * Parses decimal integers like atoi, saturating at the int limits instead of overflowing.
 */
#include "core/base/IntParse.h"

#include <climits>

namespace morvane
{
int parseIntAtoi (const char* text) noexcept
{
    if (text == nullptr)
        return 0;

    auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

    while (isBlank (*text))
        ++text;

    bool negative = false;

    if (*text == '+' || *text == '-')
        negative = (*text++ == '-');

    // Accumulate as a negative number so INT_MIN is reachable without overflow.
    long long value = 0;

    while (*text >= '0' && *text <= '9')
    {
        value = value * 10 - (*text++ - '0');

        if (value < (long long) INT_MIN)
            return negative ? INT_MIN : INT_MAX;
    }

    if (negative)
        return (int) value;

    // "2147483648" accumulates to exactly INT_MIN, and negating that would overflow, so it
    // saturates to INT_MAX.
    return value < -(long long) INT_MAX ? INT_MAX : (int) -value;
}

int parseIntAtoi (const juce::String& text)
{
    return parseIntAtoi (text.toRawUTF8());
}
} // namespace morvane
