// Playback invariants over randomized sessions and the audited cases.
// MORVANE_PLAYBACK_CASES sets the number of random sessions (the fuzz-style
// long run, e.g. 20000); the normal run checks a few hundred.

#include "PlaybackSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace morvane;
using namespace morvane::test;

namespace
{
int numCases (int normal)
{
    if (const char* env = std::getenv ("MORVANE_PLAYBACK_CASES"))
        return juce::jmax (1, std::atoi (env));
    return normal;
}

juce::uint32 baseSeed()
{
    if (const char* env = std::getenv ("MORVANE_PLAYBACK_SEED"))
        return (juce::uint32) std::strtoul (env, nullptr, 10);
    return 20261214u;
}

std::vector<PlaybackSession::Out> ofType (const std::vector<PlaybackSession::Out>& events, int type, int pitch = -1)
{
    std::vector<PlaybackSession::Out> out;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == type && (pitch < 0 || e.bytes[1] == pitch))
            out.push_back (e);
    return out;
}

PlaybackSession plain (double sampleRate, double tempo, std::vector<PlaybackNote> notes, juce::int64 length)
{
    PlaybackSession s;
    s.sampleRate = sampleRate;
    s.tempo = tempo;
    s.numTracks = 1;
    s.notes = std::move (notes);
    s.length = length;
    return s;
}
} // namespace

//==============================================================================
// (1) every note-on ends on its channel and pitch, nothing sounds after a stop,
// seek, loop toggle or mode switch, ports get the buffer's order; (2) the same
// session gives the same events at the same samples at every block size.
TEST (PlaybackInvariants, RandomSessionsAtEveryBlockSize)
{
    const auto cases = numCases (240);
    const auto first = baseSeed();

    for (int i = 0; i < cases; ++i)
    {
        const auto session = PlaybackSession::random (first + (juce::uint32) i);
        SCOPED_TRACE (session.describe() + " (rerun with MORVANE_PLAYBACK_SEED=" + std::to_string (first + (juce::uint32) i)
                      + " MORVANE_PLAYBACK_CASES=1)");

        const auto reference = session.run (512);
        const auto problems = session.check (reference);
        ASSERT_TRUE (problems.empty()) << "block 512:\n" << problems;

        // Single-sample blocks are slow; every eighth session takes them.
        std::vector<int> sizes { 37, 4096, 0 };
        if (i % 8 == 0 || cases < 8)
            sizes.push_back (1);

        for (int size : sizes)
        {
            const auto other = session.run (size);
            ASSERT_TRUE (session.check (other).empty()) << "block " << size << ":\n" << session.check (other);
            ASSERT_EQ (other.events.size(), reference.events.size()) << "block " << size;
            for (size_t k = 0; k < other.events.size(); ++k)
                ASSERT_EQ (other.events[k], reference.events[k]) << "block " << size << ", event " << k << " at sample "
                                                                 << other.events[k].sample << " vs " << reference.events[k].sample;
        }
    }
}

// (3) repetition k of a loop starts k loop lengths after the first, to a sample.
TEST (PlaybackInvariants, LoopRepetitionsDoNotDrift)
{
    std::mt19937 rng (baseSeed() + 7);
    const auto cases = numCases (240);

    for (int i = 0; i < cases; ++i)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const auto rate = rates[rng() % 3];
        const double tempo = 40.0 + rng() % 261;
        const double loopStart = (rng() % 8) * 0.25;
        const double loopLength = 0.1 + (rng() % 1000) / 250.0;
        const double noteAt = loopStart + loopLength * (rng() % 1000) / 1000.0;
        const int blockSize = (int) (rng() % 5 == 0 ? 1 + rng() % 64 : 1 + rng() % 4096);

        auto s = plain (rate, tempo, { { 0, 1, 72, 100, noteAt, noteAt + 0.01, true } }, 0);
        s.seed = (juce::uint32) i;
        s.loopOn = true;
        s.loopStartQ = loopStart;
        s.loopEndQ = loopStart + loopLength;
        const auto spq = rate * 60.0 / tempo;
        s.length = (juce::int64) (spq * (s.loopEndQ + loopLength * 12.0));
        SCOPED_TRACE (s.describe() + ", note at " + std::to_string (noteAt) + ", block " + std::to_string (blockSize));

        const auto r = s.run (blockSize);
        ASSERT_TRUE (s.check (r).empty()) << s.check (r);
        const auto ons = ofType (r.events, 0x90);
        ASSERT_GE (ons.size(), 12u);

        for (size_t k = 0; k < ons.size(); ++k)
        {
            // Pass 0 plays from 0; pass k from the loop end of pass k - 1.
            const auto exact = k == 0 ? noteAt * spq : (s.loopEndQ + (double) (k - 1) * loopLength + (noteAt - loopStart)) * spq;
            // The sample holding that time, give or take the rounding of one.
            ASSERT_LE (std::abs ((double) ons[k].sample - std::floor (exact)), 1.0) << "repetition " << k << ", exact " << exact;
        }
    }
}

//==============================================================================
TEST (PlaybackAudit, RepeatedNotesKeepEveryNoteOff)
{
    // 16 back-to-back notes of one pitch: each ends before the next starts.
    std::vector<PlaybackNote> notes;
    for (int k = 0; k < 16; ++k)
        notes.push_back ({ 0, 1, 60, 100, k * 0.25, (k + 1) * 0.25, true });

    for (double tempo : { 120.0, 180.0 })
        for (int blockSize : { 512, 1024, 2048 })
        {
            SCOPED_TRACE (std::to_string (tempo) + " BPM, block " + std::to_string (blockSize));
            const auto s = plain (44100.0, tempo, notes, (juce::int64) (44100.0 * 60.0 / tempo * 5.0));
            const auto r = s.run (blockSize);
            EXPECT_EQ (ofType (r.events, 0x90).size(), 16u);
            EXPECT_EQ (ofType (r.events, 0x80).size(), 16u);
            EXPECT_TRUE (s.check (r).empty()) << s.check (r);
        }
}

TEST (PlaybackAudit, NoteOverTheLoopEndEndsThereEveryPass)
{
    // A note from 15 to 17 in the loop 0-16, three passes.
    for (int blockSize : { 512, 4096, 37 })
    {
        SCOPED_TRACE (blockSize);
        auto s = plain (44100.0, 120.0, { { 0, 1, 64, 100, 15.0, 17.0, true } }, 22050 * 48);
        s.loopOn = true;
        s.loopStartQ = 0.0;
        s.loopEndQ = 16.0;
        const auto r = s.run (blockSize);
        const auto ons = ofType (r.events, 0x90), offs = ofType (r.events, 0x80);
        ASSERT_EQ (ons.size(), 3u);
        ASSERT_EQ (offs.size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (ons[(size_t) k].sample, 22050 * (15 + 16 * k));
            EXPECT_EQ (offs[(size_t) k].sample, 22050 * 16 * (k + 1)); // the loop end
        }
        EXPECT_TRUE (s.check (r).empty()) << s.check (r);
    }
}

TEST (PlaybackAudit, TransportChangesEndTheSoundingNote)
{
    using A = PlaybackSession::Action;
    struct Case
    {
        const char* what;
        A::Kind kind;
        double value;
    };

    const Case cases[] = { { "seek", A::seek, 8.0 },         { "rewind", A::seek, 0.0 },
                           { "loop on", A::loopToggle, 0.0 }, { "stop", A::stop, 0.0 },
                           { "mode switch", A::modeSwitch, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A note from 1 to 9; the change comes at quarter 2 (sample 44100).
        auto s = plain (44100.0, 120.0, { { 0, 1, 60, 100, 1.0, 9.0, true } }, 22050 * 4);
        s.actions.push_back ({ 44100, c.kind, c.value });
        const auto r = s.run (512);
        const auto offs = ofType (r.events, 0x80);
        ASSERT_FALSE (offs.empty());
        EXPECT_EQ (offs.front().sample, 44100);
        EXPECT_EQ (offs.front().bytes, (std::vector<juce::uint8> { 0x80, 60, 0 }));
        EXPECT_EQ (r.ports[0][1], MidiOutputPort::packShortMessage (0x80, 60, 0)); // on the port too
        EXPECT_TRUE (s.check (r).empty()) << s.check (r);
    }
}

TEST (PlaybackAudit, StopNoteOffsReachTheHostBuffer)
{
    auto s = plain (48000.0, 120.0, { { 0, 1, 60, 100, 0.0, 8.0, true }, { 0, 3, 67, 100, 0.0, 8.0, true } }, 48000);
    s.actions.push_back ({ 24000, PlaybackSession::Action::stop, 0.0 });
    const auto r = s.run (4096);
    std::vector<PlaybackSession::Out> atStop;
    for (const auto& e : r.events)
        if (e.sample == 24000)
            atStop.push_back (e);
    ASSERT_EQ (atStop.size(), 18u); // two note-offs, then all-notes-off on 16 channels
    EXPECT_EQ (atStop[0].bytes, (std::vector<juce::uint8> { 0x80, 60, 0 }));
    EXPECT_EQ (atStop[1].bytes, (std::vector<juce::uint8> { 0x82, 67, 0 }));
    EXPECT_EQ (atStop[2].bytes, (std::vector<juce::uint8> { 0xB0, 123, 0 }));
}

TEST (PlaybackAudit, LongLoopWithNotesOverItsEndNeverFallsSilent)
{
    // A one-quarter loop whose note runs over the loop end, 2000 passes: the
    // sounding-note table must never fill up.
    auto s = plain (44100.0, 300.0, { { 0, 1, 60, 100, 0.5, 1.5, true }, { 0, 1, 62, 100, 0.0, 0.9, true } }, 0);
    s.loopOn = true;
    s.loopStartQ = 0.0;
    s.loopEndQ = 1.0;
    s.length = 8820 * 2000;
    const auto r = s.run (4096);
    EXPECT_EQ (ofType (r.events, 0x90, 60).size(), 2000u);
    EXPECT_EQ (ofType (r.events, 0x80, 60).size(), 2000u);
    EXPECT_EQ (ofType (r.events, 0x90, 62).size(), 2000u);
}

TEST (PlaybackAudit, OverlappingNotesOfOnePitchEachGetTheirNoteOff)
{
    // The second note re-strikes the pitch: the first ends just before it.
    const auto s = plain (44100.0, 120.0, { { 0, 1, 60, 100, 0.0, 2.0, true }, { 0, 1, 60, 90, 1.0, 3.0, true } }, 22050 * 4);
    const auto r = s.run (4096);
    const std::vector<PlaybackSession::Out> expected {
        { 0, { 0x90, 60, 100 } },
        { 22050, { 0x80, 60, 0 } },
        { 22050, { 0x90, 60, 90 } },
        { (juce::int64) ((3.0 - 0.03125) * 22050), { 0x80, 60, 0 } },
    };
    std::vector<PlaybackSession::Out> notes;
    for (const auto& e : r.events)
        if ((e.bytes[0] & 0xE0) == 0x80)
            notes.push_back (e);
    EXPECT_EQ (notes, expected);
}

TEST (ProcessorTempo, DocumentTempoIsClampedAndTheHostsWins)
{
    ProcessorFixture f;
    auto& p = *f.processor;
    struct Case { double set, expected; };
    for (auto c : { Case { 90.0, 90.0 }, Case { 5.0, 20.0 }, Case { 1000.0, 300.0 }, Case { 300.0, 300.0 } })
    {
        p.setTempoBpm (c.set);
        EXPECT_EQ (p.getDocumentTempoBpm(), c.expected);
        f.render (16);
        EXPECT_EQ (p.getTempoBpm(), c.expected);
    }

    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (140.0);
            return info;
        }
    } head;

    p.setTempoBpm (100.0);
    p.setPlayHead (&head);
    f.render (16);
    EXPECT_EQ (p.getTempoBpm(), 140.0);
    EXPECT_EQ (p.getDocumentTempoBpm(), 100.0);
    p.setPlayHead (nullptr);
    f.render (16);
    EXPECT_EQ (p.getTempoBpm(), 100.0);

    // The tempo sets the position advance: 100 BPM at 44.1 kHz.
    p.startPlayback();
    f.render (441);
    EXPECT_NEAR (p.getPositionQ(), 441.0 / (44100.0 * 60.0 / 100.0), 1e-12);
}
