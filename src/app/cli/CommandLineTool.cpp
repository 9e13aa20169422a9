#include "app/cli/CommandLineTool.h"

#include "app/cli/RenderCommand.h"
#include "core/formats/MidiFileReader.h"
#include "core/score/ScoreConverter.h"
#include "core/score/ScoreMidiWriter.h"

namespace morvane
{
namespace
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

    int convert (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
                 std::ostream& err, const juce::File& cwd)
    {
        juce::String input, output;

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];

            if (a == "-o" || a == "--output")
            {
                if (++i >= args.size())
                    return usageFailure (err, "convert: " + a + " needs a file name");
                output = args[i];
            }
            else if (a.startsWith ("--output="))
            {
                output = a.fromFirstOccurrenceOf ("=", false, false);
            }
            else if (a.startsWith ("-") && a != "-")
            {
                return usageFailure (err, "convert: unknown option '" + a + "'");
            }
            else if (input.isEmpty())
            {
                input = a;
            }
            else
            {
                return usageFailure (err, "convert: more than one score given");
            }
        }

        if (input.isEmpty())
            return usageFailure (err, "convert: no score file given");

        if (output == "-")
            return usageFailure (err, "convert: a MIDI file cannot go to standard output; name a file with -o");

        juce::String text;
        juce::File target;

        if (input == "-")
        {
            const auto bytes = readInput ? readInput() : juce::MemoryBlock();
            text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
            target = ScoreMidiWriter::newScoreFile (cwd);
        }
        else
        {
            const auto source = cwd.getChildFile (input);

            if (! source.existsAsFile())
            {
                writeLine (err, "morvane: cannot read '" + input + "': no such file");
                return CommandLineTool::failure;
            }

            text = source.loadFileAsString();
            target = source.withFileExtension (".mid");

            if (output.isEmpty() && target == source)
                return usageFailure (err, "convert: '" + input + "' would be overwritten; name the output with -o");
        }

        if (output.isNotEmpty())
            target = cwd.getChildFile (output);

        const auto result = ScoreConverter::convert (text, [&] (const juce::String& line)
                                                     { writeLine (line.startsWith ("ERROR: ") ? err : out, line); },
                                                     target);

        if (! result.ok)
        {
            if (result.parseError.message.isNotEmpty())
                writeLine (err, result.parseError.toString());

            return CommandLineTool::failure;
        }

        return CommandLineTool::success;
    }

    int inspect (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
                 std::ostream& err, const juce::File& cwd)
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
    return "Usage: morvane convert SCORE.txt [-o OUT.mid]\n"
           "       morvane inspect FILE.mid\n"
           + RenderCommand::usage() +
           "       morvane --help | --version\n"
           "\n"
           "  convert  Convert a text score into a Standard MIDI File, as the Parser\n"
           "           panel does, and print the panel's log. Writes OUT.mid, or\n"
           "           SCORE.mid next to the score. With \"-\" the score is read from\n"
           "           standard input and, without -o, written to\n"
           "           parsed_score_<milliseconds>.mid in the current folder.\n"
           "  inspect  Print the clips that loading FILE.mid would create, one line\n"
           "           per clip followed by one line per note (\"-\" reads standard\n"
           "           input).\n"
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
           "or written (a parse error names the line), 2 on a usage error.\n";
}

int CommandLineTool::run (const juce::StringArray& args, const ReadInput& readInput, std::ostream& out, std::ostream& err,
                          const juce::File& workingDirectory)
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
        return convert (args, readInput, out, err, workingDirectory);

    if (command == "render")
        return RenderCommand::run (args, out, err, workingDirectory);

    if (command == "inspect")
        return inspect (args, readInput, out, err, workingDirectory);

    return usageFailure (err, "unknown command '" + command + "'");
}
} // namespace morvane
