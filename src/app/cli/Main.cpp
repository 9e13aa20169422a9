#include "app/cli/CommandLineTool.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs
#endif

namespace
{
// Windows hands main() its arguments in the ANSI code page, which loses most
// non-ASCII file names: read the wide-character command line there instead.
juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;

#if JUCE_WINDOWS
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));

        LocalFree (wide);
        return args;
    }
#endif

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

juce::MemoryBlock readStandardInput()
{
#if JUCE_WINDOWS
    // In text mode the C runtime ends the stream at byte 0x1A and drops the CR
    // of every CR LF: MIDI files need the bytes as they are.
    _setmode (_fileno (stdin), _O_BINARY);
#endif

    juce::MemoryBlock bytes;
    char buffer[65536];

    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), stdin)) > 0;)
        bytes.append (buffer, n);

    return bytes;
}
} // namespace

int main (int argc, char* argv[])
{
    return morvane::CommandLineTool::run (commandLineArguments (argc, argv), readStandardInput, std::cout, std::cerr);
}
