/*
 * Implements convert. It parses the arguments into an input, an output and --strict, works out the
 * target MIDI file and refuses to overwrite the score. It then reads the text and hands it to
 * ScoreConverter::convert, splitting the converter's log lines between out and err. The exit code
 * follows the result: success, warnings when it stopped on them, failure otherwise.
 */
#include "app/cli/CommandSupport.h"

#include "core/score/ScoreConverter.h"
#include "core/score/ScoreMidiWriter.h"

namespace morvane::cli
{
juce::String convertHelp()
{
    return "Usage: morvane convert SCORE.txt [-o OUT.mid | -o FOLDER/] [--strict]\n"
           "\n"
           "Converts a text score into a Standard MIDI File, as the Parser panel's\n"
           "\"Convert to MIDI\" does, and prints the panel's log: every warning and error\n"
           "names its line (and cell). Writes OUT.mid, or SCORE.mid in FOLDER (an\n"
           "existing folder, or a name ending in /), or SCORE.mid next to the score.\n"
           "\"-\" reads the score from standard input; without -o it is then written to\n"
           "parsed_score_<milliseconds>.mid in the current folder. The score itself is\n"
           "never overwritten.\n"
           "\n"
           "  -o, --output PATH  where to write\n"
           "  --strict           write nothing when the score has warnings\n"
           "\n"
           "Exit status: 0 written, 1 errors (or no notes, or the file cannot be\n"
           "written), 2 usage error, 3 warnings with --strict.\n";
}

int convert (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& cwd)
{
    if (wantsHelp (args))
    {
        out << convertHelp().toStdString();
        return CommandLineTool::success;
    }

    juce::String input, output;
    ScoreConverter::Options options;
    // Makes a score that yields no notes end in failure, matching the exit status the help
    // describes.
    options.requireNotes = true;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "-o" || a == "--output")
        {
            // The pre-increment consumes the option's value, so -o as the last argument is a usage
            // error. A repeated -o keeps the last value.
            if (++i >= args.size())
                return usageFailure (err, "convert: " + a + " needs a file name");
            output = args[i];
        }
        else if (a.startsWith ("--output="))
        {
            output = a.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (a == "--strict")
        {
            options.stopOnWarnings = true;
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

    // Checked before anything is read, since the converter writes to a file.
    if (output == "-")
        return usageFailure (err, "convert: a MIDI file cannot go to standard output; name a file with -o");

    // Standard input has no source file. Its default name comes from ScoreMidiWriter::newScoreFile
    // in cwd; otherwise the default is the score's name with .mid, e.g. song.txt gives song.mid
    // next to it.
    const auto source = input == "-" ? juce::File() : cwd.getChildFile (input);
    const auto defaultName = input == "-" ? ScoreMidiWriter::newScoreFile (cwd).getFileName()
                                          : source.getFileNameWithoutExtension() + ".mid";
    auto target = input == "-" ? cwd.getChildFile (defaultName) : source.withFileExtension (".mid");

    if (output.isNotEmpty())
    {
        target = cwd.getChildFile (output);

        // An output naming an existing folder, or ending in a slash or backslash, gets the default
        // name inside it. For example, -o out/ with song.txt writes out/song.mid.
        if (target.isDirectory() || output.endsWithChar ('/') || output.endsWithChar ('\\'))
            target = target.getChildFile (defaultName);
    }

    // This can only happen when the score itself ends in .mid, or when -o names it. It is checked
    // before reading, so the score is never touched.
    if (source != juce::File() && target == source)
        return usageFailure (err, "convert: '" + input + "' would be overwritten; name another output with -o");

    juce::String text;
    if (! readScoreText (input, readInput, cwd, err, text))
        return CommandLineTool::failure;

    const auto result = ScoreConverter::convert (
        text,
        [&] (const juce::String& line)
        { writeLine (line.startsWith ("ERROR: ") || line.startsWith ("WARNING: ") ? err : out, line); },
        target,
        options);

    if (result.ok)
        return CommandLineTool::success;

    // A failed result that did not stop on warnings counts as an error, exit 1.
    return result.stoppedOnWarnings ? CommandLineTool::warnings : CommandLineTool::failure;
}
} // namespace morvane::cli
