// The audio thread and the message thread working on one processor at once.
//
// ConcurrencyStress runs processBlock on a thread of its own, as a host's
// audio callback would, while this thread makes every change the editor can
// make. Under ThreadSanitizer (tools/tsan-stress.sh) it shows data races; in
// any build it checks that the engine's note bookkeeping survives the
// interleaving. MORVANE_STRESS_SECONDS sets how long it runs (default 1 s).
//
// SnapshotHandover checks, in one thread, orders of events that the two
// threads can produce: settings published between any two audio-thread reads
// must reach the notes.

#include "TestHelpers.h"
#include "core/music/Arpeggiator.h"
#include "core/music/OrchestraInstruments.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace
{
std::chrono::milliseconds stressDuration()
{
    double seconds = 1.0;

    if (const char* text = std::getenv ("MORVANE_STRESS_SECONDS"))
    {
        char* end = nullptr;
        const auto value = std::strtod (text, &end);

        if (end != text && value > 0.0)
            seconds = value;
    }

    return std::chrono::milliseconds ((long long) (seconds * 1000.0));
}

void randomSchedule (std::mt19937& rng, std::vector<PlaybackNote>& notes, std::vector<PlaybackController>& controllers)
{
    std::uniform_int_distribution<int> track (0, 15), pitch (30, 90), velocity (0, 127), count (50, 400);
    std::uniform_real_distribution<double> start (0.0, 16.0), length (0.05, 4.0);

    for (int i = count (rng); --i >= 0;)
    {
        const auto t = track (rng);
        const auto q = start (rng);
        notes.push_back ({ t, t + 1, pitch (rng), velocity (rng), q, q + length (rng), i % 17 != 0 });
    }

    for (int i = count (rng); --i >= 0;)
    {
        const auto t = track (rng);
        controllers.push_back ({ t, t + 1, i % 2 == 0 ? 1 : 11, velocity (rng), start (rng) });
    }
}

/** The sounding notes and the per-channel counters must agree: every counted
    pitch is a sounding note and the distinct counts match. Needs a quiet
    engine. */
void expectBookkeepingConsistent (PlaybackEngine& engine)
{
    std::map<std::pair<int, int>, int> sounding;

    for (const auto& a : engine.getActiveNotes())
        if (a.pitch >= 0 && a.pitch <= 127)
            ++sounding[{ a.channel, a.pitch }];

    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& c = engine.getCounter (channel);
        int distinct = 0;

        for (int pitch = 0; pitch < 128; ++pitch)
        {
            const auto it = sounding.find ({ channel, pitch });
            EXPECT_EQ (c.count[(size_t) pitch], it == sounding.end() ? 0 : it->second)
                << "channel " << channel << " pitch " << pitch;
            distinct += c.count[(size_t) pitch] > 0;
        }

        EXPECT_EQ (c.distinct, distinct) << "channel " << channel;
    }
}

/** The host's side: blocks of changing sizes with keys pressed and released
    (now and then all of them, which stops playback), controllers and pitch
    bend, paced like an audio callback. */
class AudioThread
{
public:
    explicit AudioThread (MorvaneVSTProcessor& p) : processor (p)
    {
        audio.setSize (2, 4096);
        midi.ensureSize (65536);
    }

    void start() { thread = std::thread ([this] { run(); }); }

    void stopAndJoin()
    {
        stopRequested.store (true);
        thread.join();
    }

    int blocks = 0;
    int noteOns = 0;
    int controllers = 0;

private:
    void run()
    {
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> note (40, 90), percent (0, 99), value (0, 127);
        static constexpr int sizes[] = { 512, 1, 37, 256, 1024, 64, 4096 };
        std::vector<int> held;

        while (! stopRequested.load())
        {
            const int n = sizes[(size_t) blocks % std::size (sizes)];
            midi.clear();

            if (percent (rng) < 30)
            {
                const auto k = note (rng);
                midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) (1 + value (rng) % 127)), 0);
                held.push_back (k);
            }

            if (! held.empty() && percent (rng) < 20)
            {
                // Mostly one key; sometimes all of them, which ends playback.
                const bool all = percent (rng) < 25;
                while (! held.empty())
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, held.back()), n - 1);
                    held.pop_back();
                    if (! all)
                        break;
                }
            }

            if (percent (rng) < 40)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, value (rng)), n / 2);
                midi.addEvent (juce::MidiMessage::pitchWheel (1, value (rng) * 128), n / 2);
                midi.addEvent (juce::MidiMessage::channelPressureChange (1, value (rng)), n - 1);
            }

            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
            processor.processBlock (block, midi);

            for (const auto meta : midi)
            {
                const auto status = meta.data[0] & 0xF0;
                noteOns += status == 0x90;
                controllers += status == 0xB0;
            }

            if (++blocks % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            else
                std::this_thread::yield();
        }
    }

    MorvaneVSTProcessor& processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};
} // namespace

//==============================================================================
TEST (ConcurrencyStress, ProcessBlockWhileTheEditorChangesEverything)
{
    ProcessorFixture f;
    auto& processor = *f.processor;
    auto& engine = f.engine();
    auto& orchestrator = f.orchestrator();

    std::mt19937 rng (11);
    std::uniform_int_distribution<int> percent (0, 99), track (0, 15), small (0, 3), anyInt (-3, 40);

    // Arpeggiators are owned here and reached by the audio thread only through
    // the engine's provider, which is itself swapped now and then.
    Arpeggiator arps[4];
    arps[0].setMode (ArpeggiatorMode::up);
    arps[1].setMode (ArpeggiatorMode::random);
    arps[2].setCustomPattern ("1 3 2 4");
    arps[3].setMode (ArpeggiatorMode::downUp);
    auto providerFor = [&arps] (int stride) {
        return [&arps, stride] (int t) -> Arpeggiator* { return t % stride == 0 ? &arps[(t / stride) % 4] : nullptr; };
    };
    engine.setArpeggiatorProvider (providerFor (2));

    std::atomic<int> changes { 0 };
    orchestrator.setOnChange ([&changes] { changes.fetch_add (1, std::memory_order_relaxed); });
    orchestrator.resetTracks (8);

    {
        std::vector<PlaybackNote> notes;
        std::vector<PlaybackController> controllers;
        randomSchedule (rng, notes, controllers);
        engine.setSchedule (std::move (notes), std::move (controllers));
    }

    processor.setLoopStartQ (0.0);
    processor.setLoopEndQ (16.0);
    processor.setLoopEnabled (true);
    processor.startPlayback();

    AudioThread audioThread (processor);
    audioThread.start();

    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + stressDuration();
    int round = 0;

    for (auto now = begin; now < deadline; now = std::chrono::steady_clock::now())
    {
        ++round;

        // Each mode gets long stretches, so held chords and playback build up.
        const auto slice = (now - begin) / std::chrono::milliseconds (50);
        const auto wantedMode = slice % 2 == 0 ? Orchestrator::orchestrator : Orchestrator::sequencer;
        if (orchestrator.getMode() != wantedMode)
            orchestrator.setMode (wantedMode);

        switch (round % 16)
        {
            case 0: orchestrator.setScale (track (rng) % 12, small (rng) * 3); break;
            case 1: orchestrator.setRegister (track (rng) % 10, small (rng)); break;
            case 2: orchestrator.setInstrument (track (rng) % 10, anyInt (rng)); break;
            case 3: orchestrator.setOctaveOffset (track (rng) % 10, small (rng) - 2); break;
            case 4:
                if (percent (rng) < 50)
                    orchestrator.ensureTracks (1 + track (rng));
                else
                    orchestrator.resetTracks (1 + track (rng));
                break;
            case 5:
            {
                auto xml = orchestrator.toXml();
                xml->setAttribute ("rootNote", track (rng) % 12);
                xml->setAttribute ("mode", wantedMode);
                orchestrator.fromXml (xml.get());
                break;
            }
            case 6:
            {
                auto& arp = arps[(size_t) small (rng)];
                switch (small (rng))
                {
                    case 0: arp.setMode (1 + percent (rng) % 6); break;
                    case 1: arp.setCustomPattern (percent (rng) < 50 ? "4 3 2 1 2" : "1, 1; 2 3"); break;
                    case 2: arp.setPatternLength (1 + anyInt (rng)); break;
                    default: arp.setStepOctave (track (rng), small (rng) - 2); break;
                }
                break;
            }
            case 7:
            {
                auto xml = arps[(size_t) small (rng)].toXml();
                arps[(size_t) small (rng)].fromXml (xml.get());
                break;
            }
            case 8:
            {
                std::vector<PlaybackNote> notes;
                std::vector<PlaybackController> controllers;
                randomSchedule (rng, notes, controllers);
                engine.setSchedule (std::move (notes), std::move (controllers));
                break;
            }
            case 9:
                if (percent (rng) < 50)
                    processor.stopPlayback();
                else
                    processor.startPlayback();
                break;
            case 10: processor.setPositionQ (percent (rng) * 0.2); break;
            case 11:
                if (percent (rng) < 30)
                {
                    engine.closePorts();
                }
                else
                {
                    std::array<int, 16> ids;
                    for (int i = 0; i < 16; ++i)
                        ids[(size_t) i] = percent (rng) < 10 ? -1 : (i + round) % 16;
                    engine.openPorts (ids);
                }
                break;
            case 12: orchestrator.setOnChange ([&changes] { changes.fetch_add (1, std::memory_order_relaxed); }); break;
            case 13: engine.revoiceRequested.store (true); break;
            case 14: engine.setArpeggiatorProvider (providerFor (1 + small (rng))); break;
            default:
                processor.setLoopEnabled (percent (rng) < 80);
                processor.setLoopEndQ (4.0 + small (rng) * 4.0);
                break;
        }

        if (round % 8 == 0)
            std::this_thread::yield();
    }

    audioThread.stopAndJoin();

    EXPECT_GT (audioThread.blocks, 100);
    EXPECT_GT (audioThread.noteOns, 0);
    EXPECT_GT (audioThread.controllers, 0);
    EXPECT_GT (changes.load(), 0);
    expectBookkeepingConsistent (engine);

    processor.stopPlayback();
    EXPECT_EQ (engine.getNumActiveNotes(), 0);
    expectBookkeepingConsistent (engine);
}

//==============================================================================
namespace
{
/** Orchestrator mode on four tracks, one note on track 0 at quarters 0 and 2,
    and a held C major chord that has already played the first note. */
struct HeldChordFixture : ProcessorFixture
{
    HeldChordFixture()
    {
        orchestrator().resetTracks (4);
        orchestrator().setMode (Orchestrator::orchestrator);
        engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true }, { 0, 1, 60, 100, 2.0, 3.0, true } }, {});
        processor->setLoopEndQ (64.0);

        firstNote = noteOnsOf (render (512, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                                      { 0, juce::MidiMessage::noteOn (1, 64, 0.8f) },
                                                      { 0, juce::MidiMessage::noteOn (1, 67, 0.8f) } })));
    }

    static std::vector<int> noteOnsOf (const std::vector<Event>& events)
    {
        std::vector<int> pitches;
        for (const auto& e : events)
            if ((e.status() & 0xF0) == 0x90 && e.data2() > 0)
                pitches.push_back (e.data1());
        return pitches;
    }

    /** Renders until the note at quarter 2 has started; its pitches. */
    std::vector<int> renderSecondNote()
    {
        std::vector<int> pitches;
        for (int i = 0; i < 400 && pitches.empty(); ++i)
            pitches = noteOnsOf (render (512));
        return pitches;
    }

    std::vector<int> firstNote;
};
} // namespace

TEST (SnapshotHandover, SettingsChangedWhileAChordIsHeldReachTheNextNote)
{
    // The change is published while the chord stays held; the blocks in
    // between read the settings only for the controller fan-out. The next note
    // must still be voiced with the new settings.
    {
        HeldChordFixture f;
        ASSERT_EQ (f.firstNote, std::vector<int> { 67 }); // the soprano's G
        f.orchestrator().setOctaveOffset (0, 1);
        EXPECT_EQ (f.renderSecondNote(), std::vector<int> { 79 });
    }
    {
        HeldChordFixture f;
        ASSERT_EQ (f.firstNote, std::vector<int> { 67 });
        f.orchestrator().setScale (9, ScaleMode::harmonicMinor); // no G in A harmonic minor: G#
        EXPECT_EQ (f.renderSecondNote(), std::vector<int> { 68 });
    }
    {
        // With controller input on the way, as when a pedal moves.
        HeldChordFixture f;
        ASSERT_EQ (f.firstNote, std::vector<int> { 67 });
        f.orchestrator().setRegister (0, VoiceRegister::basso);
        f.render (512, midiIn ({ { 3, juce::MidiMessage::controllerEvent (1, 64, 127) } }));
        const auto second = f.renderSecondNote();
        ASSERT_EQ (second.size(), 1u);
        EXPECT_EQ (second[0] % 12, 0); // the bass takes the chord's C
    }
}

//==============================================================================
TEST (EngineHandover, BlockThatFindsTheEngineBusyLeavesThePortsAlone)
{
    // While the message thread holds the engine it may be replacing or
    // closing the port bank, so a block that could not take the engine must
    // not send to the ports. The controller fan-out still reaches the host.
    ProcessorFixture f;
    f.orchestrator().resetTracks (4);
    f.orchestrator().setMode (Orchestrator::orchestrator);
    f.render (64, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) } }));

    const auto pedal = midiIn ({ { 5, juce::MidiMessage::controllerEvent (1, 64, 127) },
                                 { 9, juce::MidiMessage::pitchWheel (1, 10000) } });
    auto sentToPorts = [&f] {
        int n = 0;
        for (int d = 0; d < 16; ++d)
            n += (int) f.devices->messagesFor (d).size();
        return n;
    };
    auto fannedOut = [] (const std::vector<Event>& events) {
        int n = 0;
        for (const auto& e : events)
            n += (e.status() & 0xF0) == 0xB0 || (e.status() & 0xF0) == 0xE0;
        return n;
    };

    f.devices->clearMessages();
    {
        const PlaybackEngine::MessageScope busy (f.engine());
        EXPECT_EQ (fannedOut (f.render (64, pedal)), 8);
    }
    EXPECT_EQ (sentToPorts(), 0);

    EXPECT_EQ (fannedOut (f.render (64, pedal)), 8);
    EXPECT_EQ (sentToPorts(), 8);
}

//==============================================================================
TEST (TransportHandover, SeekMadeWhileABlockRunsIsNotOverwritten)
{
    // The editor may seek while a block is being rendered. The block must not
    // then store its own advanced position over the seek. The arpeggiator
    // provider runs in the middle of renderBlock, so it stands in for the
    // message thread here.
    ProcessorFixture f;
    f.orchestrator().resetTracks (2);
    f.orchestrator().setMode (Orchestrator::orchestrator);
    f.engine().setSchedule ({ { 0, 1, 60, 100, 1.0, 2.0, true } }, {});

    Arpeggiator arp;
    arp.setMode (ArpeggiatorMode::up);
    bool seeked = false;
    f.engine().setArpeggiatorProvider ([&] (int) -> Arpeggiator* {
        if (! seeked)
        {
            seeked = true;
            f.processor->setPositionQ (8.0);
        }
        return &arp;
    });

    f.processor->setLoopEndQ (64.0);
    f.render (512, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, 0.8f) } }));

    for (int i = 0; i < 200 && ! seeked; ++i)
        f.render (512);

    ASSERT_TRUE (seeked);
    EXPECT_EQ (f.processor->getPositionQ(), 8.0);

    // The next block carries on from the seek.
    f.render (512);
    EXPECT_NEAR (f.processor->getPositionQ(), 8.0 + 512.0 / 22050.0, 1e-9);
}
