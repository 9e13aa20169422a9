// libFuzzer target: arbitrary bytes handed to the processor as plug-in state,
// then restored the way the editor restores a document (tracks, orchestrator,
// arpeggiators, clips, the playback snapshot and the arrangement export),
// checking that what loads also saves and loads again unchanged.
//
// Each input is tried twice: as the whole blob, and as the XML text inside a
// well-formed blob header so that mutations reach the XML and the document.
#include "core/document/DocumentState.h"
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "core/music/Arpeggiator.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/formats/StateBlob.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int maxTracks = 16; // as the editor

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what);
        std::abort();
    }
}

morvane::MorvaneVSTProcessor& processor()
{
    // No system MIDI devices: one processor, reused, whose ports stay closed.
    static auto* p = new morvane::MorvaneVSTProcessor (
        std::make_unique<morvane::InMemoryMidiOutputBackend> (juce::StringArray()));
    return *p;
}

std::vector<const morvane::Clip*> pointersTo (const std::vector<morvane::Clip>& clips)
{
    std::vector<const morvane::Clip*> out;
    for (const auto& c : clips)
        out.push_back (&c);
    return out;
}

void restore (const void* blob, int size)
{
    auto& p = processor();
    p.setStateInformation (blob, size);

    const auto xml = morvane::StateBlob::read (blob, size);
    const auto* state = xml.get();

    if (state == nullptr)
        return;

    // The document reads, writes and reads back to the same text.
    if (const auto doc = morvane::DocumentState::fromXml (*state))
    {
        const auto text = morvane::DocumentState::toText (*doc);
        const auto again = morvane::DocumentState::fromText (text);
        require (again.has_value() && morvane::DocumentState::toText (*again) == text, "document does not round-trip");
        require (p.getStateXml()->toString() == text, "the processor does not hold the state it was given");
    }

    const auto restored = morvane::SavedState::read (*state);

    if (! restored.has_value())
    {
        require (! state->hasTagName ("MorvaneVSTState"), "a state element that does not restore");
        return;
    }

    // The editor: at least one and at most 16 tracks, each with an arpeggiator.
    const auto numTracks = juce::jlimit (1, maxTracks, restored->numTracks);

    if (restored->orchestrator != nullptr)
        p.getOrchestrator()->fromXml (restored->orchestrator);

    std::vector<std::unique_ptr<morvane::Arpeggiator>> arps;
    for (int i = 0; i < numTracks; ++i)
        arps.push_back (std::make_unique<morvane::Arpeggiator>());

    for (const auto& [index, element] : restored->arpeggiators)
    {
        if (index < 0 || index >= numTracks)
            continue;

        auto& arp = *arps[(size_t) index];
        arp.fromXml (element);

        // An arpeggiator saves what it restored.
        morvane::Arpeggiator again;
        again.fromXml (arp.toXml().get());
        require (again.toXml()->isEquivalentTo (arp.toXml().get(), false), "arpeggiator does not round-trip");

        const int held[] = { 48, 55, 64 };
        const auto note = arp.getNote (arp.getStepIndex(), held, 3);
        require (note >= 48 - 24 && note <= 64 + 24, "arpeggiator note outside the held notes' octaves");
    }

    const auto clips = pointersTo (restored->clips);
    const auto snapshot = morvane::Arrangement::buildSnapshot (clips);

    for (size_t i = 1; i < snapshot.notes.size(); ++i)
        require (snapshot.notes[i - 1].startQ <= snapshot.notes[i].startQ, "snapshot notes out of order");
    for (size_t i = 1; i < snapshot.controllers.size(); ++i)
        require (snapshot.controllers[i - 1].timeQ <= snapshot.controllers[i].timeQ, "snapshot controllers out of order");

    // The arrangement export, in memory, reads back.
    const auto file = morvane::MidiFileWriter::arrangementFile (clips, numTracks);
    juce::MemoryOutputStream midi;
    require (file.writeTo (midi, 1), "writing the arrangement export");
    std::vector<morvane::ImportedClip> imported;
    morvane::readMidiFileClips (midi.getData(), midi.getDataSize(), imported);

    // What was restored saves and restores to the same clips.
    morvane::SavedState::Content content;
    content.numTracks = restored->numTracks;
    content.midiFolderPath = restored->midiFolderPath.value_or (juce::String());
    content.clips = restored->clips;

    const auto saved = morvane::SavedState::write (std::move (content));
    juce::MemoryBlock blob2;
    juce::AudioProcessor::copyXmlToBinary (*saved, blob2);

    const auto reread = morvane::StateBlob::read (blob2.getData(), (int) blob2.getSize());
    require (reread != nullptr, "a saved document does not load");
    const auto again = morvane::SavedState::read (*reread);
    require (again.has_value(), "a saved document is not a state");
    require (again->numTracks == restored->numTracks, "track count changed on saving");
    require (again->midiFolderPath.value_or (juce::String()) == restored->midiFolderPath.value_or (juce::String()),
             "MIDI folder changed on saving");
    require (again->clips == restored->clips, "clips changed on saving");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) 1 << 20)
        return 0;

    restore (data, (int) size);

    // The same bytes as the text of a well-formed blob.
    std::vector<char> blob (8 + size + 1, 0);
    std::memcpy (blob.data(), "VC2!", 4);
    const auto length = (juce::uint32) size + 1;
    for (int i = 0; i < 4; ++i)
        blob[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
    if (size > 0)
        std::memcpy (blob.data() + 8, data, size);

    restore (blob.data(), (int) blob.size());
    return 0;
}
