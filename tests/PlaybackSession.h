/*
 * Builds, renders and checks random playback sessions for tests. random() draws an arrangement, a
 * loop and transport actions from one seed, then sorts the actions by sample. run() drives a
 * ProcessorFixture's processBlock in blocks that end at each action's sample, records every MIDI
 * event at its session sample and reads back each port's output. check() walks the events and the
 * same sorted actions, one index each. It reports notes still sounding after a transport change,
 * doubled note-ons, note-offs with no note-on, samples going backwards and ports whose output
 * differs from the buffer.
 */
#pragma once

#include "TestHelpers.h"

#include <map>
#include <random>
#include <sstream>
#include <string>

namespace morvane::test
{
/** A playback session: an arrangement, a loop and transport actions at
    samples, rendered through processBlock the way a host and the editor would
    drive it, with blocks cut at every action. */
struct PlaybackSession
{
    // A transport change applied just before the block that starts at its sample; value is the
    // seek target in quarters for seek and the BPM for tempo, and is unused by the other kinds.
    struct Action
    {
        // random() picks a kind by casting a number 0-5 and check() prints a kind as its number,
        // so the order and count of these enumerators matter.
        enum Kind { seek, loopToggle, stop, start, modeSwitch, tempo };
        juce::int64 sample;
        Kind kind;
        double value;
    };

    // Seeds random() and, xored with a constant, the random block sizes in run(), so one seed
    // reproduces the session and its block cuts.
    juce::uint32 seed = 0;
    double sampleRate = 44100.0;
    double tempo = 120.0;
    int numTracks = 2;
    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    bool loopOn = false;
    // Loop bounds in quarters, as given to the processor.
    double loopStartQ = 0.0, loopEndQ = 4.0;
    // Samples rendered before the final stop; random() sets it to the note span plus one quarter.
    juce::int64 length = 0;
    std::vector<Action> actions;

    /** One emitted event at its sample of the whole session. */
    struct Out
    {
        juce::int64 sample;
        std::vector<juce::uint8> bytes;
        bool operator== (const Out& o) const { return sample == o.sample && bytes == o.bytes; }
    };

    struct Result
    {
        std::vector<Out> events;
        // Output per port index 0-15 as packed short messages; check() expects index d to hold
        // exactly the events whose channel nibble is d.
        std::array<std::vector<juce::uint32>, 16> ports;
    };

    /** A random session: repeated pitches, overlapping notes on one channel,
        notes over the loop end, and seeks, loop toggles, stops, mode switches
        and tempo changes at random samples. */
    static PlaybackSession random (juce::uint32 seed, bool withActions = true)
    {
        // All draws come from this generator in a fixed order, so adding, removing or reordering a
        // draw changes every session an existing seed produces.
        std::mt19937 rng (seed);
        auto uniform = [&rng] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); };
        // Yields 0..n-1 by modulo; n must be positive.
        auto below = [&rng] (int n) { return (int) (rng() % (juce::uint32) n); };

        PlaybackSession s;
        s.seed = seed;
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        s.sampleRate = rates[below (3)];
        // 60-300 BPM.
        s.tempo = 60.0 + below (241);
        s.numTracks = 1 + below (4);

        // The span in which notes and controllers start: 2-7 quarters.
        const double spanQ = 2.0 + below (6);
        const int pitches[] = { 60, 60, 62, 64, 67 }; // mostly one pitch again and again
        const double grids[] = { 0.25, 1.0 / 3.0, 0.125, 0.0 };
        // A zero grid leaves note starts unquantised.
        const double grid = grids[below (4)];

        // Draws 4-33 notes.
        for (int i = 0, count = 4 + below (30); i < count; ++i)
        {
            const int track = below (s.numTracks);
            auto start = uniform (0.0, spanQ);
            if (grid > 0.0)
                start = std::floor (start / grid) * grid;
            // One note in four is very short, under 0.05 quarters.
            const double length = below (4) == 0 ? uniform (0.0, 0.05) : uniform (0.05, 2.5);
            // Two tracks may share a channel: overlapping clips on one channel.
            const int channel = below (5) == 0 ? 1 : track + 1;
            // Velocity is 1-127, and the pitch table makes 60 come up twice as often as any other
            // pitch.
            s.notes.push_back ({ track, channel, pitches[below (5)], 1 + below (127), start, start + length, true });
        }

        // Draws 0-5 controllers, each CC 1 or 11 with a value 0-127 on its track's own channel.
        for (int i = 0, count = below (6); i < count; ++i)
        {
            const int track = below (s.numTracks);
            s.controllers.push_back ({ track, track + 1, below (2) == 0 ? 1 : 11, below (128), uniform (0.0, spanQ) });
        }

        s.loopOn = below (2) == 0;
        // The loop start lands on a multiple of 0.25 between 0 and 1.75 quarters.
        s.loopStartQ = std::floor (uniform (0.0, 2.0) * 4.0) / 4.0;
        // One loop in three gets an arbitrary length of 0.1-3 quarters; the rest are 0.25-3
        // quarters in steps of 0.25.
        s.loopEndQ = s.loopStartQ + (below (3) == 0 ? uniform (0.1, 3.0) : 0.25 * (1 + below (12)));

        // Samples per quarter, e.g. 44100 Hz at 120 BPM gives 22050.
        const auto spq = s.sampleRate * 60.0 / s.tempo;
        // E.g. a 3-quarter span at 22050 samples per quarter gives 88200 samples.
        s.length = (juce::int64) (spq * (spanQ + 1.0));

        if (withActions)
        {
            for (int i = 0, count = below (7); i < count; ++i)
            {
                // Relies on Kind having exactly six enumerators numbered from zero.
                const auto kind = (Action::Kind) below (6);
                double value = 0.0;
                if (kind == Action::seek)
                    value = below (3) == 0 ? 0.0 : uniform (0.0, spanQ);
                else if (kind == Action::tempo)
                    value = 20.0 + below (281);
                // Places the action at a sample from 1 to length - 1, so none lands at sample 0 or
                // at the final stop.
                s.actions.push_back ({ 1 + (juce::int64) below ((int) s.length - 1), kind, value });
            }

            // Stable, so actions drawn for the same sample keep their drawn order; run() applies
            // them all before the same block.
            std::stable_sort (s.actions.begin(), s.actions.end(), [] (const Action& a, const Action& b) { return a.sample < b.sample; });
        }

        return s;
    }

    /** Renders the session with blocks of blockSize samples (0: random sizes
        of 1-4096), cut at every action. The editor's stop is pressed at the
        end and one more block takes its note-offs. */
    Result run (int blockSize) const
    {
        ProcessorFixture f (loopMidiNames(), sampleRate, 4096);
        auto& p = *f.processor;
        f.orchestrator().resetTracks (numTracks);
        f.engine().setSchedule (notes, controllers);
        p.setTempoBpm (tempo);
        p.setLoopStartQ (loopStartQ);
        p.setLoopEndQ (loopEndQ);
        p.setLoopEnabled (loopOn);
        // Playback starts before the first block, so the first actions act on a running transport.
        p.startPlayback();

        // A separate generator, so block sizes never shift the draws that built the session.
        std::mt19937 sizes (seed ^ 0x5eed);
        Result r;
        juce::MidiBuffer midi; // like JUCE's player: reused, never reserved
        juce::int64 done = 0;
        size_t next = 0;

        // Renders n samples into the fixture's audio storage and stamps each event with done plus
        // its offset; done grows only after the events are recorded, so the offsets stay relative
        // to this block.
        auto block = [&] (int n)
        {
            juce::AudioBuffer<float> audio (f.audio.getArrayOfWritePointers(), 2, n);
            midi.clear();
            p.processBlock (audio, midi);
            for (const auto meta : midi)
                r.events.push_back ({ done + meta.samplePosition, std::vector<juce::uint8> (meta.data, meta.data + meta.numBytes) });
            done += n;
        };

        while (done < length)
        {
            // Applies each action whose sample has been reached; because blocks are cut at action
            // samples, each action runs exactly at its own sample.
            for (; next < actions.size() && actions[next].sample <= done; ++next)
                apply (f, actions[next]);

            // A fixed size, or 1-4096 samples drawn at random when blockSize is 0.
            auto n = (juce::int64) (blockSize > 0 ? blockSize : 1 + (int) (sizes() % 4096));
            n = juce::jmin (n, length - done);
            if (next < actions.size())
                n = juce::jmin (n, actions[next].sample - done);
            block ((int) n);
        }

        // Stops as the editor would, then renders one sample so the stop's note-offs reach the
        // events and the ports.
        p.stopPlayback();
        block (1);

        for (int d = 0; d < 16; ++d)
            r.ports[(size_t) d] = f.devices->messagesFor (d);

        return r;
    }

    static void apply (ProcessorFixture& f, const Action& a)
    {
        auto& p = *f.processor;

        switch (a.kind)
        {
            case Action::seek: p.setPositionQ (a.value); break;
            // Flips the loop from whatever state the processor reports, so two toggles cancel out.
            case Action::loopToggle: p.setLoopEnabled (! p.isLoopEnabled()); break;
            case Action::stop: p.stopPlayback(); break;
            case Action::start: p.startPlayback(); break;
            case Action::tempo: p.setTempoBpm (a.value); break;
            case Action::modeSwitch:
                // Alternates the orchestrator between its two modes; entering orchestrator mode
                // also presses three keys and leaves them held.
                if (f.orchestrator().getMode() == Orchestrator::orchestrator)
                {
                    f.orchestrator().setMode (Orchestrator::sequencer);
                }
                else
                {
                    f.orchestrator().setMode (Orchestrator::orchestrator);
                    for (int key : { 55, 64, 67 }) // a chord held on the keyboard
                        f.orchestrator().noteOn (key, 0.7f);
                }
                break;
        }
    }

    /** Everything the invariants say about one result; empty when they hold. */
    std::string check (const Result& r) const
    {
        std::ostringstream problems;
        // Notes currently on, keyed by channel 1-16 and pitch.
        std::map<std::pair<int, int>, juce::int64> sounding; // (channel, pitch) -> start sample
        // Index of the next action to check, advancing with the event samples.
        size_t nextAction = 0;
        juce::int64 lastSample = 0;

        for (size_t i = 0; i < r.events.size(); ++i)
        {
            const auto& e = r.events[i];

            // Every transport change but a tempo change ends what sounded:
            // each note sounding before it has its note-off at its sample.
            for (; nextAction < actions.size() && actions[nextAction].sample <= e.sample; ++nextAction)
            {
                const auto& a = actions[nextAction];
                // Start actions are skipped as well as tempo changes.
                if (a.kind == Action::tempo || a.kind == Action::start)
                    continue;

                // Each note sounding at this point must have a note-off on its channel and pitch
                // among the events at exactly the action's sample, scanned from event i on. A
                // note-off at a later sample counts as a problem. Actions after the last event are
                // never reached here, though notes left on are still reported below.
                for (const auto& [key, since] : sounding)
                {
                    bool ended = false;
                    for (size_t j = i; j < r.events.size() && r.events[j].sample == a.sample && ! ended; ++j)
                        ended = (r.events[j].bytes[0] & 0xF0) == 0x80 && (r.events[j].bytes[0] & 0x0F) + 1 == key.first
                                && r.events[j].bytes[1] == key.second;
                    if (! ended)
                        problems << "note " << key.second << " on channel " << key.first << " (from sample " << since
                                 << ") still sounds after action " << (int) a.kind << " at sample " << a.sample << "\n";
                }
            }

            // Events must never go back in session time.
            if (e.sample < lastSample)
                problems << "event at sample " << e.sample << " after one at " << lastSample << "\n";
            lastSample = e.sample;

            const auto type = e.bytes[0] & 0xF0;
            // Channel 1-16 from the status nibble and the second byte as pitch, or -1 when the
            // message has a single byte.
            const std::pair<int, int> key { (e.bytes[0] & 0x0F) + 1, e.bytes.size() > 1 ? e.bytes[1] : -1 };

            if (type == 0x90)
            {
                // A second note-on for a key already sounding is a problem, and the start sample
                // is moved to the newer note-on.
                if (sounding.count (key) > 0)
                    problems << "note-on of sounding note " << key.second << " on channel " << key.first << " at sample " << e.sample << "\n";
                sounding[key] = e.sample;
            }
            else if (type == 0x80)
            {
                // erase returns 0 when the key was not sounding.
                if (sounding.erase (key) == 0)
                    problems << "note-off without a note-on: " << key.second << " on channel " << key.first << " at sample " << e.sample << "\n";
            }
        }

        // Any note still on after the final stop's block never ends.
        for (const auto& [key, since] : sounding)
            problems << "note " << key.second << " on channel " << key.first << " from sample " << since << " never ends\n";

        // The ports get each channel's events in the buffer's order.
        std::array<std::vector<juce::uint32>, 16> expected;
        // Rebuilds each port's expected messages from the buffer in buffer order, padding missing
        // data bytes with 0.
        for (const auto& e : r.events)
            expected[(size_t) (e.bytes[0] & 0x0F)].push_back (
                MidiOutputPort::packShortMessage (e.bytes[0], e.bytes.size() > 1 ? e.bytes[1] : 0, e.bytes.size() > 2 ? e.bytes[2] : 0));
        for (size_t d = 0; d < 16; ++d)
            if (expected[d] != r.ports[d])
                problems << "port " << d << " got " << r.ports[d].size() << " messages, not the buffer's " << expected[d].size()
                         << " in its order\n";

        return problems.str();
    }

    // A one-line summary for test failure messages; the seed alone recreates the session through
    // random().
    std::string describe() const
    {
        std::ostringstream s;
        s << "seed " << seed << ": " << sampleRate << " Hz, " << tempo << " BPM, " << notes.size() << " notes, loop "
          << (loopOn ? "on " : "off ") << loopStartQ << "-" << loopEndQ << ", " << actions.size() << " actions";
        return s.str();
    }
};
} // namespace morvane::test
