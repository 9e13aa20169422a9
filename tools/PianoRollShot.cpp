// Renders the main editor with the piano roll open on a clip with chords, a
// melody and CC1/CC11 curves, once per lane and curve mode, into PNG files.
// Usage: morvane_pianoroll_shot [output-folder]
#include "gui/editor/MorvaneVSTEditor.h"
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "gui/pianoroll/PianoRollComponent.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <iostream>

using namespace morvane;

namespace
{
// Builds four four-note chords 1920 ticks apart, each lasting 1800 ticks, with velocities 70, 82,
// 94 and 106 by voice. Over them runs a 16-note melody of 480-tick notes with velocities 60 +
// (i*23) % 67; for i = 3 that gives 60 + 2 = 62. It adds nine CC1 points and five CC11 points.
Clip demoClip()
{
    Clip clip { 1, 4, 8, {}, {}, {} };
    const int chords[][4] = { { 60, 64, 67, 72 }, { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 59, 62, 67 } };

    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < 4; ++v)
            clip.notes.push_back ({ chords[c][v], c * 1920, 1920 - 120, 70 + v * 12 });

    const int melody[] = { 76, 74, 72, 74, 76, 76, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74 };
    for (int i = 0; i < 16; ++i)
        clip.notes.push_back ({ melody[i], i * 480, 480, 60 + (i * 23) % 67 });

    for (int i = 0; i <= 8; ++i) // a swell per bar
        clip.cc1Points.push_back ({ i * 960, i % 4 == 0 ? 20 : 20 + (i % 4) * 30 });

    for (const auto& p : { ControllerPoint { 0, 90 }, ControllerPoint { 1920, 110 }, ControllerPoint { 2880, 64 },
                           ControllerPoint { 4800, 100 }, ControllerPoint { 6720, 40 } })
        clip.cc11Points.push_back (p);

    return clip;
}

// Snapshots the component at scale 1 into a PNG. It returns false when the file cannot be opened
// or written.
bool save (juce::Component& c, const juce::File& file)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI init;
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File::getCurrentWorkingDirectory());
    folder.createDirectory();

    MorvaneVSTProcessor processor (std::make_unique<InMemoryMidiOutputBackend> (juce::StringArray { "loopMIDI Port" }));
    MorvaneVSTEditor editor (processor);
    editor.setVisible (true);
    auto& clip = editor.addClip (demoClip());
    editor.openPianoRoll (&clip);

    auto& roll = *editor.getPianoRoll();
    // The chords sit below the top rows: scroll down to them as a user would.
    roll.scrollBarMoved (&roll.getVerticalScrollBar(), (108 - 80) * 12.0);
    // The scrollbars are updated after the direct scroll so that they match the new position.
    roll.updateScrollbars();

    struct Shot
    {
        ControllerLane lane;
        CurveMode mode;
        const char* name;
    };

    bool ok = true;

    for (const auto& s : { Shot { ControllerLane::cc1, CurveMode::linear, "pianoroll-cc1-linear.png" },
                           Shot { ControllerLane::cc1, CurveMode::steps, "pianoroll-cc1-steps.png" },
                           Shot { ControllerLane::cc11, CurveMode::linear, "pianoroll-cc11-linear.png" },
                           Shot { ControllerLane::cc11, CurveMode::steps, "pianoroll-cc11-steps.png" },
                           Shot { ControllerLane::velocity, CurveMode::linear, "pianoroll-velocity.png" } })
    {
        // The buttons' click handlers are called directly, so lane and curve mode change through
        // the same path a click takes.
        roll.getLaneButton (s.lane).onClick();
        roll.getCurveButton (s.mode).onClick();
        const auto file = folder.getChildFile (s.name);
        // `save` comes first, so every shot is written even after an earlier failure.
        ok = save (editor, file) && ok;
        std::cout << file.getFullPathName() << "\n";
    }

    // A selected note (Select tool) and a note being drawn (Draw tool, still pressed).
    const auto mouse = [&roll] (int x, int y)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> p ((float) x, (float) y);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll, now, p, now, 1, false);
    };
    const auto& view = roll.getView();
    // Gives the vertical middle of the pitch's row.
    const auto yOf = [&view] (int pitch) { return (int) (view.rowTop (pitch) + view.keyHeight() / 2); };

    roll.getToolButton (PianoRollTool::select).onClick();
    // Tick 2400 on pitch 69 lies inside the second chord's note at 1920 to 3720, so this click
    // selects that note.
    roll.mouseDown (mouse ((int) view.tickToX (2400) + 5, yOf (69)));
    roll.mouseUp (mouse ((int) view.tickToX (2400) + 5, yOf (69)));
    roll.getToolButton (PianoRollTool::draw).onClick();
    // Drags from tick 5760 to 7200 on pitch 62. With no `mouseUp`, the note is still being drawn
    // when the snapshot is taken.
    roll.mouseDown (mouse ((int) view.tickToX (5760) + 3, yOf (62)));
    roll.mouseDrag (mouse ((int) view.tickToX (7200) + 3, yOf (62)));
    const auto file = folder.getChildFile ("pianoroll-selected-and-drawing.png");
    ok = save (editor, file) && ok;
    std::cout << file.getFullPathName() << "\n";

    return ok ? 0 : 1;
}
