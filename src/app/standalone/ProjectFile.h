#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** A project file of the standalone app: the document's saved-state XML as
    UTF-8 text, with the extension ".morvane". The app hands the processor's
    state blob in and out; this class only converts and touches the disk, so it
    has no GUI and is tested on its own. */
class ProjectFile
{
public:
    static constexpr const char* extension = ".morvane";
    static constexpr const char* rootTag = "MorvaneVSTState";

    /** Reads a project file into a state blob for setStateInformation. A file
        that cannot be read, is not XML or holds another root element is
        refused with a message that names the file; blob is then unchanged. */
    static juce::Result read (const juce::File& file, juce::MemoryBlock& blob);

    /** Writes the document of a state blob (from getStateInformation). The
        text goes to a temporary sibling that is renamed over the target only
        once it is complete, so a failed write leaves the old file as it was
        and never a half-written one. */
    static juce::Result write (const juce::File& file, const juce::MemoryBlock& blob);

    /** The text a blob's document is written as (empty when the blob holds no
        document). */
    static juce::String textOf (const juce::MemoryBlock& blob);

    /** file with the extension added when it has none (a name typed in a save
        dialog). */
    static juce::File withExtension (const juce::File& file);

    /** The name shown in the window title: the file name without extension. */
    static juce::String displayName (const juce::File& file);
};
} // namespace morvane
