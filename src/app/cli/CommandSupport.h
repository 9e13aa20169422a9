#pragma once

#include "app/cli/CommandLineTool.h"

namespace morvane::cli
{
void writeLine (std::ostream& s, const juce::String& line);

/** Prints "morvane: problem" and the help hint; returns the usage exit code. */
int usageFailure (std::ostream& err, const juce::String& problem);

/** Whether the arguments after the command ask for its help. */
bool wantsHelp (const juce::StringArray& args);

/** Reads a score named on the command line ("-" is standard input). False,
    with the reason printed, when the file cannot be read. */
bool readScoreText (const juce::String& name, const CommandLineTool::ReadInput& readInput, const juce::File& cwd, std::ostream& err, juce::String& text);

/** The commands, each in its own file; args[0] is the command's name. */
int convert (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& cwd);
int check (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out, std::ostream& err, const juce::File& cwd);
int prompt (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& cwd);

juce::String convertHelp();
juce::String checkHelp();
juce::String promptHelp();
} // namespace morvane::cli
