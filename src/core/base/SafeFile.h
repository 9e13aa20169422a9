#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** Replaces a file's contents so that a reader never sees a half-written
    file and a failed write leaves the old file as it was: the bytes go to a
    temporary sibling (same folder, so the rename stays on one file system),
    are checked by size, and the sibling is renamed over the target. */
namespace SafeFile
{
    /** False when the target is a folder or anything failed; the target is
        then unchanged and no temporary file is left behind. */
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** The text as UTF-8, without a byte-order mark. */
    bool replaceWithText (const juce::File& target, const juce::String& text);
} // namespace SafeFile
} // namespace morvane
