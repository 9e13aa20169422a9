// The audio path must not allocate, free or lock a mutex in a normal block.
// This binary counts those calls (see AllocationCounter.h) around
// processBlock only: inputs are built, settings changed and outputs inspected
// between blocks, outside the counted scope, the way a host and the editor
// would do it on other threads.

#include "realtime/AllocationCounter.h"

#include "TestHelpers.h"
#include "engine/ports/MidiPortBank.h"
#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace
{
constexpr int maxBlock = 4096;
constexpr int numTracks = 8;
constexpr double loopEndQ = 32.0;

// Every size the host may hand us, including the odd and the tiny.
constexpr int blockSizes[] = { 512, 1, 37, 4096, 64, 37, 1024, 1, 256, 4096 };
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

std::string describe (const AllocationCounts& c)
{
    return std::to_string (c.allocations) + " allocations, " + std::to_string (c.deallocations) + " frees, "
         + std::to_string (c.locks) + " locks";
}

/** The counts of many blocks, and where the first offending one happened. */
struct Tally
{
    AllocationCounts total;
    int blocks = 0;
    std::string firstOffender;

    void add (const AllocationCounts& c, const char* phase, double sampleRate, int n)
    {
        ++blocks;
        total.allocations += c.allocations;
        total.deallocations += c.deallocations;
        total.locks += c.locks;

        if (c.total() > 0 && firstOffender.empty())
            firstOffender = std::string (phase) + ", block " + std::to_string (blocks) + " of " + std::to_string (n)
                          + " samples at " + std::to_string ((int) sampleRate) + " Hz: " + describe (c);
    }

    std::string report() const
    {
        return describe (total) + " in " + std::to_string (blocks) + " blocks"
             + (firstOffender.empty() ? std::string() : "; first in " + firstOffender);
    }
};

struct MidiIn
{
    int position;
    juce::MidiMessage message;
};

/** A schedule of a few hundred notes (overlaps and repeated pitches included)
    and CC1/CC11 ramps on 8 tracks, over the 32-quarter loop. */
void makeSchedule (std::vector<PlaybackNote>& notes, std::vector<PlaybackController>& controllers)
{
    std::mt19937 rng (20240611);
    std::uniform_int_distribution<int> pitch (36, 84), velocity (30, 127), lengthSixteenths (1, 12);

    for (int t = 0; t < numTracks; ++t)
    {
        for (double q = 0.0; q < loopEndQ; q += 0.75)
        {
            const auto length = lengthSixteenths (rng) * 0.25;
            notes.push_back ({ t, t + 1, pitch (rng), velocity (rng), q, q + length, true });
        }

        for (double q = 0.0; q < loopEndQ; q += 0.5)
        {
            controllers.push_back ({ t, t + 1, 1, (int) (q * 3.0) % 128, q });
            controllers.push_back ({ t, t + 1, 11, 127 - (int) (q * 3.0) % 128, q + 0.25 });
        }
    }
}

/** A processor on the 16 loopMIDI devices with 8 tracks and a schedule,
    driven block by block the way a host drives it: one MIDI buffer reused
    for every block, audio buffers referring to preallocated channels. */
struct RealtimeRig : ProcessorFixture
{
    RealtimeRig() : ProcessorFixture (loopMidiNames(), 44100.0, maxBlock)
    {
        std::vector<PlaybackNote> notes;
        std::vector<PlaybackController> controllers;
        makeSchedule (notes, controllers);
        scheduledNotes = (int) notes.size();
        scheduledControllers = (int) controllers.size();
        engine().setSchedule (std::move (notes), std::move (controllers));

        orchestrator().resetTracks (numTracks);
        for (int t = 0; t < numTracks; ++t)
        {
            orchestrator().setInstrument (t, t * 3);
            orchestrator().setOctaveOffset (t, (t % 3) - 1);
        }

        processor->setLoopStartQ (0.0);
        processor->setLoopEndQ (loopEndQ);
        processor->setLoopEnabled (true);
    }

    void prepare (double sampleRate)
    {
        currentRate = sampleRate;
        processor->prepareToPlay (sampleRate, maxBlock);
    }

    /** One block; only processBlock itself is counted. */
    AllocationCounts block (int n, const std::vector<MidiIn>& in = {})
    {
        midi.clear();
        for (const auto& e : in)
            midi.addEvent (e.message, e.position);

        juce::AudioBuffer<float> buffer (audio.getArrayOfWritePointers(), 2, n);
        AllocationCounts counts;

        {
            const ScopedAllocationCounter counter;
            processor->processBlock (buffer, midi);
            counts = counter.counts();
        }

        for (const auto meta : midi)
        {
            const auto status = meta.data[0] & 0xF0;
            outputNoteOns += status == 0x90 && meta.numBytes > 2 && meta.data[2] > 0;
            outputNoteOffs += status == 0x80;
            outputControllers += status == 0xB0;
            outputBends += status == 0xE0;
        }

        return counts;
    }

    /** The first blocks after a prepare, counted like any other: the host's
        buffer is not reserved (as in JUCE's standalone player), so these are
        the blocks where a buffer that had to grow would show. */
    AllocationCounts warmUp (const std::vector<MidiIn>& in = {})
    {
        AllocationCounts sum;
        for (int i = 0; i < 4; ++i)
        {
            const auto c = block (maxBlock, i == 0 ? in : std::vector<MidiIn>());
            sum.allocations += c.allocations;
            sum.deallocations += c.deallocations;
            sum.locks += c.locks;
        }
        return sum;
    }

    int portMessages() const
    {
        int total = 0;
        for (int d = 0; d < 16; ++d)
            total += (int) devices->messagesFor (d).size();
        return total;
    }

    juce::MidiBuffer midi;
    double currentRate = 44100.0;
    int scheduledNotes = 0, scheduledControllers = 0;
    int outputNoteOns = 0, outputNoteOffs = 0, outputControllers = 0, outputBends = 0;
};

/** Controller, pitch-bend, aftertouch and channel-pressure input spread over a
    block of n samples; dense is a burst of the rate a keyboard can really send. */
std::vector<MidiIn> controllerInput (int n, int seed, bool dense)
{
    std::vector<MidiIn> in;
    const int count = dense ? 96 : 4;

    for (int i = 0; i < count; ++i)
    {
        const int pos = (int) ((long long) i * n / count);
        const int v = (seed * 7 + i * 13) % 128;

        switch (i % 4)
        {
            case 0: in.push_back ({ pos, juce::MidiMessage::controllerEvent (1, 1, v) }); break;
            case 1: in.push_back ({ pos, juce::MidiMessage::pitchWheel (1, (v * 128 + i) % 16384) }); break;
            case 2: in.push_back ({ pos, juce::MidiMessage::aftertouchChange (1, 60, v) }); break;
            default: in.push_back ({ pos, juce::MidiMessage::channelPressureChange (1, v) }); break;
        }
    }

    return in;
}

/** Hides a pointer from the optimiser, which may otherwise drop a new/delete
    or malloc/free pair whose result is never used. */
template <typename T>
T* keep (T* p)
{
    asm volatile ("" : : "r"(p) : "memory");
    return p;
}

MidiIn key (int note, int position = 0, bool down = true)
{
    return { position, down ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                            : juce::MidiMessage::noteOff (1, note) };
}

/** Arpeggiators owned by the test, reached through the engine's provider:
    track 1 Up, track 3 Random, track 5 Custom with octave steps; the other
    tracks follow the orchestrator. */
struct TestArpeggiators
{
    explicit TestArpeggiators (PlaybackEngine& engine)
    {
        up.setMode (ArpeggiatorMode::up);
        random.setMode (ArpeggiatorMode::random);
        random.setPatternLength (12);
        custom.setCustomPattern ("1 3 2 4 2 1");
        custom.setStepOctave (1, 1);
        custom.setStepOctave (4, -1);

        engine.setArpeggiatorProvider ([this] (int track) -> Arpeggiator* {
            switch (track)
            {
                case 1: return &up;
                case 3: return &random;
                case 5: return &custom;
                default: return nullptr;
            }
        });
    }

    Arpeggiator up, random, custom;
};
} // namespace

//==============================================================================
TEST (AllocationCounter, CountsAllocationsFreesAndLocksOfThisThreadOnly)
{
    ASSERT_TRUE (allocationCounterIsInstalled());

    {
        const ScopedAllocationCounter counter;
        delete keep (new int (42));
        EXPECT_EQ (counter.counts().allocations, 1);
        EXPECT_EQ (counter.counts().deallocations, 1);
        EXPECT_EQ (counter.counts().locks, 0);
    }

    {
        // Every operator form, the C functions, and an allocation made inside
        // libc (reaches our malloc only through dynamic interposition).
        struct alignas (64) Wide { char bytes[64]; };
        const ScopedAllocationCounter counter;

        delete keep (new Wide);
        delete[] keep (new int[3]);
        delete keep (new (std::nothrow) int);
        std::free (keep (std::malloc (10)));
        std::free (keep (std::calloc (2, 8)));
        std::free (keep (std::realloc (nullptr, 8)));
        void* aligned = nullptr;
        ASSERT_EQ (posix_memalign (&aligned, 64, 128), 0);
        std::free (keep (aligned));
        std::free (keep (aligned_alloc (64, 128)));
        std::free (keep (strdup ("counted")));
        std::free (nullptr); // not a free of anything

        EXPECT_EQ (counter.counts().allocations, 9);
        EXPECT_EQ (counter.counts().deallocations, 9);
    }

    {
        std::vector<int> v;
        std::mutex m;
        juce::CriticalSection cs;
        juce::MidiBuffer fresh;
        const ScopedAllocationCounter counter;

        v.push_back (1);
        keep (v.data());
        m.lock();
        m.unlock();
        cs.enter();
        cs.exit();
        fresh.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0); // JUCE's own heap block

        EXPECT_GE (counter.counts().allocations, 2);
        EXPECT_EQ (counter.counts().locks, 2);
    }

    {
        // Another thread's allocations are not ours.
        std::atomic<int> stage { 0 };
        std::thread other ([&] {
            while (stage.load() != 1)
                std::this_thread::yield();
            std::vector<int> elsewhere (1000, 1);
            std::mutex m;
            const std::lock_guard<std::mutex> lock (m);
            stage.store (2);
        });

        AllocationCounts seen;
        {
            const ScopedAllocationCounter counter;
            stage.store (1);
            while (stage.load() != 2)
            {
            }
            seen = counter.counts();
        }
        other.join();
        EXPECT_EQ (seen.total(), 0) << describe (seen);
    }
}

TEST (AllocationCounter, SeesAllocationsAndLocksMadeInsideProcessBlock)
{
    // The rig counts exactly what processBlock does: a provider that
    // allocates and locks on the audio thread shows up in every block that
    // plays a note through it.
    RealtimeRig rig;
    std::mutex m;
    rig.engine().setArpeggiatorProvider ([&m] (int) -> Arpeggiator* {
        const std::lock_guard<std::mutex> lock (m);
        keep (std::make_unique<int> (1).get());
        return nullptr;
    });
    rig.orchestrator().setMode (Orchestrator::orchestrator);
    rig.warmUp ({ key (60) });

    Tally tally;
    for (int i = 0; i < 200; ++i)
        tally.add (rig.block (512), "allocating provider", 44100.0, 512);

    EXPECT_GT (tally.total.allocations, 0);
    EXPECT_EQ (tally.total.allocations, tally.total.deallocations);
    EXPECT_EQ (tally.total.allocations, tally.total.locks);
}

//==============================================================================
TEST (RealtimeMidiOutput, InMemoryBackendAndPortSendsDoNotAllocate)
{
    // A small log, so the send that finds it full is counted as well.
    InMemoryMidiOutputBackend backend (loopMidiNames(), 1024);
    MidiPortBank bank (backend);
    ASSERT_TRUE (bank.autoConnect());
    auto extra = backend.openDevice (15);
    ASSERT_NE (extra, nullptr);

    AllocationCounts counts;
    {
        const ScopedAllocationCounter counter;

        for (int i = 0; i < 2000; ++i)
        {
            const int channel = i % 16 + 1;
            bank.sendNoteOn (channel, i % 128, 100);
            bank.sendController (channel, 1, i % 128);
            bank.sendPitchBend (channel, i * 8 % 16384);
            bank.sendNoteOff (channel, i % 128);
            bank.portForChannel (channel).sendRaw (0xD0 + channel - 1, i % 128, 0);
            extra->sendShortMessage (MidiOutputPort::packShortMessage (0x90, 60, 1));
        }

        bank.allNotesOff();
        counts = counter.counts();
    }

    EXPECT_EQ (counts.total(), 0) << describe (counts);
    // Channel 1: 125 rounds of five messages, then the all-notes-off.
    EXPECT_EQ (backend.messagesFor (0).size(), 626u);
    EXPECT_EQ (backend.messagesFor (15).size(), 1024u);
    EXPECT_GT (backend.droppedCount (15), 0);
}

//==============================================================================
TEST (RealtimeProcessBlock, SequencerPlaybackDoesNotAllocateOrLock)
{
    RealtimeRig rig;
    ASSERT_EQ (rig.orchestrator().getMode(), Orchestrator::sequencer);
    rig.processor->startPlayback();
    Tally tally;

    for (const auto rate : sampleRates)
    {
        rig.prepare (rate);
        tally.add (rig.warmUp (controllerInput (maxBlock, 1, true)), "first blocks", rate, maxBlock);

        for (int i = 0; i < 1500; ++i)
        {
            const int n = blockSizes[(size_t) i % std::size (blockSizes)];
            // Sequencer mode passes controller input straight through.
            const auto in = i % 9 == 0 ? controllerInput (n, i, i % 27 == 0) : std::vector<MidiIn>();
            tally.add (rig.block (n, in), "sequencer playback", rate, n);

            if (i % 400 == 399)
                rig.processor->setPositionQ (i % 7 * 3.0); // a seek from the editor
        }
    }

    EXPECT_EQ (tally.total.total(), 0) << tally.report();

    // The blocks did real work: notes, their ends and controllers reached the
    // host buffer and the per-track devices, and the loop came round.
    EXPECT_GT (rig.outputNoteOns, rig.scheduledNotes);
    EXPECT_GT (rig.outputNoteOffs, 0);
    EXPECT_GT (rig.outputControllers, rig.scheduledControllers);
    EXPECT_GT (rig.outputBends, 0);
    EXPECT_GT (rig.portMessages(), 0);
}

TEST (RealtimeProcessBlock, OrchestratorWithArpeggiatorsAndLiveInputDoesNotAllocateOrLock)
{
    RealtimeRig rig;
    TestArpeggiators arps (rig.engine());
    std::atomic<int> changes { 0 };
    rig.orchestrator().setOnChange ([&changes] { changes.fetch_add (1); });
    rig.orchestrator().setMode (Orchestrator::orchestrator);
    Tally tally;

    for (const auto rate : sampleRates)
    {
        rig.prepare (rate);
        // The held chord starts the transport at the loop start.
        tally.add (rig.warmUp ({ key (48), key (60), key (64), key (67) }), "first blocks", rate, maxBlock);
        ASSERT_TRUE (rig.processor->isPlaying());

        for (int i = 0; i < 1500; ++i)
        {
            const int n = blockSizes[(size_t) i % std::size (blockSizes)];
            std::vector<MidiIn> in;

            if (i % 5 == 0)
                in = controllerInput (n, i, i % 25 == 0);
            if (i % 7 == 0)
                in.push_back (key (72 + i % 5, n / 2));
            if (i % 7 == 3)
                for (int k = 0; k < 5; ++k)
                    in.push_back (key (72 + k, n - 1, false));
            if (i % 13 == 0)
            {
                in.push_back (key (64, 0, false));
                in.push_back (key (63, n - 1));
            }
            if (i % 13 == 6)
            {
                in.push_back (key (63, 0, false));
                in.push_back (key (64, n - 1));
            }

            // The editor's side, between blocks: a changed chord re-pitches
            // sounding notes, and new settings are published.
            if (i % 11 == 0)
                rig.engine().revoiceRequested.store (true);
            if (i % 97 == 0)
                rig.orchestrator().setScale (i % 12, 1 + i % 9);
            if (i % 89 == 0)
                rig.orchestrator().setRegister (i % numTracks, i % 4);
            if (i % 83 == 0)
                arps.custom.setCustomPattern (i % 2 == 0 ? "4 3 2 1" : "1 2 1 3 1 4");
            if (i % 79 == 0)
                arps.random.setPatternLength (4 + i % 20);

            tally.add (rig.block (n, in), "orchestrator", rate, n);
        }

        ASSERT_TRUE (rig.processor->isPlaying()); // the chord was never fully released
    }

    EXPECT_EQ (tally.total.total(), 0) << tally.report();

    EXPECT_GT (rig.outputNoteOns, rig.scheduledNotes);
    EXPECT_GT (rig.outputBends, 0);
    EXPECT_GT (rig.portMessages(), 0);
    EXPECT_GT (changes.load(), 0);
    EXPECT_NE (arps.up.getStepIndex() + arps.random.getStepIndex() + arps.custom.getStepIndex(), 0);
}

TEST (RealtimeProcessBlock, KeyReleaseStopDoesNotAllocateOrLock)
{
    RealtimeRig rig;
    TestArpeggiators arps (rig.engine());
    rig.orchestrator().setMode (Orchestrator::orchestrator);
    Tally tally;

    for (const auto rate : sampleRates)
    {
        rig.prepare (rate);
        const std::vector<MidiIn> chord { key (55), key (62), key (71) };
        const std::vector<MidiIn> release { key (55, 3, false), key (62, 5, false), key (71, 7, false) };

        // Released while the engine is free: the notes stop in this block.
        tally.add (rig.warmUp (chord), "first blocks", rate, maxBlock);
        for (int i = 0; i < 40; ++i)
            tally.add (rig.block (blockSizes[(size_t) i % std::size (blockSizes)]), "playing", rate, 0);
        ASSERT_GT (rig.engine().getNumActiveNotes(), 0);

        rig.outputControllers = 0;
        tally.add (rig.block (37, release), "release", rate, 37);
        EXPECT_FALSE (rig.processor->isPlaying());
        EXPECT_EQ (rig.engine().getNumActiveNotes(), 0);
        EXPECT_GE (rig.outputControllers, 16); // all-notes-off on every channel

        // Released while the editor holds the engine: the stop waits one block.
        tally.add (rig.block (maxBlock, chord), "chord", rate, maxBlock);
        for (int i = 0; i < 40; ++i)
            tally.add (rig.block (blockSizes[(size_t) i % std::size (blockSizes)]), "playing", rate, 0);
        ASSERT_GT (rig.engine().getNumActiveNotes(), 0);

        {
            const PlaybackEngine::MessageScope busy (rig.engine());
            tally.add (rig.block (512, release), "release with the engine busy", rate, 512);
        }

        rig.outputControllers = 0;
        tally.add (rig.block (1), "pending stop", rate, 1);
        EXPECT_EQ (rig.engine().getNumActiveNotes(), 0);
        EXPECT_GE (rig.outputControllers, 16);
    }

    EXPECT_EQ (tally.total.total(), 0) << tally.report();
}
