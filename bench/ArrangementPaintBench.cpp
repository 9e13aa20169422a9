// Cost of one full repaint of the editor (header, track headers, arrangement
// grid, ruler and every clip component) into an image, with 2,000 clips
// restored from a saved document on 16 tracks, as the window draws it. A
// frame of the 60 Hz display leaves 16 ms.
#include "TestHelpers.h"
#include "gui/editor/MorvaneVSTEditor.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"

#include <benchmark/benchmark.h>

using namespace morvane;

namespace
{
constexpr int numTracks = 16;

/** numClips one-quarter clips spread over the tracks, each with a few notes
    and a CC1 point, none overlapping another on its track. */
std::unique_ptr<juce::XmlElement> documentWith (int numClips)
{
    SavedState::Content content;
    content.numTracks = numTracks;

    for (int k = 0; k < numClips; ++k)
    {
        const int track = k % numTracks + 1;
        const int slot = k / numTracks;
        Clip clip { track, slot % arrangementQuarters, 1, {}, {}, {} };

        for (int n = 0; n < 4; ++n)
            clip.notes.push_back ({ 48 + (k + n * 5) % 36, n * 240, 200, 90 });

        clip.cc1Points.push_back ({ 0, k % 128 });
        content.clips.push_back (std::move (clip));
    }

    return SavedState::write (std::move (content));
}

void paintArrangement (benchmark::State& state)
{
    const auto numClips = (int) state.range (0);

    // The editor saves, and so exports the arrangement, when it closes: not
    // into the user's documents folder.
    const juce::TemporaryFile exportFolder;
    exportFolder.getFile().createDirectory();
    MidiFileWriter::setExportFolder (exportFolder.getFile());

    {
        test::ProcessorFixture f;
        test::setState (*f.processor, *documentWith (numClips));
        MorvaneVSTEditor editor (*f.processor);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }

        state.counters["clips"] = numClips;
        state.SetLabel (std::to_string (editor.getWidth()) + "x" + std::to_string (editor.getHeight()));
    }

    MidiFileWriter::setExportFolder ({});
    exportFolder.getFile().deleteRecursively();
}
} // namespace

BENCHMARK (paintArrangement)->Arg (0)->Arg (2000)->Unit (benchmark::kMillisecond);
