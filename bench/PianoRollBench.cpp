// Cost of one paint of the piano roll at the editor's default size, on the
// longest clip (132 quarters) with 10,000 notes and a CC1 and CC11 point every
// 1/32 note. Zoomed in, only the notes and curve samples in view should cost.
#include "BenchInputs.h"
#include "gui/editor/ScoreComponent.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <benchmark/benchmark.h>

using namespace morvane;

namespace
{
using bench::denseClip;

/** Args: number of notes, zoom (1: the whole clip; 5: both axes zoomed in
    and scrolled to the middle), lane (0 velocity, 1 CC1, 2 CC11), curve mode. */
void paintPianoRoll (benchmark::State& state)
{
    ScoreComponent clip (denseClip ((int) state.range (0)));
    PianoRollComponent roll (&clip);
    roll.setSize (1100, 600);

    if (state.range (1) > 1)
    {
        roll.getHorizontalZoomSlider().setValue (5.0, juce::sendNotificationSync);
        roll.getVerticalZoomSlider().setValue (3.0, juce::sendNotificationSync);
        roll.scrollBarMoved (&roll.getHorizontalScrollBar(), roll.getView().maxScrollX() / 2);
        roll.scrollBarMoved (&roll.getVerticalScrollBar(), roll.getView().maxScrollY() / 2);
    }

    roll.setLane ((ControllerLane) state.range (2));
    roll.setCurveMode ((CurveMode) state.range (3));

    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paint (g);
        benchmark::ClobberMemory();
    }

    state.counters["notes"] = (double) state.range (0);
}

/** The same with the buttons, sliders and scroll bars on top, as a repaint of
    the window draws it. */
void paintPianoRollWithChildren (benchmark::State& state)
{
    ScoreComponent clip (denseClip ((int) state.range (0)));
    PianoRollComponent roll (&clip);
    roll.setSize (1100, 600);
    roll.setLane (ControllerLane::cc1);

    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (paintPianoRoll)
    ->ArgNames ({ "notes", "zoom", "lane", "steps" })
    ->Args ({ 10000, 1, 0, 0 })
    ->Args ({ 10000, 1, 1, 0 })
    ->Args ({ 10000, 1, 2, 1 })
    ->Args ({ 10000, 5, 0, 0 })
    ->Args ({ 10000, 5, 1, 0 })
    ->Args ({ 10000, 5, 2, 1 })
    ->Args ({ 1000, 5, 1, 0 })
    ->Args ({ 100000, 5, 1, 0 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (paintPianoRollWithChildren)->Arg (10000)->Unit (benchmark::kMillisecond);
