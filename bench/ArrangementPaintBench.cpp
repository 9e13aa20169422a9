// Cost of one full repaint of the editor (header, track headers, arrangement
// grid, ruler and the clip layer) into an image, with 2,000 clips
// restored from a saved document on 16 tracks, as the window draws it. A
// frame of the 60 Hz display leaves 16 ms.
#include "BenchInputs.h"
#include "TestHelpers.h"
#include "gui/editor/MorvaneVSTEditor.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"

#include <benchmark/benchmark.h>

using namespace morvane;

namespace
{
using bench::denseDocument;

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
        test::setState (*f.processor, *denseDocument (numClips));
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
