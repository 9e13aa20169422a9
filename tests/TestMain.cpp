#include "core/formats/MidiFileWriter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

// JUCE's message manager exists for the whole run, so components, timers and
// asynchronous messages can be created in tests without a display loop.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Every editor exports the arrangement when it saves; keep those files
    // out of the user's documents folder, in a folder of this run's own.
    const auto exportFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("morvane-test-exports-" + juce::String (getpid()));
    exportFolder.createDirectory();
    morvane::MidiFileWriter::setExportFolder (exportFolder);

    const auto result = RUN_ALL_TESTS();
    morvane::MidiFileWriter::setExportFolder ({});
    exportFolder.deleteRecursively();
    return result;
}
