#include "app/cli/CommandLineTool.h"

#include "app/cli/CommandSupport.h"

#include "core/formats/MidiFileReader.h"
#include "core/score/ScoreConverter.h"
#include "core/score/ScoreMidiWriter.h"

namespace morvane
{
namespace
{
    using cli::usageFailure;
    using cli::writeLine;

    int inspect (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& cwd)
    {
        if (args.size() < 2)
            return usageFailure (err, "inspect: no MIDI file given");

        if (args.size() > 2)
            return usageFailure (err, "inspect: more than one file given");

        const auto& name = args[1];
        std::vector<ImportedClip> clips;
        bool read = false;

        if (name == "-")
        {
            const auto bytes = readInput ? readInput() : juce::MemoryBlock();
            read = readMidiFileClips (bytes.getData(), bytes.getSize(), clips);
        }
        else
        {
            const auto file = cwd.getChildFile (name);

            if (! file.existsAsFile())
            {
                writeLine (err, "morvane: cannot read '" + name + "': no such file");
                return CommandLineTool::failure;
            }

            read = readMidiFileClips (file, clips);
        }

        if (! read)
        {
            writeLine (err, ScoreConverter::importFailedMessage);
            return CommandLineTool::failure;
        }

        for (const auto& clip : clips)
        {
            writeLine (out, ScoreConverter::clipLine (clip));

            for (const auto& note : clip.notes)
                writeLine (out, ScoreConverter::noteLine (note));
        }

        return CommandLineTool::success;
    }
} // namespace

juce::String CommandLineTool::usage()
{
    return "Usage: morvane convert SCORE.txt [-o OUT.mid | -o FOLDER/] [--strict]\n"
           "       morvane check SCORE.txt\n"
           "       morvane prompt [DOC.morvane]\n"
           "       morvane inspect FILE.mid\n"
           "       morvane COMMAND --help\n"
           "       morvane --help | --version\n"
           "\n"
           "  convert  Convert a text score into a Standard MIDI File, as the Parser\n"
           "           panel does, and print the panel's log. Writes OUT.mid, or\n"
           "           SCORE.mid in FOLDER or next to the score. With \"-\" the score is\n"
           "           read from standard input and, without -o, written to\n"
           "           parsed_score_<milliseconds>.mid in the current folder.\n"
           "  check    Read a text score and print its warnings and errors, each with\n"
           "           its line; write nothing.\n"
           "  prompt   Print a text for a chat assistant explaining the score format\n"
           "           and the document's instruments (default: a new document's).\n"
           "  inspect  Print the clips that loading FILE.mid would create, one line\n"
           "           per clip followed by one line per note (\"-\" reads standard\n"
           "           input).\n"
           "\n"
           "Exit status: 0 on success, 1 when a score or file cannot be read, parsed\n"
           "or written (a parse error names the line), 2 on a usage error, 3 when\n"
           "check finds only warnings or convert --strict stops on them.\n";
}

int CommandLineTool::run (const juce::StringArray& args, const ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& workingDirectory)
{
    if (args.isEmpty())
    {
        err << usage().toStdString();
        return usageError;
    }

    const auto& command = args[0];

    if (command == "--help" || command == "-h" || command == "help")
    {
        out << usage().toStdString();
        return success;
    }

    if (command == "--version")
    {
        writeLine (out, "morvane 1.0.0");
        return success;
    }

    if (command == "convert")
        return cli::convert (args, readInput, out, err, workingDirectory);

    if (command == "check")
        return cli::check (args, readInput, out, err, workingDirectory);

    if (command == "prompt")
        return cli::prompt (args, out, err, workingDirectory);

    if (command == "inspect" && cli::wantsHelp (args))
    {
        out << "Usage: morvane inspect FILE.mid\n\nPrints the clips that loading FILE.mid would create, one line per clip\n"
               "followed by one line per note (\"-\" reads standard input).\n";
        return success;
    }

    if (command == "inspect")
        return inspect (args, readInput, out, err, workingDirectory);

    return usageFailure (err, "unknown command '" + command + "'");
}
} // namespace morvane
