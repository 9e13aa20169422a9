#pragma once

#include "core/document/Document.h"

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
    /** Makes the processor ready to play the document, as opening it in the
        app does: the document goes into the processor, which sets up the
        orchestrator, the arpeggiators, the tempo and the playback snapshot. */
    void loadIntoProcessor (MorvaneVSTProcessor& processor, const Document& document);

    /** Runs the command; args[0] is "render". Returns the exit status. */
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& workingDirectory);

    juce::String usage();
} // namespace RenderCommand
} // namespace morvane
