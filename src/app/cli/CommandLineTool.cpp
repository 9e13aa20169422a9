/*
 * Dispatches one command line of the morvane tool. run looks only at args[0]. It answers --help,
 * -h, help and --version itself, and builds the help of inspect, export and import on its own.
 * Every other known command goes to its own function with the same streams, working directory and,
 * where it can read "-", the input reader. usage joins this file's text with the usage lines of
 * MidiFileCommands and RenderCommand. run reuses that same text to cut out one command's
 * paragraph, so the help paragraphs must keep their layout for that to work.
 */
#include "app/cli/CommandLineTool.h"

#include "app/cli/CommandSupport.h"
#include "app/cli/MidiFileCommands.h"
#include "app/cli/RenderCommand.h"

namespace morvane
{
namespace
{
    using cli::usageFailure;
    using cli::writeLine;
} // namespace

juce::String CommandLineTool::usage()
{
    // The layout of this text is relied on by run. Each command's paragraph starts with two
    // spaces, the command name and a space, and continues on lines indented eleven spaces. A
    // heading such as "  convert  Convert" matches "  convert " only because a space follows the
    // name.
    return "Usage: morvane convert SCORE.txt [-o OUT.mid | -o FOLDER/] [--strict]\n"
           "       morvane check SCORE.txt\n"
           "       morvane prompt [DOC.morvane]\n"
           + MidiFileCommands::usage()
           + RenderCommand::usage()
           + "       morvane COMMAND --help\n"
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
             "  export   Write the arrangement export of a document (.morvane, the\n"
             "           saved state as XML) as OUT.mid, or DOC.mid next to it.\n"
             "  import   Write the document that Load MIDI makes of FILE.mid in a\n"
             "           fresh program, as DOC.morvane or FILE.morvane next to it.\n"
             "  inspect  Print what loading FILE.mid reads: tempo, time signature,\n"
             "           track names, then one line per clip followed by its notes\n"
             "           and CC1/CC11 points; --json prints the same as JSON (\"-\"\n"
             "           reads standard input).\n"
             "  render   Play a saved document (.morvane, the saved state's XML), a\n"
             "           score or a MIDI file (loaded as \"Convert\" / \"Load MIDI\" would)\n"
             "           through the processor, block by block, with no audio device.\n"
             "           --input plays a MIDI file's notes in as live input, --loop\n"
             "           loops quarters A to B, --seek moves the play head to QUARTER at\n"
             "           SAMPLE, --seconds is the length rendered (default: the\n"
             "           document and the input, plus a second); stop is pressed at\n"
             "           the end. -o writes what was emitted as a MIDI file, one track\n"
             "           per channel; --events prints one line per event of the host\n"
             "           buffer: SAMPLE CHANNEL STATUS DATA1 DATA2 (hex bytes).\n"
             "\n"
             "Exit status: 0 on success, 1 when a score or file cannot be read, parsed\n"
             "or written (a parse error names the line), 2 on a usage error, 3 when\n"
             "check finds only warnings or convert --strict stops on them.\n";
}

// Returns an ExitCode value, and args does not include the program name. Only convert, check,
// inspect and import get readInput, the commands that can read "-" from standard input.
int CommandLineTool::run (const juce::StringArray& args, const ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& workingDirectory)
{
    // No command at all is a usage error: the help goes to err rather than out, and the exit code
    // is 2.
    if (args.isEmpty())
    {
        err << usage().toStdString();
        return usageError;
    }

    const auto& command = args[0];

    // Help asked for on purpose goes to out and exits with success, unlike the empty case above.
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

    // Per-command help for these three is built here from the shared usage text. First come the
    // matching usage lines of MidiFileCommands::usage, e.g. "Usage: morvane inspect [--json]
    // FILE.mid", then the command's paragraph. The other commands get --help passed along with the
    // rest of their arguments.
    if ((command == "inspect" || command == "export" || command == "import") && cli::wantsHelp (args))
    {
        // The trailing space in the prefix keeps one command's name from matching a longer one
        // that starts with it.
        for (const auto& line : juce::StringArray::fromLines (MidiFileCommands::usage()))
            if (line.trimStart().startsWith ("morvane " + command + " "))
                writeLine (out, "Usage: " + line.trimStart());

        // The command's own paragraph of the general help.
        bool inParagraph = false;

        // Scans the whole general help, so a paragraph is found wherever it sits in the text.
        for (const auto& line : juce::StringArray::fromLines (usage()))
        {
            // A paragraph starts at its heading line and lasts while lines keep the eleven-space
            // indent. Any other line ends it, including the blank line after the list or the next
            // heading.
            if (line.startsWith ("  " + command + " "))
                inParagraph = true;
            else if (! line.startsWith ("           "))
                inParagraph = false;

            if (inParagraph)
                writeLine (out, line.startsWith ("  " + command + " ") ? line.substring (2 + command.length()).trim() : line.trim());
        }

        return success;
    }

    if (command == "inspect")
        return MidiFileCommands::inspect (args, readInput, out, err, workingDirectory);

    if (command == "export")
        return MidiFileCommands::exportDocument (args, out, err, workingDirectory);

    if (command == "import")
        return MidiFileCommands::importFile (args, readInput, out, err, workingDirectory);

    if (command == "render")
        return RenderCommand::run (args, out, err, workingDirectory);

    // Anything else reaches here, including an option such as -x given first, and fails as a usage
    // error that names what was typed.
    return usageFailure (err, "unknown command '" + command + "'");
}
} // namespace morvane
