#pragma once

namespace morvane
{
/** The one bar numbering of titles, rulers and highlights: bars count from
    1 as musicians count them (quarters 0-3 are bar 1). */
struct BarNumbers
{
    static constexpr int quartersPerBar = 4;

    /** The bar a quarter lies in. */
    static constexpr int barOf (int quarter) noexcept { return quarter / quartersPerBar + 1; }
    /** The beat (from 1) of a quarter within its bar. */
    static constexpr int beatOf (int quarter) noexcept { return quarter % quartersPerBar + 1; }
    /** The number shown for the bar line at the start of bar index b (0-based). */
    static constexpr int shownBar (int barIndex) noexcept { return barIndex + 1; }
};
} // namespace morvane
