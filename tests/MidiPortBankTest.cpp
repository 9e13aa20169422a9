/*
 * Checks MidiOutputPort packing and channel clamping, and MidiPortBank's opening, sending,
 * silencing and automatic cable matching. Also covers InMemoryMidiOutputBackend's logging,
 * capacity, refusals and concurrent sends, plus bounds checks on the JUCE backend. The in-memory
 * backend records every message, open request and handle, so each bank call is checked by the
 * packed 32-bit words it leaves in a device's log. Device choices are passed as one id per port,
 * with -1 for none; noDevices, idsFrom and openedIds build and read those arrays.
 */
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "engine/ports/JuceMidiOutputBackend.h"
#include "engine/ports/MidiPortBank.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>
#include <thread>

using namespace morvane;

namespace
{
using Ids = std::array<int, MidiPortBank::numPorts>;
using Messages = std::vector<juce::uint32>;

// Every port set to -1, the id meaning no device.
Ids noDevices()
{
    Ids ids;
    ids.fill (-1);
    return ids;
}

// Starts from all -1 and sets only the listed tracks; {{4, 1}} puts device 1 on port index 4
// (channel 5).
Ids idsFrom (const std::map<int, int>& trackToDevice)
{
    auto ids = noDevices();

    for (auto [track, device] : trackToDevice)
        ids[(size_t) track] = device;

    return ids;
}

// The device id of every port, -1 for a closed one.
Ids openedIds (const MidiPortBank& bank)
{
    Ids ids;

    for (int i = 0; i < MidiPortBank::numPorts; ++i)
    {
        const auto& port = bank.portForChannel (i + 1);
        // On every port, being open and having a non-negative device id must go together.
        EXPECT_EQ (port.isOpen(), port.getDeviceId() >= 0) << "port " << i;
        ids[(size_t) i] = port.getDeviceId();
    }

    return ids;
}
} // namespace

TEST (MidiOutputPortTest, PackShortMessageMasksEachByte)
{
    // Status goes in the low byte, then data1, then data2: 0x90, 60 (0x3c), 100 (0x64) give
    // 0x643c90.
    EXPECT_EQ (MidiOutputPort::packShortMessage (0x90, 60, 100), 0x643c90u);
    // Status keeps its low 8 bits and each data byte its low 7 bits: 0x190 becomes 0x90, 0xff
    // becomes 0x7f and 0x80 becomes 0.
    EXPECT_EQ (MidiOutputPort::packShortMessage (0x190, 0xff, 0x80), 0x007f90u);
    // -1 has every bit set, so it yields 0xff for status and 0x7f for each data byte.
    EXPECT_EQ (MidiOutputPort::packShortMessage (-1, -1, -1), 0x7f7fffu);
}

TEST (MidiOutputPortTest, FreshPortIsClosedAndNamedAfterItsClampedChannel)
{
    // Requested channels are clamped to 1..16 and the name follows the clamped channel; even
    // INT_MIN must give channel 1.
    const struct { int requested; int channel; const char* name; } cases[] = {
        { 1, 1, "Morvane Ch 1" }, { 3, 3, "Morvane Ch 3" }, { 16, 16, "Morvane Ch 16" },
        { 0, 1, "Morvane Ch 1" }, { 40, 16, "Morvane Ch 16" }, { INT_MIN, 1, "Morvane Ch 1" },
    };

    for (const auto& c : cases)
    {
        MidiOutputPort port (c.requested);
        EXPECT_EQ (port.getChannel(), c.channel) << c.requested;
        EXPECT_EQ (port.getName(), juce::String (c.name)) << c.requested;
        EXPECT_FALSE (port.isOpen());
        EXPECT_EQ (port.getDeviceId(), -1);
    }
}

TEST (MidiPortBankTest, FreshBankOpensNothing)
{
    InMemoryMidiOutputBackend backend ({ "loopMIDI Port" });
    MidiPortBank bank (backend);

    EXPECT_FALSE (bank.isAnyOpen());
    EXPECT_EQ (openedIds (bank), noDevices());
    // Constructing a bank must not ask the backend to open anything.
    EXPECT_EQ (backend.openRequestCount(), 0);
}

TEST (MidiPortBankTest, PortForChannelClampsToTheSixteenPorts)
{
    InMemoryMidiOutputBackend backend ({});
    MidiPortBank bank (backend);

    const std::pair<int, int> cases[] = { { 1, 1 }, { 7, 7 }, { 16, 16 }, { 0, 1 }, { -3, 1 },
                                          { 17, 16 }, { INT_MIN, 1 }, { INT_MAX, 16 } };

    for (auto [asked, expected] : cases)
    {
        EXPECT_EQ (bank.portForChannel (asked).getChannel(), expected) << asked;
        // A clamped channel must return the very same port object as its in-range channel.
        EXPECT_EQ (&bank.portForChannel (asked), &bank.portForChannel (expected)) << asked;
    }
}

//==============================================================================
// Every port open on the one device, so each send shows up in one log.
class OpenBankTest : public ::testing::Test
{
protected:
    // Opens all sixteen ports on device 0, then clears the log so each test sees only its own
    // sends.
    OpenBankTest()
    {
        Ids ids;
        ids.fill (0);
        EXPECT_TRUE (bank.openDevices (ids));
        backend.clearMessages();
    }

    // Declared before the bank, so it is built first and destroyed last. The bank's destructor
    // still sends to it while silencing and closing the ports.
    InMemoryMidiOutputBackend backend { { "cable" } };
    MidiPortBank bank { backend };
};

TEST_F (OpenBankTest, SendsPackChannelStatusAndData)
{
    // Each case clears the log and expects exactly one packed word. Pitch bend splits 0..16383
    // into a low and a high 7-bit byte, so 8192 gives 0 and 0x40. Note-off sends velocity 0.
    // sendRaw uses the status it is given, masked to 0xc3, rather than the port's channel. A
    // port's allNotesOff is controller 123 (0x7b) with value 0.
    const struct { const char* what; std::function<void (MidiPortBank&)> send; juce::uint32 packed; } cases[] = {
        { "pitch bend centre ch1", [] (auto& b) { b.sendPitchBend (1, 8192); }, 0x4000e0 },
        { "pitch bend min ch2",    [] (auto& b) { b.sendPitchBend (2, 0); }, 0x0000e1 },
        { "pitch bend max ch16",   [] (auto& b) { b.sendPitchBend (16, 16383); }, 0x7f7fef },
        { "note on ch3",           [] (auto& b) { b.sendNoteOn (3, 60, 100); }, 0x643c92 },
        { "note on masks data",    [] (auto& b) { b.sendNoteOn (1, 188, 255); }, 0x7f3c90 },
        { "note off ch16",         [] (auto& b) { b.sendNoteOff (16, 60); }, 0x003c8f },
        { "controller ch10",       [] (auto& b) { b.sendController (10, 11, 127); }, 0x7f0bb9 },
        { "clamped channel 0",     [] (auto& b) { b.sendNoteOff (0, 1); }, 0x000180 },
        { "clamped channel 99",    [] (auto& b) { b.sendNoteOff (99, 1); }, 0x00018f },
        { "raw ignores channel",   [] (auto& b) { b.portForChannel (5).sendRaw (0x1c3, 0x85, 9); }, 0x0905c3 },
        { "port all notes off",    [] (auto& b) { b.portForChannel (4).allNotesOff(); }, 0x007bb3 },
    };

    for (const auto& c : cases)
    {
        backend.clearMessages();
        c.send (bank);
        EXPECT_EQ (backend.messagesFor (0), Messages { c.packed }) << c.what;
    }
}

TEST_F (OpenBankTest, BankAllNotesOffGoesToEveryPortInChannelOrder)
{
    bank.allNotesOff();

    Messages expected;

    // All-notes-off is controller 123 on each channel from 1 to 16, status 0xb0 through 0xbf.
    for (juce::uint32 ch = 0; ch < 16; ++ch)
        expected.push_back (0x007bb0 + ch);

    EXPECT_EQ (backend.messagesFor (0), expected);
}

TEST_F (OpenBankTest, CloseAllSilencesEachPortOnceThenDropsSends)
{
    // closeAll sends one all-notes-off per port, then closes every port and releases device 0.
    bank.closeAll();

    const auto afterClose = backend.messagesFor (0);
    ASSERT_EQ (afterClose.size(), 16u);
    EXPECT_EQ (afterClose.front(), 0x007bb0u);
    EXPECT_EQ (afterClose.back(), 0x007bbfu);
    EXPECT_FALSE (bank.isAnyOpen());
    EXPECT_FALSE (backend.isOpen (0));
    EXPECT_EQ (openedIds (bank), noDevices());

    // A second closeAll, and sends of every kind on closed ports, must add nothing to the log.
    bank.closeAll();
    bank.sendNoteOn (1, 60, 100);
    bank.sendController (2, 1, 64);
    bank.sendPitchBend (3, 0);
    bank.allNotesOff();
    bank.portForChannel (4).sendRaw (0x90, 1, 1);

    EXPECT_EQ (backend.messagesFor (0), afterClose);
}

//==============================================================================
TEST (MidiPortBankTest, DestroyingTheBankSilencesOpenDevicesBeforeClosing)
{
    InMemoryMidiOutputBackend backend ({ "a", "b" });

    {
        MidiPortBank bank (backend);
        // Port 0 (channel 1) takes device a and port 4 (channel 5) takes device b; the note-on
        // packs as 0x94, 64 (0x40), 90 (0x5a).
        ASSERT_TRUE (bank.openDevices (idsFrom ({ { 0, 0 }, { 4, 1 } })));
        bank.sendNoteOn (5, 64, 90);
        EXPECT_TRUE (backend.isOpen (0));
        EXPECT_TRUE (backend.isOpen (1));
    }

    // Leaving the scope ran the bank's destructor, which sent each open port's all-notes-off on
    // its own channel, after earlier messages, and then closed both devices.
    EXPECT_EQ (backend.messagesFor (0), Messages { 0x007bb0 });
    EXPECT_EQ (backend.messagesFor (1), (Messages { 0x5a4094, 0x007bb4 }));
    EXPECT_FALSE (backend.isOpen (0));
    EXPECT_FALSE (backend.isOpen (1));
}

TEST (MidiPortBankTest, SendsToClosedPortsAreDropped)
{
    InMemoryMidiOutputBackend backend ({ "a" });
    MidiPortBank bank (backend);
    // Only port 1 (channel 2) is open, so the sends to channels 1 and 3 are dropped; channel 2's
    // note 61 packs as 0x643d91.
    ASSERT_TRUE (bank.openDevices (idsFrom ({ { 1, 0 } })));

    bank.sendNoteOn (1, 60, 100);
    bank.sendNoteOn (3, 60, 100);
    bank.sendNoteOn (2, 61, 100);

    EXPECT_EQ (backend.messagesFor (0), Messages { 0x643d91 });
}

//==============================================================================
TEST (MidiPortBankTest, OpenDevicesOpensEachRequestedPort)
{
    // One row per scenario: the device count, ids that refuse to open, the request, the expected
    // result, the ports that end up open and the number of open calls the backend saw. The result
    // is true when at least one port opened. Ids at or past the device count are never passed to
    // the backend, and a shared device costs one open call per port.
    const struct
    {
        const char* what;
        int numDevices;
        std::set<int> refused;
        std::map<int, int> request;   // track index -> device id
        bool result;
        std::map<int, int> opened;
        int openRequests;
    } cases[] = {
        { "all disabled",               3, {},     {},                                  false, {},                         0 },
        { "one per track",              3, {},     { { 0, 2 }, { 1, 0 }, { 15, 1 } },   true,  { { 0, 2 }, { 1, 0 }, { 15, 1 } }, 3 },
        { "refused stays closed",       3, { 1 },  { { 0, 0 }, { 1, 1 }, { 2, 2 } },    true,  { { 0, 0 }, { 2, 2 } },     3 },
        { "all refused",                2, { 0, 1 }, { { 0, 0 }, { 1, 1 } },            false, {},                         2 },
        { "beyond count not attempted", 2, {},     { { 0, 5 }, { 1, 2 }, { 2, 1 } },    true,  { { 2, 1 } },               1 },
        { "no devices at all",          0, {},     { { 0, 0 } },                        false, {},                         0 },
        { "same device twice",          1, {},     { { 0, 0 }, { 1, 0 } },              true,  { { 0, 0 }, { 1, 0 } },     2 },
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;

        for (int i = 0; i < c.numDevices; ++i)
            names.add ("device " + juce::String (i));

        InMemoryMidiOutputBackend backend (names);

        for (int id : c.refused)
            backend.setRefuseOpen (id, true);

        MidiPortBank bank (backend);

        EXPECT_EQ (bank.openDevices (idsFrom (c.request)), c.result) << c.what;
        EXPECT_EQ (bank.isAnyOpen(), c.result) << c.what;
        EXPECT_EQ (openedIds (bank), idsFrom (c.opened)) << c.what;
        // openRequestCount counts every openDevice call, refused ones included, so it shows
        // exactly which ids the bank tried.
        EXPECT_EQ (backend.openRequestCount(), c.openRequests) << c.what;
    }
}

TEST (MidiPortBankTest, SameDeviceOnTwoTracksGetsBothTracksMessages)
{
    InMemoryMidiOutputBackend backend ({ "cable" });
    MidiPortBank bank (backend);
    ASSERT_TRUE (bank.openDevices (idsFrom ({ { 0, 0 }, { 1, 0 } })));

    bank.sendNoteOn (1, 60, 100);
    bank.sendNoteOn (2, 64, 100);

    // Two tracks on one device hold two separate handles, and both tracks' messages share the one
    // log in send order.
    EXPECT_EQ (backend.openCount (0), 2);
    EXPECT_EQ (backend.messagesFor (0), (Messages { 0x643c90, 0x644091 }));
}

TEST (MidiPortBankTest, ReopeningSilencesAndReleasesTheOldDevices)
{
    InMemoryMidiOutputBackend backend ({ "a", "b" });
    MidiPortBank bank (backend);
    ASSERT_TRUE (bank.openDevices (idsFrom ({ { 0, 0 } })));

    // Reopening sends all-notes-off to the old device on port 0's channel and releases it, and
    // port 0 then holds device b.
    EXPECT_TRUE (bank.openDevices (idsFrom ({ { 0, 1 } })));

    EXPECT_EQ (backend.messagesFor (0), Messages { 0x007bb0 });
    EXPECT_FALSE (backend.isOpen (0));
    EXPECT_TRUE (backend.isOpen (1));
    EXPECT_EQ (openedIds (bank), idsFrom ({ { 0, 1 } }));

    // A choice that opens nothing still closes what was open.
    EXPECT_FALSE (bank.openDevices (noDevices()));
    EXPECT_FALSE (backend.isOpen (1));
    // Device b receives channel 1's all-notes-off as it is released.
    EXPECT_EQ (backend.messagesFor (1), Messages { 0x007bb0 });
}

//==============================================================================
TEST (MidiPortBankTest, AutoConnectMatchesLoopMidiNamesExactly)
{
    // Names must match a cable name exactly, including case, spacing and number. Of several equal
    // names the first readable one wins, and an id whose capabilities can't be read is passed
    // over. In these cases the result is false with no devices, or when the only match refuses to
    // open. With devices but no match it is still true, though no port opens.
    const struct
    {
        const char* what;
        juce::StringArray names;
        std::set<int> unreadable;
        std::set<int> refused;
        bool result;
        bool anyOpen;
        std::map<int, int> opened;
    } cases[] = {
        { "no devices", {}, {}, {}, false, false, {} },
        { "synth and cable 1 only", { "Microsoft GS Wavetable Synth", "loopMIDI Port 1" }, {}, {}, true, true, { { 1, 1 } } },
        { "letter case differs", { "loopmidi port", "LOOPMIDI PORT 1", "loopMIDI port 2" }, {}, {}, true, true, {} },
        { "near misses", { "loopMIDI Port ", " loopMIDI Port", "loopMIDI Port 0", "loopMIDI Port 16", "loopMIDI Port01" }, {}, {}, true, true, {} },
        { "nothing named like a cable", { "Synth", "USB MIDI" }, {}, {}, true, true, {} },
        { "first of two equal names", { "x", "loopMIDI Port", "loopMIDI Port" }, {}, {}, true, true, { { 0, 1 } } },
        { "unreadable name is skipped", { "loopMIDI Port", "loopMIDI Port" }, { 0 }, {}, true, true, { { 0, 1 } } },
        { "only match refuses to open", { "loopMIDI Port" }, {}, { 0 }, false, false, {} },
    };

    for (const auto& c : cases)
    {
        InMemoryMidiOutputBackend backend (c.names);

        for (int id : c.unreadable)
            backend.setCapsUnreadable (id, true);

        for (int id : c.refused)
            backend.setRefuseOpen (id, true);

        MidiPortBank bank (backend);

        EXPECT_EQ (bank.autoConnect(), c.result) << c.what;
        EXPECT_EQ (bank.isAnyOpen(), c.anyOpen) << c.what;
        EXPECT_EQ (openedIds (bank), idsFrom (c.opened)) << c.what;

        // Where nothing matched and nothing refused, the bank must not have opened any device just
        // to try it.
        if (c.opened.empty() && c.refused.empty())
        {
            EXPECT_EQ (backend.openRequestCount(), 0) << c.what;
        }
    }
}

TEST (MidiPortBankTest, AutoConnectPutsEachTrackOnItsOwnCable)
{
    // Cables listed backwards after a synth: the match is by name, not position.
    juce::StringArray names { "Synth" };

    // Index 0 is a synth, then cables for tracks 15 down to 1, with track 0's unnumbered cable
    // last at index 16.
    for (int i = 15; i >= 0; --i)
        names.add (i == 0 ? "loopMIDI Port" : "loopMIDI Port " + juce::String (i));

    InMemoryMidiOutputBackend backend (names);
    MidiPortBank bank (backend);

    ASSERT_TRUE (bank.autoConnect());

    for (int track = 0; track < 16; ++track)
    {
        const auto& port = bank.portForChannel (track + 1);
        ASSERT_TRUE (port.isOpen()) << track;
        // Each track's device must carry that track's own cable name, whatever its index.
        EXPECT_EQ (names[port.getDeviceId()], MidiPortBank::loopMidiPortName (track)) << track;
    }

    // Track 0's cable has no number, while track n from 1 to 15 uses "loopMIDI Port n".
    EXPECT_EQ (MidiPortBank::loopMidiPortName (0), "loopMIDI Port");
    EXPECT_EQ (MidiPortBank::loopMidiPortName (15), "loopMIDI Port 15");

    // Channel 16 is track 15, whose cable sits at index 1; the note packs as 0x9f, 60 (0x3c),
    // velocity 1.
    bank.sendNoteOn (16, 60, 1);
    EXPECT_EQ (backend.messagesFor (1), Messages { 0x013c9f });
}

//==============================================================================
TEST (InMemoryMidiOutputBackendTest, DropsAndCountsMessagesBeyondCapacity)
{
    // The second argument caps the log at four messages.
    InMemoryMidiOutputBackend backend ({ "a" }, 4);
    auto device = backend.openDevice (0);
    ASSERT_NE (device, nullptr);

    for (juce::uint32 i = 1; i <= 6; ++i)
        device->sendShortMessage (i);

    // The first four messages stay in the log, while 5 and 6 are dropped and counted.
    EXPECT_EQ (backend.messagesFor (0), (Messages { 1, 2, 3, 4 }));
    EXPECT_EQ (backend.droppedCount (0), 2);

    // clearMessages empties the log and resets the drop count, and the still-open handle keeps
    // logging.
    backend.clearMessages();
    device->sendShortMessage (7);
    EXPECT_EQ (backend.messagesFor (0), Messages { 7 });
    EXPECT_EQ (backend.droppedCount (0), 0);
}

TEST (InMemoryMidiOutputBackendTest, TracksOpenHandlesAndRefusals)
{
    InMemoryMidiOutputBackend backend ({ "a", "b" });
    juce::String name;

    EXPECT_FALSE (backend.getDeviceName (2, name));
    // An index of -1 gives no device but still counts as an open request.
    EXPECT_EQ (backend.openDevice (-1), nullptr);
    EXPECT_EQ (backend.messagesFor (1), Messages {});

    // Unreadable capabilities make the name lookup fail for that id only.
    backend.setCapsUnreadable (1, true);
    EXPECT_FALSE (backend.getDeviceName (1, name));
    ASSERT_TRUE (backend.getDeviceName (0, name));
    EXPECT_EQ (name, "a");

    backend.setRefuseOpen (0, true);
    // A refused open returns null and adds no open handle.
    EXPECT_EQ (backend.openDevice (0), nullptr);
    EXPECT_EQ (backend.openCount (0), 0);
    EXPECT_FALSE (backend.isOpen (0));

    backend.setRefuseOpen (0, false);
    // Each successful open is a separate handle, and the device stays open until the last one is
    // released.
    auto first = backend.openDevice (0);
    auto second = backend.openDevice (0);
    EXPECT_EQ (backend.openCount (0), 2);
    first.reset();
    EXPECT_TRUE (backend.isOpen (0));
    second.reset();
    EXPECT_FALSE (backend.isOpen (0));
    // Four openDevice calls were made: -1, the refused one and the two successes.
    EXPECT_EQ (backend.openRequestCount(), 4);
}

TEST (InMemoryMidiOutputBackendTest, ConcurrentSendersLoseNothingAndKeepTheirOrder)
{
    // Each thread sends a counter from 0 to 19999; thread B also sets bit 23, so both streams
    // share one log yet stay distinguishable.
    constexpr juce::uint32 perThread = 20000;
    InMemoryMidiOutputBackend backend ({ "a" });
    auto deviceA = backend.openDevice (0);
    auto deviceB = backend.openDevice (0);

    auto sendAll = [] (MidiOutputDevice& device, juce::uint32 tag)
    {
        for (juce::uint32 i = 0; i < perThread; ++i)
            device.sendShortMessage (tag | i);
    };

    std::thread a (sendAll, std::ref (*deviceA), 0x000000u);
    std::thread b (sendAll, std::ref (*deviceB), 0x800000u);

    // Reading while sending must only ever see messages that were fully written.
    bool allWritten = true;

    // The log is read fifty times while the threads run, and every value read must hold a counter
    // below 20000, as every sent value does.
    for (int i = 0; i < 50; ++i)
        for (auto m : backend.messagesFor (0))
            allWritten = allWritten && (m & 0x7fffff) < perThread;

    a.join();
    b.join();
    EXPECT_TRUE (allWritten);

    const auto messages = backend.messagesFor (0);
    // Nothing may be dropped, so all 40000 messages must be logged.
    ASSERT_EQ (messages.size(), 2 * (size_t) perThread);

    juce::uint32 nextA = 0, nextB = 0;

    // Each thread's counters must appear as 0, 1, 2 and so on, whatever the interleaving between
    // the two threads.
    for (auto m : messages)
    {
        auto& next = (m & 0x800000) != 0 ? nextB : nextA;
        ASSERT_EQ (m & 0x7fffff, next);
        ++next;
    }
}

//==============================================================================
TEST (JuceMidiOutputBackendTest, ListsAndRejectsIndicesConsistently)
{
    // The machine may have no MIDI outputs at all; only the bounds are checked.
    JuceMidiOutputBackend backend;
    const int n = backend.getNumDevices();
    ASSERT_GE (n, 0);

    juce::String name;

    // Every index below the reported count must yield a name.
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE (backend.getDeviceName (i, name)) << i;

    // n and -1 must be rejected by both the name lookup and openDevice.
    EXPECT_FALSE (backend.getDeviceName (n, name));
    EXPECT_FALSE (backend.getDeviceName (-1, name));
    EXPECT_EQ (backend.openDevice (n), nullptr);
    EXPECT_EQ (backend.openDevice (-1), nullptr);
}
