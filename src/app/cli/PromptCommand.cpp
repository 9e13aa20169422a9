/*
 * Implements the prompt command: promptHelp gives its usage text, and prompt prints
 * ScorePrompt::build for a set of tracks. The tracks start as ScorePrompt's defaults. They are
 * replaced only when a single document argument names a file whose XML
 * ScorePrompt::tracksFromState accepts. A missing file or unusable content exits with failure, and
 * an option-like or second argument is a usage error.
 */
#include "app/cli/CommandSupport.h"

#include "core/score/ScorePrompt.h"

namespace morvane::cli
{
juce::String promptHelp()
{
    return "Usage: morvane prompt [DOC.morvane]\n"
           "\n"
           "Prints a ready text for a chat assistant: the score format with a complete\n"
           "example, and the tracks' instruments with their ranges and registers, so\n"
           "that the assistant writes scores that convert cleanly. The tracks are those\n"
           "of the document (a saved state, XML); without one, the four tracks of a new\n"
           "document.\n"
           "\n"
           "Exit status: 0 printed, 1 the document cannot be read, 2 usage error.\n";
}

int prompt (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& cwd)
{
    if (wantsHelp (args))
    {
        out << promptHelp().toStdString();
        return CommandLineTool::success;
    }

    // args[0] is the command name, so at most one more argument, the document, is accepted.
    if (args.size() > 2)
        return usageFailure (err, "prompt: more than one document given");

    auto tracks = ScorePrompt::defaultTracks();

    if (args.size() == 2)
    {
        const auto& name = args[1];

        if (name.startsWith ("-"))
            return usageFailure (err, "prompt: unknown option '" + name + "'");

        const auto file = cwd.getChildFile (name);

        if (! file.existsAsFile())
        {
            writeLine (err, "morvane: cannot read '" + name + "': no such file");
            return CommandLineTool::failure;
        }

        const auto xml = juce::parseXML (file.loadFileAsString());
        // A file that is not XML and XML that yields no tracks both end as an empty optional, so
        // both get the same message.
        const auto documentTracks = xml != nullptr ? ScorePrompt::tracksFromState (*xml) : std::nullopt;

        if (! documentTracks.has_value())
        {
            writeLine (err, "morvane: '" + name + "' is not a Morvane document");
            return CommandLineTool::failure;
        }

        tracks = *documentTracks;
    }

    out << ScorePrompt::build (tracks).toStdString();
    return CommandLineTool::success;
}
} // namespace morvane::cli
