// Renders the piano roll's paint of the benchmark's dense clip (10,000 notes,
// the whole clip in view) and of a small clip, once per lane, and the whole
// editor holding the benchmark's 2,000 clips, into PNG files, so that a change
// of the paint code can be compared pixel by pixel with the images of the code
// before it.
// Usage: morvane_paint_shot OUTPUT-FOLDER
//        morvane_paint_shot --compare FOLDER-A FOLDER-B
//          (per image: pixels that differ, and by how much at most)
#include "../bench/BenchInputs.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/StateBlob.h"
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/editor/MorvaneVSTEditor.h"
#include "gui/editor/ScoreComponent.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <iostream>

using namespace morvane;

namespace
{
using bench::denseClip;

// Deterministic from seed 21. It gives 40 notes with pitches 48 to 83, starts on a 480-tick grid
// from 0 to 7200, lengths 240 to 960 and velocities 1 to 127. It also gives nine CC1 points every
// 960 ticks from 0 to 7680.
Clip smallClip()
{
    Clip clip{ 1, 4, 8, {}, {}, {} };
    juce::Random random (21);

    for (int i = 0; i < 40; ++i)
        clip.notes.push_back ({ 48 + random.nextInt (36), random.nextInt (16) * 480, 240 + random.nextInt (4) * 240, 1 + random.nextInt (127) });

    for (int i = 0; i <= 8; ++i)
        clip.cc1Points.push_back ({ i * 960, random.nextInt (128) });

    return clip;
}

bool save (const juce::Image& image, const juce::File& file)
{
    // A JUCE `FileOutputStream` appends to an existing file, so the old image is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
        return true;

    std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return false;
}

// Loads the 2,000-clip document into a processor through a state blob round trip, then paints the
// whole editor. Returns false when the PNG cannot be written.
bool renderArrangement (const juce::File& file)
{
    // The editor exports the arrangement when it closes: not into the user's documents.
    const juce::TemporaryFile exportFolder;
    exportFolder.getFile().createDirectory();
    MidiFileWriter::setExportFolder (exportFolder.getFile());
    bool ok = false;

    {
        // The processor and editor live in this scope so that they are destroyed, and the
        // arrangement exported, while the export folder still points at the temporary folder.
        MorvaneVSTProcessor processor (std::make_unique<InMemoryMidiOutputBackend> (juce::StringArray{ "loopMIDI Port" }));
        juce::MemoryBlock blob;
        StateBlob::write (*bench::denseDocument (2000), blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        MorvaneVSTEditor editor (processor);
        // The image starts cleared to transparent.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
        }
        ok = save (image, file);
    }

    // The export folder is reset and removed on both the success and the failure path.
    MidiFileWriter::setExportFolder ({});
    exportFolder.getFile().deleteRecursively();
    return ok;
}

// Writes one arrangement image and six piano roll images, two clips times three lanes. It stops
// with 1 at the first image that cannot be written.
int render (const juce::File& folder)
{
    folder.createDirectory();

    if (! renderArrangement (folder.getChildFile ("arrangement-2000.png")))
        return 1;

    const std::pair<const char*, Clip> clips[] = { { "dense", denseClip (10000) }, { "small", smallClip() } };
    const char* lanes[] = { "velocity", "cc1", "cc11" };

    for (const auto& [name, value] : clips)
    {
        for (int lane = 0; lane < 3; ++lane)
        {
            // Each image gets a new ScoreComponent and PianoRollComponent, so no state from an
            // earlier lane carries over.
            ScoreComponent clip (value);
            PianoRollComponent roll (&clip);
            roll.setSize (1100, 600);
            // The file name is taken from `lanes` by the same index cast here to ControllerLane.
            roll.setLane ((ControllerLane) lane);

            juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
            {
                juce::Graphics g (image);
                // Only the roll's own `paint` runs, not the paint of its child components.
                roll.paint (g);
            }

            if (! save (image, folder.getChildFile (juce::String ("pianoroll-") + name + "-" + lanes[lane] + ".png")))
                return 1;
        }
    }

    return 0;
}

// Walks the PNG files of folder A only, so files found only in B are not reported. It returns 1
// when an image is missing, unreadable or of another size. Pixel differences alone leave the
// result at 0.
int compare (const juce::File& a, const juce::File& b)
{
    int result = 0;

    for (const auto& fileA : a.findChildFiles (juce::File::findFiles, false, "*.png"))
    {
        const auto imageA = juce::ImageFileFormat::loadFrom (fileA);
        const auto imageB = juce::ImageFileFormat::loadFrom (b.getChildFile (fileA.getFileName()));

        if (! imageA.isValid() || ! imageB.isValid() || imageA.getBounds() != imageB.getBounds())
        {
            std::cout << fileA.getFileName() << ": missing or of another size\n";
            result = 1;
            continue;
        }

        int differing = 0, beyondAntiAliasing = 0, largest = 0;
        juce::Rectangle<int> where;

        for (int y = 0; y < imageA.getHeight(); ++y)
        {
            for (int x = 0; x < imageA.getWidth(); ++x)
            {
                const auto pa = imageA.getPixelAt (x, y), pb = imageB.getPixelAt (x, y);
                // The difference is the largest per-channel difference, and alpha is ignored. For
                // example, (10, 20, 30) against (12, 20, 25) gives 5.
                const auto d = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()), std::abs (pa.getBlue() - pb.getBlue()));
                differing += d > 0 ? 1 : 0;

                if (d > 0)
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });

                beyondAntiAliasing += d > 16 ? 1 : 0;
                largest = juce::jmax (largest, d);
            }
        }

        std::cout << fileA.getFileName() << ": " << differing << " pixels differ, " << beyondAntiAliasing
                  << " by more than 16 of 255, at most by " << largest
                  << (differing > 0 ? ", within " + where.toString().toStdString() : std::string()) << "\n";
    }

    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // The `--compare` form needs exactly four arguments. Folder paths are resolved against the
    // working directory.
    if (argc == 4 && juce::String (argv[1]) == "--compare")
        return compare (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                        juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    if (argc != 2)
    {
        std::cerr << "Usage: morvane_paint_shot OUTPUT-FOLDER | --compare FOLDER-A FOLDER-B\n";
        return 2;
    }

    return render (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
}
