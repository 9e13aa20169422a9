/*
 * Shared helpers of the cli commands: line output, the usage-error exit, help detection, and
 * reading a score from a file or from standard input.
 */
#include "app/cli/CommandSupport.h"

namespace morvane::cli
{
void writeLine (std::ostream& s, const juce::String& line)
{
    s << line.toStdString() << '\n';
}

int usageFailure (std::ostream& err, const juce::String& problem)
{
    writeLine (err, "morvane: " + problem);
    writeLine (err, "Try 'morvane --help'.");
    return CommandLineTool::usageError;
}

// Starts at 1 to skip the command name. --help anywhere after it counts, even after a file name.
bool wantsHelp (const juce::StringArray& args)
{
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h")
            return true;

    return false;
}

bool readScoreText (const juce::String& name, const CommandLineTool::ReadInput& readInput, const juce::File& cwd, std::ostream& err, juce::String& text)
{
    if (name == "-")
    {
        // With no reader given, "-" reads as empty text rather than failing.
        const auto bytes = readInput ? readInput() : juce::MemoryBlock();
        text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        return true;
    }

    const auto source = cwd.getChildFile (name);

    // Only a missing file is reported here; the text that is loaded is not checked.
    if (! source.existsAsFile())
    {
        writeLine (err, "morvane: cannot read '" + name + "': no such file");
        return false;
    }

    text = source.loadFileAsString();
    return true;
}
} // namespace morvane::cli
