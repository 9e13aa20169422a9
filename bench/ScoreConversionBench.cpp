// Score-to-MIDI conversion speed on a large generated score: 16 parts of 512
// bars, 16 sixteenth cells per bar. `--write-inputs=DIR` also writes the score
// and an ABC tune with the same notes (for comparing with abc2midi, see
// score-vs-abc2midi.sh) and exits.
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// 16 parts of 512 bars of 16 cells make 131,072 cells in all, 8,192 per part.
constexpr int numParts = 16;
constexpr int numBars = 512;
constexpr int cellsPerBar = 16;

// The same generated notes in two texts: the score format the parser reads, and an ABC tune.
struct Inputs
{
    juce::String score, abc;
};

/** One event per run of cells: a note or two-note chord held for 1-4 cells,
    or a rest. Nothing crosses a bar line and all pitches are white keys, so
    the ABC needs neither ties nor accidentals. */
Inputs generate()
{
    static const int whiteKeys[] = { 0, 2, 4, 5, 7, 9, 11 };
    static const char* const letters = "CDEFGAB";
    // A fixed seed gives the same score on every run, so timings and written inputs stay
    // comparable.
    juce::Random random (20261214);

    // Letter plus octave number, pitch / 12 - 1, so 60 becomes "C4"; pitch % 12 is always in
    // whiteKeys because low is a multiple of 12 and pick adds a white-key offset.
    auto scoreName = [] (int pitch) { return juce::String::charToString (letters[std::find (std::begin (whiteKeys), std::end (whiteKeys), pitch % 12) - std::begin (whiteKeys)]) + juce::String (pitch / 12 - 1); };

    auto abcName = [] (int pitch)
    {
        const auto index = std::find (std::begin (whiteKeys), std::end (whiteKeys), pitch % 12) - std::begin (whiteKeys);
        const auto octave = pitch / 12 - 1; // 4 is the octave of middle C
        // ABC octave 4 is uppercase, 5 lowercase, each octave above 5 adds an apostrophe and each
        // below 4 a comma: 84 (octave 6) gives "c'", 36 (octave 2) gives "C,,".
        juce::String name = juce::String::charToString (octave >= 5 ? (juce::juce_wchar) (letters[index] + 32) : (juce::juce_wchar) letters[index]);
        for (int o = 5; o < octave; ++o)
            name << "'";
        for (int o = octave; o < 4; ++o)
            name << ",";
        return name;
    };

    Inputs in;
    in.score << "tempo: 120\ntime_signature: 4/4\ntotal_bars: " << numBars << "\n\n";
    // L:1/16 makes one cell the default ABC length, so one-cell events need no length number.
    in.abc << "X:1\nT:Benchmark\nM:4/4\nL:1/16\nQ:1/4=120\nK:C\n";

    for (int part = 0; part < numParts; ++part)
    {
        in.score << "instrument: Part " << (part + 1) << "\ncell: 1/16\nstart_bar: 0\nend_bar: " << numBars << "\nvoice: 1\n";
        // abc2midi keeps channel 10 for drums unless told otherwise.
        in.abc << "V:" << (part + 1) << "\n%%MIDI channel " << (part + 1) << "\n";
        // Part registers cycle 36, 48, 60, 72; pick spans three octaves above, so the highest
        // pitch is 72 + 24 + 11 = 107.
        const auto low = 36 + (part % 4) * 12;

        for (int bar = 0; bar < numBars; ++bar)
        {
            juce::String line = "|", abcBar;

            for (int cell = 0; cell < cellsPerBar;)
            {
                // The length is clipped to the cells left in the bar: at cell 14 it is at most 2.
                const auto length = juce::jmin (1 + random.nextInt (4), cellsPerBar - cell);
                // kind 0 (one in ten) is a rest, 1 or 2 a two-note chord when the pitches differ,
                // anything else a single note.
                const auto kind = random.nextInt (10);
                const auto lengthText = length > 1 ? juce::String (length) : juce::String();

                if (kind == 0)
                {
                    line << " _ |";
                    abcBar << "z" << lengthText << " ";
                }
                else
                {
                    auto pick = [&] { return low + (random.nextInt (3)) * 12 + whiteKeys[random.nextInt (7)]; };
                    const auto a = pick();
                    auto b = pick();

                    if (kind < 3 && b != a)
                    {
                        line << " " << scoreName (a) << " " << scoreName (b) << " |";
                        abcBar << "[" << abcName (a) << abcName (b) << "]" << lengthText << " ";
                    }
                    else
                    {
                        line << " " << scoreName (a) << " |";
                        abcBar << abcName (a) << lengthText << " ";
                    }
                }

                // Each cell after the first of a held event is written as " - |", so every bar
                // line has exactly 16 cells.
                for (int i = 1; i < length; ++i)
                    line << " - |";

                cell += length;
            }

            in.score << line << "\n";
            // Four bars per ABC line.
            in.abc << abcBar << "|" << ((bar % 4) == 3 ? "\n" : " ");
        }

        in.score << "\n";
    }

    return in;
}

const Inputs& inputs()
{
    // Function-local static: generated once on the first call and shared by every benchmark and by
    // --write-inputs.
    static const Inputs in = generate();
    return in;
}

void parseOnly (benchmark::State& state)
{
    for (auto _ : state)
    {
        morvane::ParsedScore score;
        // A fresh ParsedScore each iteration so parsing never appends to a previous result.
        benchmark::DoNotOptimize (morvane::ScoreParser::parseScore (inputs().score, score));
    }
}

void buildMidiFile (benchmark::State& state)
{
    morvane::ParsedScore score;
    // Parsed once outside the loop, so only building the MIDI file is timed.
    morvane::ScoreParser::parseScore (inputs().score, score);

    for (auto _ : state)
        benchmark::DoNotOptimize (morvane::ScoreMidiWriter::buildMidiFile (score).getNumTracks());
}

void parseAndWriteToFile (benchmark::State& state)
{
    // The whole path including disk writing; each iteration overwrites this temporary file, and
    // its size after the last one becomes the bytes counter.
    juce::TemporaryFile out (".mid");

    for (auto _ : state)
    {
        morvane::ParsedScore score;
        morvane::ScoreParser::parseScore (inputs().score, score);
        benchmark::DoNotOptimize (morvane::ScoreMidiWriter::writeMidiFile (score, out.getFile()));
    }

    state.counters["bytes"] = (double) out.getFile().getSize();
}

BENCHMARK (parseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (buildMidiFile)->Unit (benchmark::kMillisecond);
BENCHMARK (parseAndWriteToFile)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        // 15 is the length of "--write-inputs="; argv[i] + 15 is the folder, resolved against the
        // working directory, and the benchmarks are skipped.
        if (std::strncmp (argv[i], "--write-inputs=", 15) == 0)
        {
            const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i] + 15);
            dir.createDirectory();
            const auto ok = dir.getChildFile ("bench-score.txt").replaceWithText (inputs().score)
                            && dir.getChildFile ("bench-score.abc").replaceWithText (inputs().abc);
            // Exit status 1 if either file could not be written.
            return ok ? 0 : 1;
        }
    }

    inputs(); // generated once, outside the timings
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
