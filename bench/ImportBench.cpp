// Reading MIDI files of 100k and 1M events into clips: the time must grow in
// proportion to the file. The files are left in the temporary folder
// ("morvane-import-bench") so other readers can be timed on the same bytes.
#include "MidiFileHelpers.h"
#include "core/formats/MidiFileReader.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace morvane;

namespace
{
constexpr int numTracks = 4;

enum Shape
{
    ordered, // note-offs before note-ons at equal ticks, as most writers store them
    legato, // each note-on before the previous note's note-off: the track must be sorted
    held // every key held and never released, then controllers: pairing by search is quadratic
};

test::TrackBody track (Shape shape, int events, int seed)
{
    test::TrackBody t;
    int written = 0;

    if (shape == held)
    {
        for (int key = 0; key < 16 * 128 && written < events; ++key, ++written)
            t.event (0, { 0x90 | (key >> 7), key & 0x7f, 100 });

        for (; written < events; ++written)
            t.event (10, { 0xb0, 7, written & 0x7f });

        return t;
    }

    int previous = -1;

    for (int step = 0; written < events; ++step)
    {
        const auto pitch = 36 + (step * 7 + seed) % 48;

        if (step % 2 == 0 && written < events)
        {
            t.event (0, { 0xb0, step % 4 == 0 ? 1 : 11, step & 0x7f });
            ++written;
        }

        if (shape == legato && previous >= 0)
        {
            t.event (0, { 0x90, pitch, 90 });
            t.event (0, { 0x80, previous, 0 });
        }
        else
        {
            if (previous >= 0)
                t.event (0, { 0x80, previous, 0 });
            t.event (0, { 0x90, pitch, 90 });
        }

        written += previous >= 0 ? 2 : 1;
        previous = pitch;
        t.event (120, { 0xb0, 64, 0 }); // the next step comes later; the reader ignores the pedal
        ++written;
    }

    return t;
}

juce::File fileFor (Shape shape, int events)
{
    static std::map<std::pair<int, int>, juce::File> files;
    auto& f = files[{ shape, events }];

    if (f == juce::File())
    {
        const char* names[] = { "ordered", "legato", "held" };
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvane-import-bench");
        folder.createDirectory();
        f = folder.getChildFile (juce::String (names[shape]) + "-" + juce::String (events) + ".mid");

        std::vector<test::TrackBody> tracks;
        for (int i = 0; i < numTracks; ++i)
            tracks.push_back (track (shape, events / numTracks - 1, i).event (0, { 0xff, 0x2f, 0 }));

        const auto bytes = test::smf (tracks);
        f.replaceWithData (bytes.data(), bytes.size());
    }

    return f;
}

void import (benchmark::State& state, Shape shape)
{
    const auto events = (int) state.range (0);
    const auto file = fileFor (shape, events);
    std::vector<ImportedClip> clips;

    for (auto _ : state)
    {
        readMidiFileClips (file, clips);
        benchmark::DoNotOptimize (clips.data());
    }

    state.SetItemsProcessed (state.iterations() * events);
    state.SetLabel (file.getFullPathName().toStdString());
}

void importOrdered (benchmark::State& state) { import (state, ordered); }
void importLegato (benchmark::State& state) { import (state, legato); }
void importHeld (benchmark::State& state) { import (state, held); }
} // namespace

BENCHMARK (importOrdered)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (importLegato)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (importHeld)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
