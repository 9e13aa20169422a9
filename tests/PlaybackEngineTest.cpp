/*
 * Checks the playback engine by rendering blocks either through a fixture that calls renderBlock
 * directly while holding a MessageScope, or through the processor's render for the scope tests.
 * Each test sets a schedule of clip notes and controllers and renders blocks from a quarter-note
 * position. It then compares the host buffer's events (offset and bytes) with the packed short
 * messages each output device recorded. The fixture keeps positionQ as shared state: next renders
 * one 120 BPM block and advances it, playUntil repeats next, and tests set it directly to start
 * elsewhere or replay a schedule. Cases cover start and release timing, restrikes, orchestrator
 * and arpeggiator pitch choice, revoicing, stopping, port routing and schedule sorting.
 */
#include "TestHelpers.h"

#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

#include <functional>

using namespace morvane;
using namespace morvane::test;

namespace
{
// Builds the word a device records for one short message, so expected port traffic can be compared
// with what f.devices recorded.
juce::uint32 packed (int status, int d1, int d2) { return MidiOutputPort::packShortMessage (status, d1, d2); }

using Sends = std::vector<juce::uint32>;

// 44100 Hz at 120 BPM.
constexpr double samplesPerQuarter = 22050.0;

/** Drives the engine directly, block by block, the way the processor does,
    holding the engine like the message thread would. */
struct EngineFixture : ProcessorFixture
{
    using ProcessorFixture::ProcessorFixture;

    // Renders one block of n samples starting at quarter startQ and returns the buffer's events;
    // positionQ is left untouched, so a test can render any window, even out of order, without
    // moving the running position.
    std::vector<Event> block (int n, double startQ, double bpm = 120.0)
    {
        juce::MidiBuffer midi;
        reserveLikeAHost (midi);
        // The scope lives until the function returns, so the render runs with the engine held by
        // the test thread in the message thread's place.
        const PlaybackEngine::MessageScope scope (engine());
        engine().renderBlock (midi, n, startQ, bpm);
        return eventsOf (midi);
    }

    /** Renders the next block of n samples at 120 BPM and moves on. */
    std::vector<Event> next (int n = 512)
    {
        // The block starts at the current position; advancing by n / samplesPerQuarter afterwards
        // keeps consecutive blocks contiguous, e.g. 512 samples move the position by about 0.02322
        // quarter.
        auto out = block (n, positionQ);
        positionQ += n / samplesPerQuarter;
        return out;
    }

    /** Renders blocks of n samples until the position reaches endQ. */
    std::vector<Event> playUntil (double endQ, int n = 512)
    {
        std::vector<Event> all;
        // Renders whole blocks only, so the position can pass endQ by up to one block; tests that
        // check offsets in the last block rely on positionQ then being the end of that block.
        while (positionQ < endQ)
            for (auto& e : next (n))
                all.push_back (e);
        return all;
    }

    // Stops through the engine under the message scope and returns what stopAllNotes wrote into a
    // fresh buffer; no block is rendered and positionQ does not move.
    std::vector<Event> stop()
    {
        juce::MidiBuffer midi;
        reserveLikeAHost (midi);
        const PlaybackEngine::MessageScope scope (engine());
        engine().stopAllNotes (midi);
        return eventsOf (midi);
    }

    void orchestrate (int numTracks)
    {
        // Tracks whose index reaches numTracks get no note, as NotesNeedAKeyAndAPlayableClipNote
        // checks.
        orchestrator().resetTracks (numTracks);
        orchestrator().setMode (Orchestrator::orchestrator);
    }

    // Quarter position of the next block; next and playUntil read and advance it.
    double positionQ = 0.0;
};

// Keeps events whose status high nibble equals type on any channel, so 0x90 and 0x80 catch
// note-ons and note-offs of all 16 channels.
std::vector<Event> ofType (const std::vector<Event>& events, int type)
{
    std::vector<Event> out;
    for (const auto& e : events)
        if ((e.status() & 0xF0) == type)
            out.push_back (e);
    return out;
}
} // namespace

//==============================================================================
TEST (PlaybackEngineTiming, NoteStartsOnlyInTheBlockHoldingItsStart)
{
    // One block window and tempo against a note start; offsets are the whole-sample part of
    // (noteStartQ - blockStartQ) times the samples per quarter at bpm.
    struct Case
    {
        const char* what;
        double blockStartQ;
        int n;
        double bpm;
        double noteStartQ;
        int expectedOffset; // -1: not started in this block
    };

    // Worked values: (1.0 - 0.99) * 22050 = 220.5 gives 220; the block from 0.99 ends at 0.99 +
    // 512 / 22050 ≈ 1.0132, so 1.03 is later; 11025 samples from 0.5 end exactly at 1.0, which the
    // half-open window excludes; a start before blockStartQ is never played late; at 60 BPM a
    // quarter is 44100 samples, so 0.01 quarter is 441.
    const Case cases[] = {
        { "inside", 0.99, 512, 120.0, 1.0, 220 },
        { "beyond the block end (~1.0132)", 0.99, 512, 120.0, 1.03, -1 },
        { "at the block start", 1.0, 512, 120.0, 1.0, 0 },
        { "exactly at the block end", 0.5, 11025, 120.0, 1.0, -1 },
        { "before the block (playback began later)", 1.01, 512, 120.0, 1.0, -1 },
        { "slower tempo stretches offsets", 0.99, 512, 60.0, 1.0, 441 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineFixture f;
        // Four quarters long, so only the start can fall into the tested block.
        f.engine().setSchedule ({ { 0, 1, 60, 100, c.noteStartQ, c.noteStartQ + 4.0, true } }, {});
        const auto out = f.block (c.n, c.blockStartQ, c.bpm);

        // -1 means the block must be empty, not just lack the note-on.
        if (c.expectedOffset < 0)
            EXPECT_TRUE (out.empty());
        else
            EXPECT_EQ (out, std::vector<Event> { ev (c.expectedOffset, { 0x90, 60, 100 }) });
    }

    // The note at 1.03 comes in the block after 0.99.
    EngineFixture f;
    // Replays the beyond-the-end case with the running position: the first block from 0.99 is
    // empty, the second starts at about 1.0132 and holds 1.03 at about (1.03 - 1.0132) * 22050 ≈
    // 370 samples.
    f.engine().setSchedule ({ { 0, 1, 62, 100, 1.03, 2.0, true } }, {});
    f.positionQ = 0.99;
    EXPECT_TRUE (f.next().empty());
    const auto out = f.next();
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].bytes, ev (0, { 0x90, 62, 100 }).bytes);
    // One sample of tolerance because the expected offset is a fractional sample position.
    EXPECT_NEAR (out[0].position, (1.03 - (0.99 + 512 / samplesPerQuarter)) * samplesPerQuarter, 1.0);
}

TEST (PlaybackEngineTiming, NoteIsReleasedAThirtySecondBeforeItsEnd)
{
    {
        // Release at 1.96875 = sample 43410.9375: blocks of 512 from 0 put it
        // into block 84 (samples 43008 ... 43519), at offset 402.
        EngineFixture f;
        // Ends at 2.0, so the note-off is due 0.03125 quarter earlier.
        f.engine().setSchedule ({ { 0, 1, 60, 100, 1.0, 2.0, true } }, {});
        // Plays blocks 0 to 83, which hold the start at 1.0 but not the release, so the note must
        // still sound.
        f.playUntil (84 * 512 / samplesPerQuarter);
        EXPECT_EQ (f.engine().getNumActiveNotes(), 1);
        EXPECT_EQ (f.next(), std::vector<Event> { ev (402, { 0x80, 60, 0 }) });
        EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
        EXPECT_EQ (f.devices->messagesFor (0), (Sends { packed (0x90, 60, 100), packed (0x80, 60, 0) }));
    }
    {
        // At 32768 samples per quarter the release (sample 64512) is exactly a
        // block boundary: it belongs to the block that starts there, like any
        // other event, at its first sample.
        EngineFixture f (loopMidiNames(), 65536.0);
        // Starts the note in a block at 1.0, then renders the two blocks ending at the release
        // sample 1.96875 * 32768 = 64512 and the one starting there; only that last one carries
        // the note-off.
        f.engine().setSchedule ({ { 0, 1, 60, 100, 1.0, 2.0, true } }, {});
        f.block (512, 1.0);
        EXPECT_TRUE (f.block (512, 63488.0 / 32768.0).empty());
        EXPECT_TRUE (f.block (512, 64000.0 / 32768.0).empty());
        EXPECT_EQ (f.block (512, 64512.0 / 32768.0), std::vector<Event> { ev (0, { 0x80, 60, 0 }) });
    }
    {
        // A note shorter than a block starts and ends in it.
        EngineFixture f;
        // Release 0.04 - 0.03125 = 0.00875 quarter = sample 192.9, so both events land in the
        // first 512-sample block.
        f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 0.04, true } }, {});
        EXPECT_EQ (f.next(), (std::vector<Event> { ev (0, { 0x90, 60, 100 }), ev (192, { 0x80, 60, 0 }) }));
    }
}

// One note sounds per channel and pitch: a note that starts on a pitch still
// sounding ends the older one first, so each note-on has its own note-off.
TEST (PlaybackEngineCounting, OverlappingSamePitchRestrikes)
{
    // Channel 1 gets two overlapping notes on 60; channel 2's note on 60 must not be touched by
    // them.
    EngineFixture f;
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true },
                              { 0, 1, 60, 90, 0.5, 2.0, true },
                              { 1, 2, 60, 80, 0.0, 1.0, true } }, // same pitch, other channel
                            {});

    // Plays 44 blocks, up to sample 22528: past channel 1's first release but before the second
    // note's end at 2.0. The first note's own release at 0.96875 sends nothing more, since the
    // restrike already ended it.
    const auto first = f.playUntil (1.0);
    EXPECT_EQ (ofType (first, 0x90).size(), 3u);
    // The second 60 on channel 1 (0.5 = sample 11025, block 21 from 10752)
    // ends the first; channel 2's note ends at its release, 0.96875 = sample
    // 21360.9, in block 41 (from sample 20992).
    EXPECT_EQ (ofType (first, 0x80), (std::vector<Event> { ev (273, { 0x80, 60, 0 }), ev (368, { 0x81, 60, 0 }) }));
    // Only the second 60 on channel 1 still sounds here, so its count is 1 and channel 2's counter
    // is back to zero.
    EXPECT_EQ (f.engine().getCounter (1).count[60], 1);
    EXPECT_EQ (f.engine().getCounter (1).distinct, 1);
    EXPECT_EQ (f.engine().getCounter (2).count[60], 0);
    EXPECT_EQ (f.engine().getCounter (2).distinct, 0);

    // The second note's release at 1.96875 lies in the blocks played up to 2.0.
    const auto second = f.playUntil (2.0);
    EXPECT_EQ (ofType (second, 0x80).size(), 1u);
    EXPECT_EQ (ofType (second, 0x80).front().bytes, ev (0, { 0x80, 60, 0 }).bytes);
    EXPECT_EQ (f.engine().getCounter (1).count[60], 0);
    EXPECT_EQ (f.engine().getCounter (1).distinct, 0);
    // Channel 1's port shows each note-on followed by its own note-off, the restrike's off before
    // the new on.
    EXPECT_EQ (f.devices->messagesFor (0),
               (Sends { packed (0x90, 60, 100), packed (0x80, 60, 0), packed (0x90, 60, 90), packed (0x80, 60, 0) }));
}

//==============================================================================
TEST (PlaybackEngineOrchestrated, VelocityComesFromTheLastKey)
{
    struct Case
    {
        float lastVelocity;
        int expected;
    };

    // Velocity is the whole part of lastVelocity * 127 with 1 as the least: 0.5 gives 63.5 and so
    // 63, 0 gives 1 rather than a silent note-on, 100/127 gives back 100.
    for (auto c : { Case { 0.0f, 1 }, Case { 1.0f, 127 }, Case { 0.5f, 63 }, Case { 100.0f / 127.0f, 100 } })
    {
        SCOPED_TRACE (c.lastVelocity);
        EngineFixture f;
        f.orchestrate (1);
        // One track in orchestrator mode takes the held key 62 as its pitch.
        f.orchestrator().noteOn (62, c.lastVelocity);
        // The written pitch and velocity are replaced.
        f.engine().setSchedule ({ { 0, 1, 72, 10, 0.0, 1.0, true } }, {});
        EXPECT_EQ (f.next(), std::vector<Event> { ev (0, { 0x90, 62, c.expected }) });
        // The active note keeps both the sounding pitch and the written one.
        ASSERT_EQ (f.engine().getNumActiveNotes(), 1);
        const auto& a = f.engine().getActiveNotes().front();
        EXPECT_EQ (a.pitch, 62);
        EXPECT_EQ (a.writtenPitch, 72);
        EXPECT_EQ (a.velocity, c.expected);
    }
}

TEST (PlaybackEngineOrchestrated, NotesNeedAKeyAndAPlayableClipNote)
{
    EngineFixture f;
    f.orchestrate (2);
    // The controller at 0.005 quarter lands at 0.005 * 22050 = 110.25, offset 110, on channel 2
    // and so on port 1.
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true } }, { { 1, 2, 11, 70, 0.005 } });

    // No key held: nothing starts, the controller still goes out unchanged.
    EXPECT_EQ (f.block (512, 0.0), std::vector<Event> { ev (110, { 0xB1, 11, 70 }) });
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
    EXPECT_EQ (f.devices->messagesFor (1), Sends { packed (0xB1, 11, 70) });
    EXPECT_TRUE (f.devices->messagesFor (0).empty());

    // With a key held, a muted or silent clip note still starts nothing.
    f.orchestrator().noteOn (64, 1.0f);
    // Velocity 0 and a false play flag each keep a note from starting even with a key held.
    f.engine().setSchedule ({ { 0, 1, 60, 0, 0.0, 1.0, true }, { 0, 1, 60, 100, 0.0, 1.0, false } }, {});
    EXPECT_TRUE (f.block (512, 0.0).empty());

    // A track without an assigned note (index beyond the tracks) is skipped.
    f.engine().setSchedule ({ { 5, 6, 60, 100, 0.0, 1.0, true } }, {});
    // Track index 5 is past the two orchestrated tracks, so the note is dropped although its
    // channel 6 is valid.
    EXPECT_TRUE (f.block (512, 0.0).empty());
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
}

TEST (PlaybackEngineSequencer, WrittenNotesWithFlagAndVelocity)
{
    struct Case
    {
        int velocity;
        bool play;
        int sent; // -1: not started
    };

    // Without orchestrator mode the written pitch 65 plays on channel 3: velocity 0 or below and a
    // false flag start nothing, 1 to 127 pass unchanged and 200 is clamped to 127.
    for (auto c : { Case { 0, true, -1 }, Case { -5, true, -1 }, Case { 100, false, -1 }, Case { 1, true, 1 },
                    Case { 127, true, 127 }, Case { 200, true, 127 } })
    {
        SCOPED_TRACE (juce::String (c.velocity) + (c.play ? " play" : " muted"));
        EngineFixture f;
        f.orchestrator().noteOn (40, 1.0f); // held keys do not matter here
        f.engine().setSchedule ({ { 2, 3, 65, c.velocity, 0.0, 1.0, c.play } }, {});
        const auto out = f.next();

        if (c.sent < 0)
        {
            EXPECT_TRUE (out.empty());
            EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
            // Port 2 belongs to channel 3, so an unstarted note leaves it empty.
            EXPECT_TRUE (f.devices->messagesFor (2).empty());
        }
        else
        {
            EXPECT_EQ (out, std::vector<Event> { ev (0, { 0x92, 65, c.sent }) });
            EXPECT_EQ (f.devices->messagesFor (2), Sends { packed (0x92, 65, c.sent) });
        }
    }
}

//==============================================================================
TEST (PlaybackEngineStop, NothingSoundingStillSilencesEveryChannel)
{
    EngineFixture f;
    const auto out = f.stop();

    // Controller 123 with value 0 is the MIDI All Notes Off; one per channel, in channel order,
    // all at offset 0.
    ASSERT_EQ (out.size(), 16u);
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (out[(size_t) ch - 1], ev (0, { 0xB0 + ch - 1, 123, 0 }));

    // Port p receives only channel p + 1's message, the same one-port-per-channel routing the
    // other tests expect.
    for (int port = 0; port < 16; ++port)
        EXPECT_EQ (f.devices->messagesFor (port), Sends { packed (0xB0 + port, 123, 0) }) << "port " << port;
}

TEST (PlaybackEngineStop, SoundingNotesAreEndedBeforeTheAllNotesOff)
{
    EngineFixture f;
    // The 60 at 0.1 restrikes the one at 0.0 on channel 1, so by 0.5 only it and channel 3's 64
    // sound.
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 4.0, true },
                              { 0, 1, 60, 90, 0.1, 4.0, true },
                              { 2, 3, 64, 80, 0.2, 4.0, true } },
                            {});
    f.playUntil (0.5);
    // The second 60 re-struck the first: two notes sound.
    ASSERT_EQ (f.engine().getNumActiveNotes(), 2);
    // Cleared so the port checks below see only what stop sends.
    f.devices->clearMessages();

    const auto out = f.stop();

    // Note-offs for the sounding notes come first, then the 16 All Notes Off messages.
    std::vector<Event> expected { ev (0, { 0x80, 60, 0 }), ev (0, { 0x82, 64, 0 }) };
    for (int ch = 1; ch <= 16; ++ch)
        expected.push_back (ev (0, { 0xB0 + ch - 1, 123, 0 }));
    EXPECT_EQ (out, expected);

    EXPECT_EQ (f.devices->messagesFor (0), (Sends { packed (0x80, 60, 0), packed (0xB0, 123, 0) }));
    EXPECT_EQ (f.devices->messagesFor (2), (Sends { packed (0x82, 64, 0), packed (0xB2, 123, 0) }));
    EXPECT_EQ (f.devices->messagesFor (1), Sends { packed (0xB1, 123, 0) });

    // Stopping also empties the active list and every channel's counter.
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (f.engine().getCounter (ch).distinct, 0);

    // Nothing is left to end when playback goes on.
    f.devices->clearMessages();
    // The releases at 3.96875 are crossed after the stop, yet no second note-off follows.
    EXPECT_TRUE (f.playUntil (5.0).empty());
}

// Notes ended from the message thread get their note-offs on the ports at
// once and in the host buffer of the next block.
TEST (PlaybackEngineStop, PrepareAndResetEndSoundingNotes)
{
    // Both paths run outside a render: prepare with a new sample rate and resetNotes must each end
    // the sounding note at once.
    for (bool viaPrepare : { true, false })
    {
        EngineFixture f;
        f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true } }, {});
        f.next();
        ASSERT_EQ (f.engine().getNumActiveNotes(), 1);
        f.devices->clearMessages();

        if (viaPrepare)
            f.engine().prepare (48000.0, 512);
        else
            f.engine().resetNotes();

        EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
        EXPECT_EQ (f.engine().getCounter (1).count[60], 0);
        EXPECT_EQ (f.engine().getCounter (1).distinct, 0);
        // The port gets the note-off immediately, without a render.
        EXPECT_EQ (f.devices->messagesFor (0), Sends { packed (0x80, 60, 0) });
        // Only prepare changes the rate; resetNotes keeps 44100.
        EXPECT_EQ (f.engine().getSampleRate(), viaPrepare ? 48000.0 : 44100.0);
        // The same note-off is then written once into the next rendered block at offset 0 so the
        // host sees it too; a second block has nothing left.
        EXPECT_EQ (f.render (64), std::vector<Event> { ev (0, { 0x80, 60, 0 }) });
        EXPECT_TRUE (f.render (64).empty());
    }
}

//==============================================================================
TEST (PlaybackEngineArpeggiator, EachPlayedNoteTakesTheNextStep)
{
    EngineFixture f;
    f.orchestrate (2);
    Arpeggiator arp, offArp;
    arp.setMode (ArpeggiatorMode::up);
    ASSERT_EQ (arp.getPatternLength(), 8);
    // The provider maps track 0 to arp, track 1 to offArp and any other track to no arpeggiator.
    f.engine().setArpeggiatorProvider ([&] (int track) { return track == 0 ? &arp : track == 1 ? &offArp : nullptr; });

    // Keys are held out of order; up mode voices them low to high as 48, 52, 55, 60.
    for (int key : { 60, 48, 55, 52 })
        f.orchestrator().noteOn (key, 1.0f);

    std::vector<PlaybackNote> notes;
    // Nine notes half a quarter apart on track 0, each a quarter long, with written pitch 0 that
    // the arpeggiator replaces.
    for (int i = 0; i < 9; ++i)
        notes.push_back ({ 0, 1, 0, 100, i * 0.5, i * 0.5 + 0.25, true });
    // A track whose arpeggiator is Off plays the orchestrator's note and
    // leaves its step alone.
    notes.push_back ({ 1, 2, 0, 100, 0.1, 0.3, true });
    f.engine().setSchedule (notes, {});

    // With four held keys and an 8-step pattern, steps 0 to 7 cycle the four voices twice, and the
    // index read after each note is the one after it, wrapping from 7 to 0.
    const int expectedPitches[] = { 48, 52, 55, 60, 48, 52, 55, 60, 48 };
    const int expectedSteps[] = { 1, 2, 3, 4, 5, 6, 7, 0, 1 };

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (i);
        // Each window ends 0.4 past a note's start, before the next one at +0.5, so ons.front() is
        // that note's note-on; its 127 comes from key velocity 1.0.
        const auto ons = ofType (f.playUntil (i * 0.5 + 0.4), 0x90);
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons.front(), ev (ons.front().position, { 0x90, expectedPitches[i], 127 }));
        EXPECT_EQ (arp.getStepIndex(), expectedSteps[i]);

        if (i == 0)
        {
            ASSERT_EQ (ons.size(), 2u);
            // At i == 0 track 1's note at 0.1 also falls in the window and sounds the
            // orchestrator's note for track 1 on channel 2.
            EXPECT_EQ (ons[1].bytes, ev (0, { 0x91, f.orchestrator().noteForTrack (1), 127 }).bytes);
            EXPECT_NE (ons[1].data1(), 48); // not the Off mode's fixed voice
        }
    }

    // Playing offArp's track never moved its step.
    EXPECT_EQ (offArp.getStepIndex(), 0);
}

TEST (PlaybackEngineArpeggiator, SkippedNoteDoesNotAdvanceTheStep)
{
    EngineFixture f;
    f.orchestrate (1);
    Arpeggiator arp;
    arp.setMode (ArpeggiatorMode::up);
    arp.setStepOctave (0, -2); // voice 1 two octaves down
    f.engine().setArpeggiatorProvider ([&] (int track) { return track == 0 ? &arp : nullptr; });

    // Keys 10 and 22 sort as voices 1 and 2; only step 0 carries the octave shift.
    f.orchestrator().noteOn (10, 1.0f);
    f.orchestrator().noteOn (22, 1.0f);
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 0.25, true }, { 0, 1, 60, 100, 0.5, 0.75, true } }, {});

    // Step 0 gives 10 - 24 < 0: both clip notes fall on it and are skipped.
    EXPECT_TRUE (f.playUntil (1.0).empty());
    // A skipped note leaves the step at 0, so the second clip note hits the same step and is
    // skipped too.
    EXPECT_EQ (arp.getStepIndex(), 0);
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);

    // From step 1 on the pattern plays again.
    arp.setStepIndex (1);
    // Rewinds to replay the first clip note at 0.0, now on step 1.
    f.positionQ = 0.0;
    const auto ons = ofType (f.playUntil (0.1), 0x90);
    EXPECT_EQ (ons, std::vector<Event> { ev (0, { 0x90, 22, 127 }) });
    // The played note advances the step from 1 to 2.
    EXPECT_EQ (arp.getStepIndex(), 2);
}

//==============================================================================
namespace
{
/** Four tracks (Soprano, Alto, Tenore, Basso; range 55-97, C major) playing
    one long note each while C E G is held: 67, 64, 60, 60. */
struct RevoiceFixture : EngineFixture
{
    // Builds the four-track orchestrated state with written pitch 72 on every track, plays the
    // first block so all four notes sound, then clears the port records so tests see only later
    // traffic.
    RevoiceFixture()
    {
        orchestrate (4);
        for (int key : { 60, 64, 67 })
            orchestrator().noteOn (key, 1.0f);

        std::vector<PlaybackNote> notes;
        for (int t = 0; t < 4; ++t)
            notes.push_back ({ t, t + 1, 72, 100, 0.0, 4.0, true });
        engine().setSchedule (notes, {});

        const auto out = next();
        // Checked here so every test starts from the same four sounding notes.
        EXPECT_EQ (out, (std::vector<Event> { ev (0, { 0x90, 67, 127 }), ev (0, { 0x91, 64, 127 }),
                                              ev (0, { 0x92, 60, 127 }), ev (0, { 0x93, 60, 127 }) }));
        devices->clearMessages();
    }
};
} // namespace

TEST (PlaybackEngineRevoice, ChordChangeMovesOnlyNotesWhosePitchChanged)
{
    RevoiceFixture f;

    // C E G -> C F G, struck softer: only the alto moves.
    f.orchestrator().noteOff (64);
    f.orchestrator().noteOn (65, 0.5f);

    // Without the request the sounding notes stay as they are.
    EXPECT_TRUE (f.next().empty());

    // The request is read at the next block, applied at its offset 0 and reset there.
    f.engine().revoiceRequested = true;
    // The re-struck note keeps the velocity it started with.
    EXPECT_EQ (f.next(), (std::vector<Event> { ev (0, { 0x81, 64, 0 }), ev (0, { 0x91, 65, 127 }) }));
    EXPECT_FALSE (f.engine().revoiceRequested.load());
    // Only the alto's port 1 gets the note-off for 64 and the note-on for 65; the other notes keep
    // sounding untouched.
    EXPECT_EQ (f.devices->messagesFor (1), (Sends { packed (0x81, 64, 0), packed (0x91, 65, 127) }));
    for (int port : { 0, 2, 3 })
        EXPECT_TRUE (f.devices->messagesFor (port).empty()) << "port " << port;

    // Channel 2's counter moves from 64 to 65 with the restrike.
    EXPECT_EQ (f.engine().getCounter (2).count[64], 0);
    EXPECT_EQ (f.engine().getCounter (2).count[65], 1);
    EXPECT_EQ (f.engine().getCounter (2).distinct, 1);

    // The request is taken once.
    EXPECT_TRUE (f.next().empty());

    // The new pitch ends where the clip note ends: playing up to the release
    // stops right after the block that holds it.
    const auto offs = ofType (f.playUntil (4.0 - 0.03125), 0x80);
    // All four notes end at the release 3.96875 in the last block played, the revoiced 65 among
    // them on channel 2.
    ASSERT_EQ (offs.size(), 4u);
    EXPECT_EQ (offs[1].bytes, ev (0, { 0x81, 65, 0 }).bytes);
    // Adds the offset to the start of the last block (positionQ minus one block) and compares in
    // samples with the release at 3.96875 * 22050 ≈ 87508.9.
    EXPECT_NEAR (offs[1].position + (f.positionQ - 512 / samplesPerQuarter) * samplesPerQuarter,
                 (4.0 - 0.03125) * samplesPerQuarter, 1.0);
}

TEST (PlaybackEngineRevoice, ReleasingEveryKeyEndsAllSoundingNotes)
{
    RevoiceFixture f;
    for (int key : { 60, 64, 67 })
        f.orchestrator().noteOff (key);
    // With no key held, revoicing ends every sounding note instead of restriking it.
    f.engine().revoiceRequested = true;

    EXPECT_EQ (f.next(), (std::vector<Event> { ev (0, { 0x80, 67, 0 }), ev (0, { 0x81, 64, 0 }),
                                               ev (0, { 0x82, 60, 0 }), ev (0, { 0x83, 60, 0 }) }));
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
    for (int ch = 1; ch <= 4; ++ch)
    {
        EXPECT_EQ (f.engine().getCounter (ch).distinct, 0);
        // Each channel's port receives just its note-off.
        EXPECT_EQ (f.devices->messagesFor (ch - 1).size(), 1u);
    }

    // Nothing is ended a second time at the clip notes' end.
    EXPECT_TRUE (f.playUntil (4.5).empty());
}

TEST (PlaybackEngineRevoice, ArpeggiatedNoteTakesTheCurrentStepWithoutAdvancing)
{
    EngineFixture f;
    f.orchestrate (1);
    Arpeggiator arp;
    arp.setMode (ArpeggiatorMode::up);
    f.engine().setArpeggiatorProvider ([&] (int track) { return track == 0 ? &arp : nullptr; });
    for (int key : { 60, 64, 67 })
        f.orchestrator().noteOn (key, 1.0f);
    // One long note on track 0; the arpeggiator picks its pitch from C E G voiced low to high.
    f.engine().setSchedule ({ { 0, 1, 72, 100, 0.0, 4.0, true } }, {});

    EXPECT_EQ (f.next(), std::vector<Event> { ev (0, { 0x90, 60, 127 }) });
    // The first note used step 0, giving 60, and moved the step to 1.
    ASSERT_EQ (arp.getStepIndex(), 1);

    // C E G -> D E G: step 1 (voice 2) now gives 64.
    f.orchestrator().noteOff (60);
    f.orchestrator().noteOn (62, 1.0f);
    f.engine().revoiceRequested = true;
    // Revoicing reads the step the arpeggiator is on now, 1, so the new pitch is the second voice
    // of D E G, 64, not the 62 of step 0; the step stays 1.
    EXPECT_EQ (f.next(), (std::vector<Event> { ev (0, { 0x80, 60, 0 }), ev (0, { 0x90, 64, 127 }) }));
    EXPECT_EQ (arp.getStepIndex(), 1);
}

//==============================================================================
TEST (PlaybackEnginePorts, EveryBufferEventGoesToItsChannelsPortInOrder)
{
    EngineFixture f;
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true },
                              { 0, 1, 64, 90, 0.5, 1.5, true },
                              { 1, 2, 67, 80, 0.25, 0.75, true },
                              { 15, 20, 70, 127, 0.6, 2.0, true }, // channel clamped to 16
                              { 0, 0, 50, 60, 1.2, 2.5, true },    // channel clamped to 1
                              { 2, 3, 72, 100, 2.0, 2.9, true } },
                            { { 0, 1, 1, 10, 0.0 },
                              { 1, 2, 129, 5, 0.7 },   // number masked to 1
                              { 4, 5, 11, 64, 1.7 },
                              { 2, 3, 11, 130, 2.5 } }); // value masked to 2

    // Counts of note-ons, note-offs and controllers over the whole run; 129 & 0x7F = 1 and 130 &
    // 0x7F = 2 are the masked values the schedule's comments name.
    int ons = 0, offs = 0, ccs = 0;

    while (f.positionQ < 3.0)
    {
        // Each port's record length before the block, so only this block's sends are compared.
        std::array<size_t, 16> before {};
        for (int port = 0; port < 16; ++port)
            before[(size_t) port] = f.devices->messagesFor (port).size();

        const auto out = f.next();
        std::array<Sends, 16> expected;

        for (const auto& e : out)
        {
            ASSERT_EQ (e.bytes.size(), 3u);
            // Expected port traffic is rebuilt from the buffer: each event's channel nibble picks
            // its port, kept in buffer order.
            expected[(size_t) (e.status() & 0x0F)].push_back (packed (e.status(), e.data1(), e.data2()));
            EXPECT_LE (e.data1(), 127);
            EXPECT_LE (e.data2(), 127);
            const auto type = e.status() & 0xF0;
            // Booleans add as 0 or 1.
            ons += type == 0x90;
            offs += type == 0x80;
            ccs += type == 0xB0;
        }

        for (int port = 0; port < 16; ++port)
        {
            const auto all = f.devices->messagesFor (port);
            // Takes only the sends added during this block.
            const Sends sent (all.begin() + (std::ptrdiff_t) before[(size_t) port], all.end());
            EXPECT_EQ (sent, expected[(size_t) port]) << "port " << port << " at " << f.positionQ;
        }
    }

    // Each of the six notes starts and ends within the three quarters; the latest release is 2.9 -
    // 0.03125 = 2.86875.
    EXPECT_EQ (ons, 6);
    EXPECT_EQ (offs, 6);
    EXPECT_EQ (ccs, 4);
    // Channel 20 clamped to 16 reaches port 15 as 0x9F and 0x8F.
    EXPECT_EQ (f.devices->messagesFor (15), (Sends { packed (0x9F, 70, 127), packed (0x8F, 70, 0) }));
    EXPECT_EQ (f.devices->messagesFor (4), Sends { packed (0xB4, 11, 64) });
    // Port 2's last send is the release of 72 at 2.86875, after channel 3's controller at 2.5.
    EXPECT_EQ (f.devices->messagesFor (2).back(), packed (0x82, 72, 0));
}

TEST (PlaybackEnginePorts, ReopeningReroutesSendsAndSilencesClosedDevices)
{
    EngineFixture f;
    ASSERT_TRUE (f.engine().arePortsReady());
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 0.5, true },
                              { 1, 2, 62, 100, 0.0, 0.5, true },
                              { 2, 3, 64, 100, 0.0, 0.5, true } },
                            {});

    // Closing sends each device the All Notes Off of its own channel before closing it, so device
    // d records 0xB0 + d.
    f.engine().closePorts();
    EXPECT_FALSE (f.engine().arePortsReady());
    EXPECT_EQ (f.engine().portForChannel (1), nullptr);
    for (int device = 0; device < 16; ++device)
    {
        EXPECT_FALSE (f.devices->isOpen (device));
        EXPECT_EQ (f.devices->messagesFor (device), Sends { packed (0xB0 + device, 123, 0) }) << "device " << device;
    }

    // ids is indexed by channel minus one and holds a device index; -1 leaves that channel without
    // a device.
    std::array<int, 16> ids;
    ids.fill (-1);
    ids[0] = 3;
    ids[1] = 7;
    ASSERT_TRUE (f.engine().openPorts (ids));
    EXPECT_TRUE (f.engine().arePortsReady());
    f.devices->clearMessages();

    // The buffer still holds all three note-ons; only channels 1 and 2 reach devices 3 and 7.
    EXPECT_EQ (f.block (512, 0.0).size(), 3u);
    for (int device = 0; device < 16; ++device)
    {
        const auto sent = f.devices->messagesFor (device);
        if (device == 3)
            EXPECT_EQ (sent, Sends { packed (0x90, 60, 100) });
        else if (device == 7)
            EXPECT_EQ (sent, Sends { packed (0x91, 62, 100) });
        else
            EXPECT_TRUE (sent.empty()) << "device " << device; // channel 3 has no device now
    }

    // Opening again without closing first also silences the devices left.
    ids.fill (-1);
    ids[0] = 5;
    f.devices->clearMessages();
    // Devices left out of the new mapping each get their channel's All Notes Off and are closed;
    // device 5 now carries channel 1.
    ASSERT_TRUE (f.engine().openPorts (ids));
    EXPECT_EQ (f.devices->messagesFor (3), Sends { packed (0xB0, 123, 0) });
    EXPECT_EQ (f.devices->messagesFor (7), Sends { packed (0xB1, 123, 0) });
    EXPECT_FALSE (f.devices->isOpen (3));
    EXPECT_FALSE (f.devices->isOpen (7));
    EXPECT_TRUE (f.devices->isOpen (5));

    f.devices->clearMessages();
    // Stop sends channel 1's note-off and All Notes Off to device 5; channels 2 and 3 have no
    // device, and the closed device 3 gets nothing.
    f.stop();
    EXPECT_EQ (f.devices->messagesFor (5), (Sends { packed (0x80, 60, 0), packed (0xB0, 123, 0) }));
    EXPECT_TRUE (f.devices->messagesFor (3).empty());
}

TEST (PlaybackEnginePorts, WithoutReadyPortsOnlyTheBufferIsFilled)
{
    // Each case builds a fixture with the given device names and a setup step, then checks
    // readiness before the same schedule is rendered.
    struct Case
    {
        const char* what;
        juce::StringArray devices;
        std::function<void (PlaybackEngine&)> setUp;
        bool ready;
    };

    // Three cases leave the engine without ready ports; the last lists devices that are no
    // loopMIDI cable and reports ready. In every case the buffer gets the full event list while no
    // listed device receives anything.
    const Case cases[] = {
        { "no output devices", juce::StringArray(), [] (PlaybackEngine&) {}, false },
        { "ports closed", loopMidiNames(), [] (PlaybackEngine& e) { e.closePorts(); }, false },
        { "reopened with no device chosen", loopMidiNames(),
          [] (PlaybackEngine& e)
          {
              std::array<int, 16> none;
              none.fill (-1);
              e.openPorts (none);
          },
          false },
        { "devices that are no loopMIDI cable", juce::StringArray { "Synth A", "Synth B" }, [] (PlaybackEngine&) {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineFixture f (c.devices);
        c.setUp (f.engine());
        EXPECT_EQ (f.engine().arePortsReady(), c.ready);
        f.devices->clearMessages();

        // The note on 60 is 0.02 quarter long, under the 0.03125 lead, so its note-off falls at
        // its start, offset 0.
        f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 0.02, true }, { 1, 2, 62, 100, 0.0, 1.0, true } },
                                { { 1, 2, 1, 33, 0.0 } });
        // At one sample: controllers, then note-ons, and a note-off before any
        // later note-on (here the zero-length note's own, after its start).
        EXPECT_EQ (f.next(), (std::vector<Event> { ev (0, { 0xB1, 1, 33 }), ev (0, { 0x90, 60, 100 }),
                                                   ev (0, { 0x80, 60, 0 }), ev (0, { 0x91, 62, 100 }) }));
        // Stop gives the still-sounding 62's note-off plus the 16 All Notes Off, 17 events.
        EXPECT_EQ (f.stop().size(), 17u);

        // With no devices the loop runs zero times.
        for (int device = 0; device < c.devices.size(); ++device)
            EXPECT_TRUE (f.devices->messagesFor (device).empty()) << "device " << device;
    }
}

//==============================================================================
TEST (PlaybackEngineSchedule, SetScheduleSortsByTime)
{
    EngineFixture f;
    // Notes and controllers are given out of time order.
    f.engine().setSchedule ({ { 0, 1, 62, 100, 2.0, 2.5, true },
                              { 0, 1, 60, 100, 0.5, 1.0, true },
                              { 1, 2, 61, 100, 1.0, 1.5, true } },
                            { { 0, 1, 1, 3, 1.5 }, { 0, 1, 1, 1, 0.25 }, { 0, 1, 1, 2, 0.75 } });

    std::vector<double> starts, times;
    for (const auto& n : f.engine().getScheduledNotes())
        starts.push_back (n.startQ);
    for (const auto& c : f.engine().getScheduledControllers())
        times.push_back (c.timeQ);
    EXPECT_EQ (starts, (std::vector<double> { 0.5, 1.0, 2.0 }));
    EXPECT_EQ (times, (std::vector<double> { 0.25, 0.75, 1.5 }));

    // Played from the middle, everything from there on still comes, in time order.
    f.positionQ = 0.7;
    std::vector<int> played;
    // Note-offs are dropped; for controller number 1 the value is kept, for notes the pitch,
    // giving controller 2 at 0.75, note 61 at 1.0, controller 3 at 1.5 and note 62 at 2.0.
    for (const auto& e : f.playUntil (3.0))
        if ((e.status() & 0xF0) != 0x80)
            played.push_back (e.data1() == 1 ? e.data2() : e.data1());
    EXPECT_EQ (played, (std::vector<int> { 2, 61, 3, 62 }));

    // A new schedule replaces the old one.
    f.engine().setSchedule ({}, {});
    EXPECT_TRUE (f.engine().getScheduledNotes().empty());
    EXPECT_TRUE (f.engine().getScheduledControllers().empty());
}

//==============================================================================
TEST (PlaybackEngineScope, BlockWhileTheMessageThreadHoldsTheEngineWaits)
{
    // Goes through the processor's render rather than renderBlock, so the blocked path can be
    // seen.
    ProcessorFixture f;
    auto& p = *f.processor;
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true } }, {});
    p.startPlayback();

    {
        // Holding the scope on the test thread plays the message thread's part: the processor's
        // blocks output nothing and keep the position at 0.
        const PlaybackEngine::MessageScope scope (f.engine());
        EXPECT_TRUE (f.render (512).empty());
        EXPECT_TRUE (f.render (512).empty());
        EXPECT_EQ (p.getPositionQ(), 0.0);
        EXPECT_TRUE (f.devices->messagesFor (0).empty());
    }

    // Nothing was lost: the note comes at its place, one block late.
    EXPECT_EQ (f.render (512), std::vector<Event> { ev (0, { 0x90, 60, 100 }) });
    // The position moved by one block only, since the blocks rendered while held did not advance
    // it.
    EXPECT_DOUBLE_EQ (p.getPositionQ(), 512 / samplesPerQuarter);
}

TEST (PlaybackEngineScope, KeyReleaseStopWhileHeldSilencesInTheNextBlock)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    // One orchestrated track, so the incoming key sets the pitch of the written 72.
    f.orchestrator().resetTracks (1);
    f.orchestrator().setMode (Orchestrator::orchestrator);
    f.engine().setSchedule ({ { 0, 1, 72, 100, 0.0, 8.0, true } }, {});

    // The key press arriving as host MIDI sounds 60 at velocity 127 at offset 0.
    EXPECT_EQ (f.render (512, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } })),
               std::vector<Event> { ev (0, { 0x90, 60, 127 }) });
    f.devices->clearMessages();

    {
        const PlaybackEngine::MessageScope scope (f.engine());
        // Releasing the key while the engine is held stops playback at once, but the note stays
        // active until a block can reach the engine.
        EXPECT_TRUE (f.render (512, midiIn ({ { 0, juce::MidiMessage::noteOff (1, 60) } })).empty());
        EXPECT_FALSE (p.isPlaying());
        EXPECT_EQ (f.engine().getNumActiveNotes(), 1);
    }

    const auto out = f.render (512);
    // The first free block writes the pending note-off, then the 16 All Notes Off: 17 events.
    ASSERT_EQ (out.size(), 17u);
    EXPECT_EQ (out[0], ev (0, { 0x80, 60, 0 }));
    EXPECT_EQ (out[1], ev (0, { 0xB0, 123, 0 }));
    EXPECT_EQ (f.devices->messagesFor (0), (Sends { packed (0x80, 60, 0), packed (0xB0, 123, 0) }));
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);

    // Only once.
    EXPECT_TRUE (f.render (512).empty());
}

//==============================================================================
// A note shorter than the release lead must still end after it starts, or the
// host would see the note-off first and the note would hang.
TEST (PlaybackEngineTiming, VeryShortNotesEndAfterTheirStart)
{
    // All three lengths, zero included, are below the 0.03125 lead; each note must still send its
    // note-on and then its note-off, and leave no count.
    for (double lengthQ : { 0.0, 0.01, 0.03 })
    {
        SCOPED_TRACE (lengthQ);
        EngineFixture f;
        f.engine().setSchedule ({ { 0, 1, 60, 100, 0.5, 0.5 + lengthQ, true } }, {});
        const auto out = f.playUntil (1.0);
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (out[0].status(), 0x90);
        EXPECT_EQ (out[1].status(), 0x80);
        // Offsets only order events within a block, so both may share an offset.
        EXPECT_LE (out[0].position, out[1].position);
        EXPECT_EQ (f.devices->messagesFor (0), (Sends { packed (0x90, 60, 100), packed (0x80, 60, 0) }));
        EXPECT_EQ (f.engine().getCounter (1).distinct, 0);
    }
}

// An arpeggiated pitch above 127 sounds as its 7-bit value and must end as one.
TEST (PlaybackEngineArpeggiator, PitchAbove127IsEndedLikeAnyOther)
{
    EngineFixture f;
    f.orchestrate (1);
    Arpeggiator arp;
    arp.setMode (1);
    // Every step is shifted up two octaves, so the single key 120 always gives 144.
    for (int i = 0; i < 8; ++i)
        arp.setStepOctave (i, 2);
    f.engine().setArpeggiatorProvider ([&arp] (int t) { return t == 0 ? &arp : nullptr; });
    f.orchestrator().noteOn (120, 1.0f); // 120 + 24 = 144, sounds as 16

    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 0.5, true } }, {});
    const auto out = f.playUntil (1.0);
    ASSERT_EQ (out.size(), 2u);
    // The note-on carries 16, the low seven bits of 144.
    EXPECT_EQ (out[0], ev (0, { 0x90, 16, 127 }));
    EXPECT_EQ (out[1].status(), 0x80);
    // The note-off uses the same 16, so the active list empties.
    EXPECT_EQ (out[1].data1(), 16);
    EXPECT_EQ (f.engine().getNumActiveNotes(), 0);
}
