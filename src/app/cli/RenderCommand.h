#pragma once

#include "core/model/Clip.h"
#include "core/music/Arpeggiator.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <ostream>
#include <vector>

namespace morvane
{
class MorvaneVSTProcessor;

/** `morvane render`: an offline bounce of a document through the real
    processor, block by block, with no audio device. */
namespace RenderCommand
{
    /** A document as the editor would hold it after opening or loading it. */
    struct Document
    {
        std::vector<Clip> clips;
        int numTracks = 4;
        double tempoBpm = 120.0;
        /** The saved "Orchestrator" element, if any (owned copy). */
        std::unique_ptr<juce::XmlElement> orchestrator;
        /** (track index, "Arpeggiator" element), owned copies. */
        std::vector<std::pair<int, std::unique_ptr<juce::XmlElement>>> arpeggiators;
    };

    /** Makes the processor ready to play the document: orchestrator settings,
        the tracks' arpeggiators (owned by the caller, reached through the
        engine's provider), the tempo and the playback schedule. */
    void loadIntoProcessor (MorvaneVSTProcessor& processor, const Document& document,
                            std::vector<std::unique_ptr<Arpeggiator>>& arpeggiators);

    /** Runs the command; args[0] is "render". Returns the exit status. */
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& workingDirectory);

    juce::String usage();
} // namespace RenderCommand
} // namespace morvane
