#include "core/base/SafeFile.h"

namespace morvane
{
namespace SafeFile
{
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    // A fresh sibling: a FileOutputStream on an existing file would append.
    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return false;

        const auto written = numBytes == 0 || out.write (data, numBytes);
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write sets no error status; the size shows it.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return replaceWithData (target, utf8, text.getNumBytesAsUTF8());
}
} // namespace SafeFile
} // namespace morvane
