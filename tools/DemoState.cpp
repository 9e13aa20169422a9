// Writes a small demo document into the standalone app's settings file, so the
// app opens with tracks, clips and orchestration settings (used for
// screenshots and the standalone smoke test).
// Usage: morvane_demo_state [orchestrator|sequencer|dense] [settings-file]
//        morvane_demo_state --print settings-file
// --print lists the document a settings file holds, one line per item, in a
// form that two files holding the same document print identically.
#include "core/music/Arpeggiator.h"
#include "core/music/Orchestrator.h"
#include "core/formats/SavedState.h"
#include "core/formats/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

using namespace morvane;

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

// Each point becomes "tick:value", joined by single spaces. For example, {0,20} and {960,32} print
// "0:20 960:32", and an empty list prints nothing after the label.
juce::String pointsText (const std::vector<ControllerPoint>& points)
{
    juce::StringArray parts;
    for (const auto& p : points)
        parts.add (juce::String (p.tick) + ":" + juce::String (p.value));
    return parts.joinIntoString (" ");
}

// Checks run in order and each failure prints to stderr and returns 1: the file is absent, its
// "filterState" value is missing or not base64, or the decoded blob does not parse as a document.
// Only a document that reads fully is printed, and then the function returns 0.
int printDocument (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        std::cerr << "no settings file " << file.getFullPathName() << "\n";
        return 1;
    }

    juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock blob;

    // A missing key reads back as an empty string, which decodes to a zero-size blob, so the size
    // test catches it along with a failed decode.
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")) || blob.getSize() == 0)
    {
        std::cerr << "no saved state in " << file.getFullPathName() << "\n";
        return 1;
    }

    const auto xml = StateBlob::read (blob.getData(), (int) blob.getSize());
    // A null XML result skips SavedState::read and yields no document.
    const auto doc = xml != nullptr ? SavedState::read (*xml) : std::nullopt;

    if (! doc.has_value())
    {
        std::cerr << "the saved state in " << file.getFullPathName() << " is not a document\n";
        return 1;
    }

    std::cout << "tracks " << doc->numTracks << "\n";

    for (const auto& c : doc->clips)
    {
        std::cout << "clip track " << c.track << " start " << c.startQ << " length " << c.lengthQ << "\n";
        for (const auto& n : c.notes)
            std::cout << "  note " << n.pitch << " " << n.startTick << " " << n.lengthTicks << " " << n.velocity << "\n";
        std::cout << "  cc1 " << pointsText (c.cc1Points) << "\n";
        std::cout << "  cc11 " << pointsText (c.cc11Points) << "\n";
    }

    // Settings as the program reads them back, so that spelling differences
    // of the same values do not count.
    Orchestrator orchestrator;
    orchestrator.fromXml (doc->orchestrator);
    std::cout << "orchestrator " << orchestrator.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";

    // Each saved element is loaded into an Arpeggiator and written out again, the same way the
    // orchestrator is.
    for (const auto& [index, element] : doc->arpeggiators)
    {
        Arpeggiator arp;
        arp.fromXml (element);
        std::cout << "arpeggiator " << index << " " << arp.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";
    }

    return 0;
}
} // namespace

/** 16 tracks of 32 four-quarter clips of 16 notes each, SEQUENCER mode: the
    arrangement the play-head CPU figure is measured on. */
int writeDense (juce::File file)
{
    SavedState::Content content;
    content.numTracks = 16;

    for (int track = 1; track <= 16; ++track)
    {
        for (int k = 0; k < 32; ++k)
        {
            // Clips start four quarters apart (0, 4, 8 and so on), so the 32 clips of a track
            // follow one another with no gap.
            Clip clip { track, k * 4, 4, {}, {}, {} };

            for (int n = 0; n < 16; ++n)
                clip.notes.push_back ({ 48 + (track * 5 + n * 7) % 36, n * 240, 200, 90 });

            content.clips.push_back (std::move (clip));
        }
    }

    const auto xml = SavedState::write (std::move (content));
    juce::MemoryBlock blob;
    // The state is stored under "filterState", base64-encoded, which is the key printDocument
    // decodes.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    // The parent folder is created so that the save also succeeds on a machine that has never run
    // the app.
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, settingsOptions());
    settings.setValue ("filterState", blob.toBase64Encoding());
    return settings.saveIfNeeded() ? 0 : 1;
}

int main (int argc, char** argv)
{
    // Keeps JUCE initialised for the whole run, before any JUCE file or XML work.
    const juce::ScopedJuceInitialiser_GUI init;

    if (argc >= 2 && juce::String (argv[1]) == "--print")
    {
        if (argc < 3)
        {
            std::cerr << "usage: morvane_demo_state --print settings-file\n";
            return 2;
        }

        // A relative path is taken from the working directory.
        return printDocument (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    }

    if (argc >= 2 && juce::String (argv[1]) == "dense")
        return writeDense (argc >= 3 ? juce::File (argv[2]) : settingsOptions().getDefaultFile());

    // With no argument, or any first argument other than "sequencer" ("orchestrator" included),
    // the demo is written in orchestrator mode.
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
    // Pitches rise a fourth each note, wrapping within the octave, so they go 60, 65, 70, 63 and
    // so on. Each note lasts 420 of the 480 ticks between starts.
    for (int i = 0; i < 16; ++i)
        melody.notes.push_back ({ 60 + (i * 5) % 12, i * 480, 420, 100 });
    // Nine CC1 points, 960 ticks apart, rising from 20 to 116 in steps of 12.
    for (int i = 0; i <= 8; ++i)
        melody.cc1Points.push_back ({ i * 960, 20 + i * 12 });
    content.clips.push_back (melody);
    // Tracks 2 and 4 get empty clips.
    content.clips.push_back ({ 2, 8, 4, {}, {}, {} });
    content.clips.push_back ({ 3, 12, 8, { { 48, 0, 1920, 90 }, { 55, 1920, 1920, 90 }, { 52, 3840, 3840, 80 } }, {}, {} });
    content.clips.push_back ({ 4, 20, 4, {}, {}, {} });
    content.orchestrator = orchestrator.toXml();

    for (int t = 0; t < 4; ++t)
    {
        Arpeggiator arp;
        // Arpeggiators are pushed in track order, so their position in the list matches the track.
        arp.setMode (t == 1 ? 3 : (t == 2 ? 6 : 0));
        content.arpeggiators.push_back (arp.toXml());
    }

    const auto xml = SavedState::write (std::move (content));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    const auto options = settingsOptions();
    auto file = argc >= 3 ? juce::File (argv[2]) : options.getDefaultFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("filterState", blob.toBase64Encoding());

    // saveIfNeeded returning false is the only write error reported. On success the path is
    // printed so a caller knows which file was written.
    if (! settings.saveIfNeeded())
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << file.getFullPathName() << "\n";
    return 0;
}
