/*
 * Keeps the selection as ascending, unique, non-negative indices. set normalises any input list,
 * toggle and contains rely on that order for binary search, and resolve folds the editor's primary
 * index into what it returns.
 */
#include "gui/editor/ClipSelection.h"

#include <algorithm>

namespace morvane
{
std::vector<int> ClipSelection::resolve (int primary) const
{
    if (primary < 0)
        return {};

    // A primary outside the set is returned alone, and the stored indices stay as they are.
    if (! contains (primary))
        return { primary };

    return indices;
}

void ClipSelection::set (std::vector<int> newIndices)
{
    // Sorting must come first: std::unique only removes repeats that sit next to each other.
    std::sort (newIndices.begin(), newIndices.end());
    newIndices.erase (std::unique (newIndices.begin(), newIndices.end()), newIndices.end());
    newIndices.erase (std::remove_if (newIndices.begin(), newIndices.end(), [] (int i)
                                      { return i < 0; }),
                      newIndices.end());
    indices = std::move (newIndices);
}

void ClipSelection::toggle (int index)
{
    if (index < 0)
        return;

    const auto it = std::lower_bound (indices.begin(), indices.end(), index);

    if (it != indices.end() && *it == index)
        indices.erase (it);
    else
        indices.insert (it, index);
}

bool ClipSelection::contains (int index) const noexcept
{
    return std::binary_search (indices.begin(), indices.end(), index);
}

void ClipSelection::prune (int numClips)
{
    // Because the list is ascending, everything from the first index ≥ numClips onward is out of
    // range; e.g. {1, 3, 5} with 3 clips leaves {1}.
    indices.erase (std::lower_bound (indices.begin(), indices.end(), numClips), indices.end());
}
} // namespace morvane
