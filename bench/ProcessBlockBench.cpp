// Cost of one processBlock while playing, for snapshots of different sizes at
// the same note density: the cost must not grow with the arrangement's size.
#include "TestHelpers.h"
#include "core/music/Arpeggiator.h"

#include <benchmark/benchmark.h>

using namespace morvane;

namespace
{
// Sixteen tracks with notes round-robin over them, so each group of 16 consecutive notes starts at
// the same time on every track.
constexpr int numTracks = 16;
constexpr double spacingQ = 0.25; // each track starts a note every quarter of a beat

void processBlocks (benchmark::State& state, bool orchestrated)
{
    const auto numNotes = (int) state.range (0);
    // The 512-sample block size given here matches the audio buffer each timed processBlock call
    // receives.
    test::ProcessorFixture f (test::loopMidiNames(), 48000.0, 512);
    auto& p = *f.processor;

    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    notes.reserve ((size_t) numNotes);

    for (int k = 0; k < numNotes; ++k)
    {
        const int track = k % numTracks;
        const double start = (k / numTracks) * spacingQ;
        // Each note lasts 0.2 quarters, less than the 0.25 spacing, so notes on one track never
        // overlap; the channel is track + 1 and pitches cycle through 36 to 83.
        notes.push_back ({ track, track + 1, 36 + (k % 48), 100, start, start + 0.2, true });

        // Every fourth note also gets a controller point, alternating CC1 (k a multiple of 8) and
        // CC11, with value k % 128.
        if (k % 4 == 0)
            controllers.push_back ({ track, track + 1, k % 8 == 0 ? 1 : 11, k % 128, start });
    }

    // Integer division keeps only the full rows: 100 notes give 6 rows and a span of 1.5 quarters.
    const double spanQ = (numNotes / numTracks) * spacingQ;
    f.engine().setSchedule (notes, controllers);

    std::vector<std::unique_ptr<Arpeggiator>> arps;
    auto& o = f.orchestrator();
    o.resetTracks (numTracks);

    if (orchestrated)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            arps.push_back (std::make_unique<Arpeggiator>());
            arps.back()->setMode (t % 2 == 0 ? 1 : 0); // half the tracks arpeggiate
        }

        // Tracks outside the vector get no arpeggiator (nullptr) rather than an out-of-range read.
        f.engine().setArpeggiatorProvider ([&arps] (int t) { return t >= 0 && t < (int) arps.size() ? arps[(size_t) t].get() : nullptr; });
        o.setMode (Orchestrator::orchestrator);
        // A five-note chord is held so the orchestrator has notes to work with in every timed
        // block.
        for (int n : { 48, 55, 60, 64, 67 })
            o.noteOn (n, 0.8f);
    }

    p.startPlayback();
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Playback wraps to the start once it passes the schedule, so every timed block runs
        // inside the notes instead of past them in silence.
        if (p.getPositionQ() >= spanQ)
            p.setPositionQ (0.0);

        // Cleared each block so the output does not accumulate events across iterations.
        midi.clear();
        p.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }

    state.counters["notes"] = numNotes;
}

void sequencer (benchmark::State& state) { processBlocks (state, false); }
void orchestrator (benchmark::State& state) { processBlocks (state, true); }
} // namespace

// The same density at three sizes: the per-block time should stay flat from 100 to 100,000 notes.
BENCHMARK (sequencer)->Arg (100)->Arg (10000)->Arg (100000);
BENCHMARK (orchestrator)->Arg (100)->Arg (10000)->Arg (100000);

int main (int argc, char** argv)
{
    // JUCE's message manager and GUI subsystems are set up before any benchmark runs and released
    // when main returns.
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
