// Writes a small demo document into the standalone app's settings file, so the
// app opens with tracks, clips and orchestration settings (used for
// screenshots). Usage: morvane_demo_state [orchestrator|sequencer] [settings-file]
#include "music/Arpeggiator.h"
#include "music/Orchestrator.h"
#include "persistence/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

using namespace morvane;

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI init;
    const bool orchestrate = argc < 2 || juce::String (argv[1]) != "sequencer";

    Orchestrator orchestrator;
    orchestrator.resetTracks (4);
    orchestrator.setMode (orchestrate ? Orchestrator::orchestrator : Orchestrator::sequencer);
    orchestrator.setScale (2, 2);
    orchestrator.setInstrument (3, 3);
    orchestrator.setOctaveOffset (1, 1);
    orchestrator.setOctaveOffset (3, -1);

    SavedState::Content content;
    content.numTracks = 4;

    Clip melody { 1, 4, 8, {}, {}, {} };
    for (int i = 0; i < 16; ++i)
        melody.notes.push_back ({ 60 + (i * 5) % 12, i * 480, 420, 100 });
    for (int i = 0; i <= 8; ++i)
        melody.cc1Points.push_back ({ i * 960, 20 + i * 12 });
    content.clips.push_back (melody);
    content.clips.push_back ({ 2, 8, 4, {}, {}, {} });
    content.clips.push_back ({ 3, 12, 8, { { 48, 0, 1920, 90 }, { 55, 1920, 1920, 90 }, { 52, 3840, 3840, 80 } }, {}, {} });
    content.clips.push_back ({ 4, 20, 4, {}, {}, {} });
    content.orchestrator = orchestrator.toXml();

    for (int t = 0; t < 4; ++t)
    {
        Arpeggiator arp;
        arp.setMode (t == 1 ? 3 : (t == 2 ? 6 : 0));
        content.arpeggiators.push_back (arp.toXml());
    }

    const auto xml = SavedState::write (std::move (content));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";

    auto file = argc >= 3 ? juce::File (argv[2]) : options.getDefaultFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("filterState", blob.toBase64Encoding());

    if (! settings.saveIfNeeded())
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << file.getFullPathName() << "\n";
    return 0;
}
