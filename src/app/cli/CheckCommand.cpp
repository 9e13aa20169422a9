/*
 * Runs the check subcommand. It validates the arguments, reads the score from a file or standard
 * input through readScoreText, and parses it with ScoreConverter without writing anything. It then
 * prints every message line and a summary count, and maps the counts to an exit status.
 */
#include "app/cli/CommandSupport.h"

#include "core/score/ScoreConverter.h"

namespace morvane::cli
{
juce::String checkHelp()
{
    return "Usage: morvane check SCORE.txt\n"
           "\n"
           "Reads a text score as \"Convert to MIDI\" does, without writing anything, and\n"
           "prints what the reader says: every warning and error with its line (and\n"
           "cell), then a count. \"-\" reads standard input.\n"
           "\n"
           "Exit status: 0 clean, 1 errors, 2 usage error, 3 warnings only.\n";
}

// Help is tested first so it works with any other arguments; args[1] names the score and exactly
// one is allowed.
int check (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& cwd)
{
    if (wantsHelp (args))
    {
        out << checkHelp().toStdString();
        return CommandLineTool::success;
    }

    if (args.size() < 2)
        return usageFailure (err, "check: no score file given");

    if (args.size() > 2)
        return usageFailure (err, "check: more than one score given");

    // A lone "-" means standard input; any other leading dash is treated as an unknown option.
    if (args[1].startsWith ("-") && args[1] != "-")
        return usageFailure (err, "check: unknown option '" + args[1] + "'");

    juce::String text;
    // readScoreText reports its own reason on err, so only the status is returned here.
    if (! readScoreText (args[1], readInput, cwd, err, text))
        return CommandLineTool::failure;

    ScoreConverter::Result result;
    const auto parsed = ScoreConverter::parse (text, nullptr, result);

    // Empty text gets an explicit notice before any parser messages.
    if (text.isEmpty())
        writeLine (out, ScoreConverter::noTextMessage);

    for (const auto& m : result.messages.all())
        writeLine (out, m.logLine());

    // A failed parse counts as at least one error even without an error message: parsed false with
    // 0 errors gives 1.
    const auto errors = juce::jmax (result.messages.getNumErrors(), parsed ? 0 : 1);
    const auto warnings = result.messages.getNumWarnings();
    // Singular and plural per count, e.g. "song.txt: 1 error, 2 warnings".
    writeLine (out, args[1] + ": " + juce::String (errors) + (errors == 1 ? " error, " : " errors, ") + juce::String (warnings) + (warnings == 1 ? " warning" : " warnings"));

    if (errors > 0)
        return CommandLineTool::failure;

    // Warnings without errors give the warnings status (3 in the help text).
    return warnings > 0 ? CommandLineTool::warnings : CommandLineTool::success;
}
} // namespace morvane::cli
