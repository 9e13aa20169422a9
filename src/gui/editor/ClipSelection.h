#pragma once

#include <vector>

namespace morvane
{
/** The clips selected in the arrangement, as indices into the document's
    clips. The editor's primary index (the clip a click selected, which moves,
    resizes and opens) is always one of them: when other code sets the
    primary to a clip outside the set, the selection is that clip alone. */
class ClipSelection
{
public:
    /** The selected indices, ascending, for this primary (-1: none). */
    std::vector<int> resolve (int primary) const;

    void set (std::vector<int> indices);
    void clear() { indices.clear(); }
    /** Adds the index, or takes it out when it is in. */
    void toggle (int index);
    bool contains (int index) const noexcept;
    /** Drops indices of clips that no longer exist. */
    void prune (int numClips);
    /** The lowest index, -1 when empty. */
    int first() const noexcept { return indices.empty() ? -1 : indices.front(); }

private:
    std::vector<int> indices; // ascending, no repeats
};
} // namespace morvane
