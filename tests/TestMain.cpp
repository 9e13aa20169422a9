#include "persistence/MidiFileWriter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager exists for the whole run, so components, timers and
// asynchronous messages can be created in tests without a display loop.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Every editor exports the arrangement when it saves; keep those files
    // out of the user's documents folder.
    const juce::TemporaryFile exportFolder;
    exportFolder.getFile().createDirectory();
    morvane::MidiFileWriter::setExportFolder (exportFolder.getFile());

    const auto result = RUN_ALL_TESTS();
    morvane::MidiFileWriter::setExportFolder ({});
    exportFolder.getFile().deleteRecursively();
    return result;
}
