#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>

namespace morvane
{
/** The `morvane` console command: converts text scores to MIDI files the way
    the parser panel does and lists what the MIDI file reader makes of a file.
    Kept apart from main() so that tests can run it in-process. */
class CommandLineTool
{
public:
    enum ExitCode
    {
        success = 0,
        failure = 1, // a score or file that cannot be read, parsed or written
        usageError = 2,
        warnings = 3 // check found only warnings; convert --strict stopped on them
    };

    using ReadInput = std::function<juce::MemoryBlock()>;

    /** Runs one command line (without the program name). Paths are taken
        relative to workingDirectory; "-" names standard input, read through
        readInput only when it is asked for. */
    static int run (const juce::StringArray& args, const ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& workingDirectory = juce::File::getCurrentWorkingDirectory());

    static juce::String usage();
};
} // namespace morvane
