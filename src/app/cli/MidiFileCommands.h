#pragma once

#include "app/cli/CommandLineTool.h"

namespace morvane
{
/** The `morvane` commands on MIDI files and documents:
    - export DOC.morvane [-o OUT.mid]: the arrangement export of a document;
    - import FILE.mid [-o DOC.morvane]: the document "Load MIDI" gives;
    - inspect [--json] FILE.mid: what loading the file reads from it. */
namespace MidiFileCommands
{
    int exportDocument (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& cwd);
    int importFile (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
                    std::ostream& err, const juce::File& cwd);
    int inspect (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
                 std::ostream& err, const juce::File& cwd);

    /** The usage lines of the three commands. */
    juce::String usage();
} // namespace MidiFileCommands
} // namespace morvane
