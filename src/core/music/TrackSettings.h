#pragma once

#include <cstddef>
#include <vector>

namespace morvane
{
/** Per-track voice register, instrument and octave offset, held by the
    Orchestrator as three parallel vectors indexed by track index. Reading an
    entry outside the vectors gives 0. */
struct TrackSettings
{
    std::vector<int> registers;
    std::vector<int> instruments;
    std::vector<int> octaveOffsets;

    int size() const noexcept { return (int) registers.size(); }

    int getRegister (int track) const noexcept { return at (registers, track); }
    int getInstrument (int track) const noexcept { return at (instruments, track); }
    int getOctaveOffset (int track) const noexcept { return at (octaveOffsets, track); }

    /** Grows all three vectors to n entries, new entries 0. Never shrinks. */
    void growTo (int n);

    /** Resizes all three vectors to n entries, new entries 0. */
    void resize (int n);

    static int clampOctaveOffset (int offset) noexcept { return offset < -4 ? -4 : (offset > 4 ? 4 : offset); }

private:
    static int at (const std::vector<int>& v, int i) noexcept { return i >= 0 && i < (int) v.size() ? v[(std::size_t) i] : 0; }
};
} // namespace morvane
