/*
 * Sizes the three parallel per-track vectors together, so size() holds for all of them.
 */
#include "core/music/TrackSettings.h"

namespace morvane
{
void TrackSettings::growTo (int n)
{
    if (n > size())
        resize (n);
}

void TrackSettings::resize (int n)
{
    const auto count = (std::size_t) (n > 0 ? n : 0);
    registers.resize (count, 0);
    instruments.resize (count, 0);
    octaveOffsets.resize (count, 0);
}
} // namespace morvane
