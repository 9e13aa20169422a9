#include "app/cli/CommandLineTool.h"

#include <cstdio>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto readStandardInput = []
    {
        juce::MemoryBlock bytes;
        char buffer[65536];

        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), stdin)) > 0;)
            bytes.append (buffer, n);

        return bytes;
    };

    return morvane::CommandLineTool::run (args, readStandardInput, std::cout, std::cerr);
}
