/*
 * Drives the processor one audio block at a time through ProcessorFixture and checks what each
 * block does. It covers fixed plugin properties and bus layouts, transport defaults, silenced
 * audio, position advance, loop wrapping, key handling in sequencer and orchestrator modes,
 * controller pass-through or fan-out, host tempo and sample-exact scheduling. render returns the
 * block's MIDI output as events with block-relative positions, while devices records what each
 * inspected output port (0 to 15) was sent, so many tests check both. OrchestratedFixture sets the
 * track count and orchestrator mode before any block is rendered.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace morvane;
using namespace morvane::test;

namespace
{
// Packs status and data bytes the way the output ports receive them, so expected port messages can
// be compared with devices->messagesFor.
juce::uint32 packed (int status, int d1, int d2) { return MidiOutputPort::packShortMessage (status, d1, d2); }

// Tracks are reset before the mode switch, so every orchestrated test starts with exactly
// numTracks tracks and orchestrator mode active from the first rendered block.
struct OrchestratedFixture : ProcessorFixture
{
    explicit OrchestratedFixture (int numTracks = 4)
    {
        orchestrator().resetTracks (numTracks);
        orchestrator().setMode (Orchestrator::orchestrator);
    }
};
} // namespace

TEST (ProcessorProperties, FixedValuesAndLayouts)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    EXPECT_EQ (p.getName(), "Morvane");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Named so the LV2 preset it becomes carries a label.
    EXPECT_EQ (p.getProgramName (0), juce::String ("Default"));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);

    juce::AudioProcessor::BusesLayout layout;
    // Mono and stereo outputs must be accepted, while 5.1 and a disabled bus must be refused; the
    // set's description labels any failure.
    for (auto [set, ok] : { std::pair { juce::AudioChannelSet::mono(), true },
                            std::pair { juce::AudioChannelSet::stereo(), true },
                            std::pair { juce::AudioChannelSet::create5point1(), false },
                            std::pair { juce::AudioChannelSet::disabled(), false } })
    {
        layout.outputBuses = { set };
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), ok) << set.getDescription();
    }
}

TEST (ProcessorTransport, InitialValuesAndSeek)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    EXPECT_FALSE (p.isPlaying());
    EXPECT_EQ (p.getPositionQ(), 0.0);
    EXPECT_EQ (p.getTempoBpm(), 120.0);
    EXPECT_FALSE (p.isLoopEnabled());
    EXPECT_EQ (p.getLoopStartQ(), 0.0);
    EXPECT_EQ (p.getLoopEndQ(), 16.0);
    // A negative position is clamped to 0 rather than stored.
    p.setPositionQ (-3.5);
    EXPECT_EQ (p.getPositionQ(), 0.0);
    p.setPositionQ (7.25);
    EXPECT_EQ (p.getPositionQ(), 7.25);
}

TEST (ProcessorBlock, AudioIsSilenced)
{
    ProcessorFixture f;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (f.audio.getWritePointer (c), 0.5f, f.audio.getNumSamples());
    f.render (256);
    EXPECT_EQ (f.audio.getMagnitude (0, 256), 0.0f);
}

TEST (ProcessorBlock, PositionAdvanceFollowsSampleRateAndTempo)
{
    {
        ProcessorFixture f (loopMidiNames(), 44100.0, 512);
        f.processor->startPlayback();
        f.render (512);
        // At 120 BPM and 44100 Hz a quarter lasts 44100 × 60 / 120 = 22050 samples, so one
        // 512-sample block advances 512 / 22050 quarters.
        EXPECT_DOUBLE_EQ (f.processor->getPositionQ(), 512.0 / 22050.0);
    }
    {
        // At 48 kHz and 120 BPM a quarter note lasts 24000 samples.
        ProcessorFixture f (loopMidiNames(), 48000.0, 4000);
        f.processor->startPlayback();
        // Six blocks of 4000 samples give 24000 samples, exactly one quarter; the tolerance
        // absorbs rounding from adding six block advances.
        for (int i = 0; i < 6; ++i)
            f.render (4000);
        EXPECT_NEAR (f.processor->getPositionQ(), 1.0, 1e-12);
    }
    {
        // Stopped: the position does not move.
        ProcessorFixture f;
        f.render (512);
        EXPECT_EQ (f.processor->getPositionQ(), 0.0);
    }
}

TEST (ProcessorBlock, LoopEndsExactlyAtLoopEndThenWraps)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    // One note, pitch 60 at velocity 100, from quarter 0 to quarter 1, so its note-on marks where
    // the loop restarts.
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true } }, {});
    p.setLoopEnabled (true);
    p.setLoopStartQ (0.0);
    p.setLoopEndQ (16.0);
    p.setPositionQ (15.99);
    p.startPlayback();

    // The block crossing the loop end plays on from the loop start at the
    // loop end's sample, 0.01 x 22050 = 220.5.
    const auto out = f.render (512);
    ASSERT_FALSE (out.empty());
    // 15.99 + 220.5 / 22050 = 16.0, and the event lands on whole sample 220, with the note at
    // quarter 0 sounding there.
    EXPECT_EQ (out.front(), ev (220, { 0x90, 60, 100 }));
    // After the wrap the block's remaining 512 − 220.5 samples advance from the loop start of 0.
    EXPECT_NEAR (p.getPositionQ(), (512.0 - 220.5) / 22050.0, 1e-9);
}

TEST (ProcessorBlock, OrchestratorKeyPressAndReleaseInOneBlock)
{
    OrchestratedFixture f;
    auto& p = *f.processor;
    // The loop start is where playback returns to when the key is released, which is checked below
    // as position 4.0.
    p.setLoopStartQ (4.0);
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 8.0, true } }, {});

    const auto out = f.render (512, midiIn ({ { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                              { 20, juce::MidiMessage::noteOff (1, 60) } }));

    // Pressing and releasing within one block leaves playback stopped and parked at the loop
    // start, without turning the loop off.
    EXPECT_FALSE (p.isPlaying());
    EXPECT_TRUE (p.isLoopEnabled());
    EXPECT_EQ (p.getPositionQ(), 4.0);

    // Only the stop's all-notes-off, one per channel, at the release's sample.
    ASSERT_EQ (out.size(), 16u);
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (out[(size_t) ch - 1], ev (20, { 0xB0 + ch - 1, 123, 0 }));

    for (int port = 0; port < 16; ++port)
        EXPECT_EQ (f.devices->messagesFor (port), std::vector<juce::uint32> { packed (0xB0 + port, 123, 0) });
}

TEST (ProcessorBlock, KeyStartsPlaybackFromLoopStartAndPlaysOrchestratedNotes)
{
    OrchestratedFixture f (1);
    auto& p = *f.processor;
    // The only scheduled note starts at the loop start, so it sounds on the key press's own sample
    // 0.
    p.setLoopStartQ (2.0);
    p.setLoopEndQ (6.0);
    f.engine().setSchedule ({ { 0, 1, 72, 100, 2.0, 3.0, true } }, {});

    const auto out = f.render (512, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127) } }));
    EXPECT_TRUE (p.isPlaying());
    ASSERT_EQ (out.size(), 1u);
    // The held key's pitch and velocity replace the written ones.
    EXPECT_EQ (out[0], ev (0, { 0x90, 64, 127 }));
    // Port 0 carries the note for track 1 with the key's pitch and velocity, matching the block
    // output.
    EXPECT_EQ (f.devices->messagesFor (0), std::vector<juce::uint32> { packed (0x90, 64, 127) });
}

TEST (ProcessorBlock, NoteInputUpdatesHeldNotes)
{
    ProcessorFixture f;
    auto& o = f.orchestrator();

    // Velocity 127 on channel 3 is stored as 127 / 127 = 1.0.
    f.render (64, midiIn ({ { 0, juce::MidiMessage::noteOn (3, 60, (juce::uint8) 127) } }));
    EXPECT_EQ (o.getHeldNotes(), std::vector<int> { 60 });
    EXPECT_FLOAT_EQ (o.getLastVelocity(), 1.0f);

    // A second note-on of a held key changes only the velocity.
    f.render (64, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64) } }));
    EXPECT_EQ (o.getHeldNotes(), std::vector<int> { 60 });
    // The key is held once even though its two note-ons arrived on channels 3 and 1; the stored
    // velocity becomes 64 / 127.
    EXPECT_FLOAT_EQ (o.getLastVelocity(), 64.0f / 127.0f);

    // Velocity 0 is a note-off.
    juce::MidiBuffer in;
    // Built from raw bytes so the message keeps note-on status 0x90 with velocity 0 instead of a
    // note-off status.
    const juce::uint8 zeroVelocity[] = { 0x90, 60, 0 };
    in.addEvent (zeroVelocity, 3, 0);
    const auto out = f.render (64, in);
    EXPECT_TRUE (o.getHeldNotes().empty());
    EXPECT_TRUE (out.empty()); // sequencer mode: note messages are consumed
    // The key presses in this mode did not start playback.
    EXPECT_FALSE (f.processor->isPlaying());
}

TEST (ProcessorBlock, ProgramChangeOnlySetsActivity)
{
    ProcessorFixture f;
    EXPECT_FALSE (f.processor->isMidiInputActive());
    // A program change produces no output, yet it counts as MIDI input for the activity lamp.
    const auto out = f.render (64, midiIn ({ { 5, juce::MidiMessage::programChange (1, 7) } }));
    EXPECT_TRUE (out.empty());
    EXPECT_TRUE (f.processor->isMidiInputActive());

    // An empty block within 100 ms keeps the lamp lit.
    f.render (64);
    EXPECT_TRUE (f.processor->isMidiInputActive());
    // Sleeping 150 ms outlasts the 100 ms window, so the next block turns the lamp off.
    juce::Thread::sleep (150);
    f.render (64);
    EXPECT_FALSE (f.processor->isMidiInputActive());
}

TEST (ProcessorBlock, SequencerPassesControllerTypesThroughUnchanged)
{
    ProcessorFixture f;
    const auto out = f.render (128, midiIn ({ { 3, juce::MidiMessage::controllerEvent (5, 1, 90) },
                                              { 4, juce::MidiMessage::pitchWheel (2, 1000) },
                                              { 5, juce::MidiMessage::aftertouchChange (3, 60, 10) },
                                              { 6, juce::MidiMessage::channelPressureChange (4, 20) },
                                              { 7, juce::MidiMessage::programChange (1, 3) } }));

    // Each message keeps its sample and channel; the pitch wheel value 1000 splits into LSB 1000 &
    // 0x7F = 104 and MSB 1000 >> 7 = 7. The program change at sample 7 is dropped.
    const std::vector<Event> expected { ev (3, { 0xB4, 1, 90 }), ev (4, { 0xE1, 1000 & 0x7F, 1000 >> 7 }),
                                        ev (5, { 0xA2, 60, 10 }), ev (6, { 0xD3, 20 }) };
    EXPECT_EQ (out, expected);

    // In sequencer mode none of these controller messages are sent to the ports.
    for (int port = 0; port < 16; ++port)
        EXPECT_TRUE (f.devices->messagesFor (port).empty());
}

TEST (ProcessorBlock, OrchestratorFansControllersOutOverTracks)
{
    struct Case
    {
        int numTracks;
        bool holdKey;
    };

    // Four tracks, twenty tracks (more tracks than channels), and four tracks with no key held.
    for (auto c : { Case { 4, true }, Case { 20, true }, Case { 4, false } })
    {
        SCOPED_TRACE (c.numTracks);
        OrchestratedFixture f (c.numTracks);
        // Hold a key while playback is parked past every note.
        if (c.holdKey)
            f.render (16, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }));
        // Clears the key press's own port messages so only the controller's copies are counted.
        f.devices->clearMessages();

        const auto out = f.render (128, midiIn ({ { 9, juce::MidiMessage::controllerEvent (5, 1, 90) } }));

        if (! c.holdKey)
        {
            // With no key held, an incoming controller produces no copies at all.
            EXPECT_TRUE (out.empty());
            continue;
        }

        ASSERT_EQ ((int) out.size(), c.numTracks);
        for (int i = 0; i < c.numTracks; ++i)
        {
            // Track i gets channel min(i, 15) + 1, so with 20 tracks tracks 16 to 20 all share
            // channel 16.
            const auto ch = juce::jmin (i, 15) + 1;
            EXPECT_EQ (out[(size_t) i], ev (9, { 0xB0 + ch - 1, 1, 90 }));
        }

        for (int port = 0; port < 16; ++port)
        {
            // With 20 tracks, ports 0–14 get one send each and port 15 gets 20 − 15 = 5; with 4
            // tracks, ports 0–3 get one each and port 15 gets max(0, 4 − 15) = 0.
            const auto expectedSends = port < juce::jmin (c.numTracks, 15) ? 1 : (port == 15 ? juce::jmax (0, c.numTracks - 15) : 0);
            EXPECT_EQ ((int) f.devices->messagesFor (port).size(), expectedSends) << "port " << port;
        }
    }
}

TEST (ProcessorBlock, OrchestratorPitchBendAndPressureCopies)
{
    OrchestratedFixture f (3);
    f.render (16, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }));
    f.devices->clearMessages();

    juce::MidiBuffer in;
    // Raw bend bytes on channel 4, LSB 0x00 and MSB 0x40, so the expected copies can repeat the
    // exact data bytes.
    const juce::uint8 bend[] = { 0xE3, 0x00, 0x40 };
    in.addEvent (bend, 3, 2);
    in.addEvent (juce::MidiMessage::aftertouchChange (9, 61, 33), 3);
    in.addEvent (juce::MidiMessage::channelPressureChange (9, 44), 4);
    const auto out = f.render (64, in);

    std::vector<Event> expected;
    // The copies are grouped by input message: all tracks' bends first, then aftertouch, then
    // pressure, each on the track's own channel instead of the input's channel.
    for (int ch = 1; ch <= 3; ++ch)
        expected.push_back (ev (2, { 0xE0 + ch - 1, 0x00, 0x40 }));
    for (int ch = 1; ch <= 3; ++ch)
        expected.push_back (ev (3, { 0xA0 + ch - 1, 61, 33 }));
    for (int ch = 1; ch <= 3; ++ch)
        expected.push_back (ev (4, { 0xD0 + ch - 1, 44 }));
    EXPECT_EQ (out, expected);

    // Only the pitch bend reaches the ports.
    for (int port = 0; port < 3; ++port)
        EXPECT_EQ (f.devices->messagesFor (port), std::vector<juce::uint32> { packed (0xE0 + port, 0, 0x40) });
}

TEST (ProcessorBlock, HostTempoIsTaken)
{
    struct Head : juce::AudioPlayHead
    {
        // A tempo is reported only while bpm is positive, so setting it negative models a host
        // position without a tempo.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm > 0)
                info.setBpm (bpm);
            return info;
        }
        double bpm = 90.0;
    } head;

    ProcessorFixture f;
    f.processor->setPlayHead (&head);
    f.render (32);
    EXPECT_EQ (f.processor->getTempoBpm(), 90.0);
    // A position without a tempo: the document's tempo plays again.
    head.bpm = -1.0;
    f.render (32);
    EXPECT_EQ (f.processor->getTempoBpm(), 120.0);
    f.processor->setPlayHead (nullptr);
}

// Every note of a schedule must start and end exactly once, at the sample its
// time falls on, whatever the sample rate and however the blocks are cut.
TEST (ProcessorBlock, ScheduleTimingIsIndependentOfBlockSizes)
{
    // Forty notes 0.37 quarters apart, cycling over tracks 1–4, with pitch 40 + i so each note-on
    // or note-off names its note. Lengths are 0.25, 0.75 or 1.25, so the last note ends by 14.43 +
    // 1.25 = 15.68, inside the 16 quarters rendered.
    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    for (int i = 0; i < 40; ++i)
    {
        const auto start = i * 0.37;
        notes.push_back ({ i % 4, i % 4 + 1, 40 + i, 90, start, start + 0.25 + (i % 3) * 0.5, true });
        // Each controller alternates between numbers 1 and 11 and takes value i, so the value
        // names its entry; it is timed 0.1 quarter after its note starts.
        controllers.push_back ({ i % 4, i % 4 + 1, i % 2 == 0 ? 1 : 11, i, start + 0.1 });
    }
    const double endQ = 16.0;

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        for (int mode = 0; mode < 5; ++mode)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block mode " + juce::String (mode));
            // The fixture's block size of 4096 matches the largest block used below.
            ProcessorFixture f (loopMidiNames(), rate, 4096);
            f.engine().setSchedule (notes, controllers);
            f.processor->startPlayback();

            // A fixed seed makes the random block cuts of mode 4 the same on every run.
            std::mt19937 random (1234);
            const double spq = rate * 60.0 / 120.0;
            const auto totalSamples = (juce::int64) (endQ * spq);
            juce::int64 done = 0;
            std::vector<std::pair<juce::int64, Event>> events;

            while (done < totalSamples)
            {
                // Modes 0 to 3 use fixed block sizes, and mode 4 uses random sizes from 1 to 3000.
                int n = mode == 0 ? 1 : mode == 1 ? 37 : mode == 2 ? 512 : mode == 3 ? 4096 : (int) (random() % 3000) + 1;
                // At 96 kHz spq is 48000, so mode 0 renders 3 × 48000 = 144000 one-sample blocks
                // before switching.
                if (mode == 0 && done > 3 * (juce::int64) spq)
                    n = 997; // one-sample blocks for the first three quarters only
                // The last block is cut short so exactly totalSamples are rendered.
                n = (int) juce::jmin ((juce::int64) n, totalSamples - done);

                for (auto& e : f.render (n))
                    events.push_back ({ done + e.position, e });
                done += n;
            }

            int ons = 0, offs = 0, ccs = 0;
            for (const auto& [at, e] : events)
            {
                const auto type = e.status() & 0xF0;
                if (type == 0x90)
                {
                    const auto& note = notes[(size_t) (e.data1() - 40)];
                    // Each event must fall within 1.5 samples of its scheduled time converted to
                    // samples.
                    EXPECT_NEAR ((double) at, note.startQ * spq, 1.5);
                    EXPECT_EQ (e.status() & 0x0F, note.trackNumber - 1);
                    ++ons;
                }
                else if (type == 0x80)
                {
                    const auto& note = notes[(size_t) (e.data1() - 40)];
                    // Note-offs are expected 0.03125 quarter before endQ; at 44100 Hz that is
                    // 0.03125 × 22050 ≈ 689 samples early.
                    EXPECT_NEAR ((double) at, (note.endQ - 0.03125) * spq, 1.5);
                    ++offs;
                }
                else if (type == 0xB0)
                {
                    const auto& cc = controllers[(size_t) e.data2()];
                    EXPECT_NEAR ((double) at, cc.timeQ * spq, 1.5);
                    EXPECT_EQ (e.data1(), cc.controller);
                    ++ccs;
                }
            }
            // Exactly 40 of each type means nothing was dropped or repeated across block
            // boundaries.
            EXPECT_EQ (ons, 40);
            EXPECT_EQ (offs, 40);
            EXPECT_EQ (ccs, 40);
        }
    }
}
