/*
 * Checks the MIDI output backends and how MidiPortBank and the processor use them, with in-memory
 * devices throughout. TrackPortsBackend adds a per-track default device. FakeVirtualPorts wraps a
 * VirtualMidiOutputBackend whose creation callback logs each requested name and opens the matching
 * in-memory device. The tests cover virtual per-track outputs, the index mapping and track
 * defaults of CombinedMidiOutputBackend, and the bank's choice between loopMIDI cables and track
 * ports. The last test checks that each message a processor render sends reaches its track's
 * device with the sample offset of its buffer event.
 */
#include "TestHelpers.h"

#include "engine/ports/CombinedMidiOutputBackend.h"
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "engine/ports/MidiPortBank.h"
#include "engine/ports/VirtualMidiOutputBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace morvane;
using namespace morvane::test;

namespace
{
/** Devices made for the tracks, like the JACK ports: track i defaults to device i. */
class TrackPortsBackend : public InMemoryMidiOutputBackend
{
public:
    explicit TrackPortsBackend (const juce::StringArray& names)
        : InMemoryMidiOutputBackend (names) {}
    // Track i maps to device i while i is below the device count; with 16 names, track 15 gives 15
    // and track 16 gives -1, meaning no default.
    int defaultDeviceForTrack (int trackIndex) override { return trackIndex < getNumDevices() ? trackIndex : -1; }
};

// Builds count names numbered from 1, e.g. prefix "P0 D" and count 3 give "P0 D1", "P0 D2", "P0
// D3"; a count of 0 gives an empty array.
juce::StringArray namesWithPrefix (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (prefix + juce::String (i + 1));
    return names;
}

/** Virtual outputs whose "creation" records the name and hands out an in-memory device. */
struct FakeVirtualPorts
{
    // Sixteen devices named like the virtual outputs, so a created name can be turned back into an
    // index of this backend.
    InMemoryMidiOutputBackend made{ namesWithPrefix ("Morvane Track ", 16) };
    // Every name the creation callback received, in call order, including names it refused.
    juce::StringArray created;
    bool refuse = false;

    // The lambda captures this, so the FakeVirtualPorts must outlive the returned backend. A name
    // such as "Morvane Track 4" has trailing value 4 and opens device 3 of made. With refuse set,
    // the callback still records the name but returns null.
    std::unique_ptr<VirtualMidiOutputBackend> backend()
    {
        return std::make_unique<VirtualMidiOutputBackend> ([this] (const juce::String& name) -> std::unique_ptr<MidiOutputDevice>
                                                           {
            created.add (name);
            return refuse ? nullptr : made.openDevice (made.getNumDevices() > 0 ? name.getTrailingIntValue() - 1 : -1); });
    }
};
} // namespace

TEST (VirtualMidiOutputBackendTest, OneNamedOutputPerTrackCarryingThatTracksChannel)
{
    FakeVirtualPorts fake;
    auto backend = fake.backend();
    ASSERT_EQ (backend->getNumDevices(), 16);

    for (int i = 0; i < 16; ++i)
    {
        juce::String name;
        ASSERT_TRUE (backend->getDeviceName (i, name));
        EXPECT_EQ (name, "Morvane Track " + juce::String (i + 1));
    }
    juce::String name;
    EXPECT_FALSE (backend->getDeviceName (16, name));
    EXPECT_FALSE (backend->getDeviceName (-1, name));
    EXPECT_EQ (backend->defaultDeviceForTrack (0), -1); // made only when asked for

    MidiPortBank bank (*backend);
    std::array<int, 16> ids;
    for (int i = 0; i < 16; ++i)
        ids[(size_t) i] = i;
    ASSERT_TRUE (bank.openDevices (ids));
    // Opening all sixteen tracks calls the creation callback once per track, in track order.
    EXPECT_EQ (fake.created, namesWithPrefix ("Morvane Track ", 16));
    EXPECT_TRUE (bank.hasAnyOpenOutput());

    // Channel ch carries pitch 60 + ch, so device i (channel i + 1) should hold status 0x90 + i
    // with pitch 61 + i; channel 1 sends 0x90 and 61.
    for (int ch = 1; ch <= 16; ++ch)
        bank.sendNoteOn (ch, 60 + ch, 100);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (fake.made.messagesFor (i), std::vector<juce::uint32> ({ MidiOutputPort::packShortMessage (0x90 + i, 61 + i, 100) })) << i;
}

TEST (VirtualMidiOutputBackendTest, AnOutputTheSystemRefusesLeavesItsTrackClosed)
{
    FakeVirtualPorts fake;
    fake.refuse = true;
    auto backend = fake.backend();
    MidiPortBank bank (*backend);
    std::array<int, 16> ids;
    ids.fill (-1);
    ids[3] = 3;
    // Only track 3 is requested; its output is created but refused, so nothing opens and
    // openDevices reports false.
    EXPECT_FALSE (bank.openDevices (ids));
    EXPECT_EQ (fake.created, juce::StringArray ({ "Morvane Track 4" }));
    EXPECT_FALSE (bank.hasAnyOpenOutput());
}

TEST (CombinedMidiOutputBackendTest, IndicesRunThroughThePartsInOrder)
{
    // Random part sizes: every combined index names and opens the device of its part.
    juce::Random random (77);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE ("seed 77, round " + juce::String (round));
        std::vector<int> sizes;
        std::vector<InMemoryMidiOutputBackend*> raw;
        std::vector<std::unique_ptr<MidiOutputBackend>> parts;
        // One to four parts of zero to four devices each. Empty parts check that combined indices
        // skip a part with no devices: sizes {2, 0, 3} put index 2 on the third part's first
        // device.
        const auto numParts = 1 + random.nextInt (4);
        for (int p = 0; p < numParts; ++p)
        {
            sizes.push_back (random.nextInt (5));
            auto part = std::make_unique<InMemoryMidiOutputBackend> (namesWithPrefix ("P" + juce::String (p) + " D", sizes.back()));
            raw.push_back (part.get());
            parts.push_back (std::move (part));
        }

        CombinedMidiOutputBackend combined (std::move (parts));
        int total = 0;
        for (auto n : sizes)
            total += n;
        ASSERT_EQ (combined.getNumDevices(), total);

        int index = 0;
        for (int p = 0; p < numParts; ++p)
        {
            for (int d = 0; d < sizes[(size_t) p]; ++d, ++index)
            {
                juce::String name;
                ASSERT_TRUE (combined.getDeviceName (index, name));
                EXPECT_EQ (name, "P" + juce::String (p) + " D" + juce::String (d + 1));
                auto device = combined.openDevice (index);
                ASSERT_NE (device, nullptr);
                // The send must land in part p's log at local index d, which shows openDevice
                // reaches the right part and not only the right name.
                device->sendShortMessage (0x90);
                EXPECT_EQ (raw[(size_t) p]->messagesFor (d).size(), 1u);
            }
        }

        juce::String name;
        // Index total is one past the last device; it and -1 must both be rejected.
        EXPECT_FALSE (combined.getDeviceName (total, name));
        EXPECT_EQ (combined.openDevice (total), nullptr);
        EXPECT_EQ (combined.openDevice (-1), nullptr);
    }
}

TEST (CombinedMidiOutputBackendTest, TrackDefaultsComeFromTheFirstPartThatHasThem)
{
    std::vector<std::unique_ptr<MidiOutputBackend>> parts;
    parts.push_back (std::make_unique<InMemoryMidiOutputBackend> (juce::StringArray{ "System synth", "Other" }));
    // The plain in-memory part supplies no track default here, so defaults come from the second
    // part, shifted by the first part's two devices: track 0 maps to combined index 2.
    parts.push_back (std::make_unique<TrackPortsBackend> (namesWithPrefix ("Morvane:Track ", 16)));
    CombinedMidiOutputBackend combined (std::move (parts));
    combined.getNumDevices();

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (combined.defaultDeviceForTrack (i), i + 2);
    // Track 16 is beyond the second part's sixteen devices, so no part supplies a default.
    EXPECT_EQ (combined.defaultDeviceForTrack (16), -1);
}

TEST (MidiPortBankTest, TrackPortsAreTheDefaultWhereNoLoopMidiCableIsFound)
{
    // Without cables every track opens its own port; a cable that exists still wins.
    for (const bool withCable : { false, true })
    {
        SCOPED_TRACE (withCable);
        auto names = namesWithPrefix ("Morvane:Track ", 16);
        // "loopMIDI Port 1" is the cable name for track 1 (channel 2); it lands at index 16, after
        // the sixteen track ports.
        if (withCable)
            names.add ("loopMIDI Port 1");
        TrackPortsBackend backend (names);
        MidiPortBank bank (backend);
        EXPECT_TRUE (bank.autoConnect());

        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (bank.portForChannel (i + 1).getDeviceId(), withCable && i == 1 ? 16 : i) << i;
    }
}

TEST (MidiPortBankTest, HasAnyOpenOutputOnlyWithAnOpenDevice)
{
    InMemoryMidiOutputBackend backend ({ "Synth" });
    MidiPortBank bank (backend);
    // Devices but no loopMIDI name: the bank counts as ready, yet no output is open.
    EXPECT_TRUE (bank.autoConnect());
    // isAnyOpen reports the bank ready after autoConnect although no port holds a device; only
    // hasAnyOpenOutput looks for an actual open device.
    EXPECT_TRUE (bank.isAnyOpen());
    EXPECT_FALSE (bank.hasAnyOpenOutput());

    std::array<int, 16> ids;
    ids.fill (-1);
    // Opening just track 15 on device 0 is enough for hasAnyOpenOutput.
    ids[15] = 0;
    EXPECT_TRUE (bank.openDevices (ids));
    EXPECT_TRUE (bank.hasAnyOpenOutput());
}

TEST (ProcessorPortsTest, EachPortSendCarriesTheSampleOffsetOfItsBufferEvent)
{
    // Random notes and controllers over random block sizes: every message a
    // track's port receives carries the position its event has in the block.
    juce::Random random (4242);
    ProcessorFixture f (loopMidiNames(), 48000.0, 512);
    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    for (int i = 0; i < 300; ++i)
    {
        const auto track = random.nextInt (4);
        const auto start = random.nextDouble() * 30.0;
        // Notes go on tracks 0 to 3 with channel track + 1. Each starts before 30 and lasts 0.01
        // to about 1.01, so the loop up to position 32 passes the latest possible note end, about
        // 31.01.
        notes.push_back ({ track, track + 1, 40 + random.nextInt (40), 1 + random.nextInt (126), start, start + 0.01 + random.nextDouble(), true });
        controllers.push_back ({ track, track + 1, random.nextBool() ? 1 : 11, random.nextInt (128), random.nextDouble() * 30.0 });
    }
    f.engine().setSchedule (notes, controllers);
    f.processor->startPlayback();

    using Sent = std::vector<std::pair<juce::uint32, juce::uint32>>; // message, offset
    // Per channel, how many logged messages earlier blocks already used; the device logs keep
    // growing across blocks.
    std::array<size_t, 4> seen{};
    size_t total = 0;
    int block = 0;

    while (f.processor->getPositionQ() < 32.0)
    {
        SCOPED_TRACE ("seed 4242, block " + juce::String (block++));
        // Each block renders a random 1 to 1500 samples.
        const auto n = 1 + random.nextInt (1500);
        std::array<Sent, 4> expected;

        // Only three-byte messages on channels 1 to 4 (low nibble 0 to 3) are expected on a track
        // port. Each is packed the way the port packs it and paired with its position in the
        // block.
        for (const auto& e : f.render (n))
            if (e.bytes.size() == 3 && (e.status() & 0x0f) < 4)
                expected[(size_t) (e.status() & 0x0f)].push_back ({ MidiOutputPort::packShortMessage (e.status(), e.data1(), e.data2()), (juce::uint32) e.position });

        // The ports get the block's events in the engine's order; compare as sets.
        for (size_t ch = 0; ch < 4; ++ch)
        {
            const auto messages = f.devices->messagesFor ((int) ch);
            const auto offsets = f.devices->offsetsFor ((int) ch);
            Sent got;
            // Only messages logged since the previous block belong to this one.
            for (auto i = seen[ch]; i < messages.size(); ++i)
                got.push_back ({ messages[i], offsets[i] });
            seen[ch] = messages.size();
            total += got.size();
            std::sort (got.begin(), got.end());
            std::sort (expected[ch].begin(), expected[ch].end());
            ASSERT_EQ (got, expected[ch]) << "channel " << ch + 1;
        }
    }

    EXPECT_GT (total, 800u); // 300 notes and 300 controllers
}
