#include "EditorFixture.h"
#include "gui/editor/ScoreComponent.h"
#include "core/model/ControllerLane.h"
#include "gui/pianoroll/PianoRollComponent.h"
#include "gui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;

namespace
{
/** The mapping of a 1100 × 600 piano roll on a 4-quarter clip: note area
    (60, 50, 1040, 430), lane (60, 480, 1040, 120), 1040 px for 3840 ticks. */
PianoRollView standardView()
{
    PianoRollView v;
    v.noteArea = { 60, 50, 1040, 430 };
    v.laneArea = { 60, 480, 1040, 120 };
    v.clipLengthQ = 4;
    return v;
}

NoteList noteList (std::initializer_list<Note> notes)
{
    NoteList list;
    for (const auto& n : notes)
        list.push_back (std::make_unique<Note> (n));
    return list;
}

std::vector<Note> valuesOf (const NoteList& list)
{
    std::vector<Note> out;
    for (const auto& n : list)
        out.push_back (*n);
    return out;
}

/** A piano roll on its own clip, with synthesised mouse events. */
struct PianoRoll : public ::testing::Test
{
    PianoRoll() { open ({ 1, 8, 4, {}, {}, {} }); }

    void open (Clip value, int width = 1100, int height = 600)
    {
        roll.reset();
        clip = std::make_unique<ScoreComponent> (std::move (value));
        roll = std::make_unique<PianoRollComponent> (clip.get());
        roll->setSize (width, height);
        // The roll opens centred on the notes; these tests count rows from the top.
        roll->scrollBarMoved (&roll->getVerticalScrollBar(), 0.0);
        roll->updateScrollbars();
    }

    PianoRollComponent& pr() { return *roll; }
    const PianoRollView& view() { return roll->getView(); }

    juce::MouseEvent mouse (juce::Point<int> p, juce::ModifierKeys mods = {}) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, roll.get(), roll.get(), now, p.toFloat(), now, 1, false };
    }

    void press (juce::Point<int> p) { roll->mouseDown (mouse (p)); }
    void drag (juce::Point<int> p) { roll->mouseDrag (mouse (p)); }
    void release (juce::Point<int> p) { roll->mouseUp (mouse (p)); }

    void gesture (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        drag (to);
        release (to);
    }

    void wheel (float deltaY, juce::ModifierKeys mods)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        roll->mouseWheelMove (mouse ({ 500, 200 }, mods), d);
    }

    void useTool (PianoRollTool t) { roll->getToolButton (t).onClick(); }
    void useLane (ControllerLane l) { roll->getLaneButton (l).onClick(); }
    void useGrid (int id) { roll->getGridBox().setSelectedId (id, juce::dontSendNotification); }

    /** A pixel column that reads the given tick (a multiple of 120). */
    int xOf (int tick) { return (int) std::ceil (view().tickToX (tick)) + 1; }
    /** The middle of the row of a pitch. */
    int yOf (int pitch) { return (int) (view().rowTop (pitch) + view().keyHeight() / 2); }
    juce::Point<int> at (int tick, int pitch) { return { xOf (tick), yOf (pitch) }; }
    /** A point in the lane at the given tick, dy pixels below the lane's top. */
    juce::Point<int> inLane (int tick, int dy) { return { xOf (tick), view().laneArea.getY() + dy }; }

    const Note& note (int i) { return *roll->getEditNotes()[(size_t) i]; }

    std::unique_ptr<ScoreComponent> clip;
    std::unique_ptr<PianoRollComponent> roll;
};
} // namespace

//==============================================================================
// The mapping, without a window.

TEST (PianoRollView, XToTickCutsTo32ndsAndStaysInTheClip)
{
    struct Case
    {
        float x, scrollX, zoomX;
        int tick;
    };

    for (const auto& c : { Case { 60, 0, 1, 0 },
                           Case { 20, 0, 1, 0 },        // left of the note area
                           Case { 190, 0, 1, 480 },     // exactly on tick 480
                           Case { 222, 0, 1, 480 },     // 598.2 is cut to 480
                           Case { 1099, 0, 1, 3720 },
                           Case { 2000, 0, 1, 3839 },   // past the end: the clip's last tick
                           Case { 60, 1040, 2, 1920 },  // zoomed in and scrolled half-way
                           Case { 61, 1040, 2, 1920 } })
    {
        auto v = standardView();
        v.scrollX = c.scrollX;
        v.zoomX = c.zoomX;
        EXPECT_EQ (v.xToTick (c.x), c.tick) << "x " << c.x << " scroll " << c.scrollX << " zoom " << c.zoomX;
    }
}

TEST (PianoRollView, YToPitchReadsRowsFromTheTop)
{
    struct Case
    {
        float y, scrollY, zoomY;
        int pitch;
    };

    for (const auto& c : { Case { 50, 0, 1, 108 },
                           Case { 61.9f, 0, 1, 108 },
                           Case { 62, 0, 1, 107 },
                           Case { 50, 12, 1, 107 },
                           Case { 56, 0, 0.5f, 107 },
                           Case { 50 + 87 * 12, 0, 1, 21 },
                           Case { 50 + 88 * 12, 0, 1, -1 }, // below the lowest row
                           Case { 26, 0, 1, -1 } })         // two rows above the top
    {
        auto v = standardView();
        v.scrollY = c.scrollY;
        v.zoomY = c.zoomY;
        EXPECT_EQ (v.yToPitch (c.y), c.pitch) << "y " << c.y;
    }
}

TEST (PianoRollView, SnapTickGoesToTheNearestGridLine)
{
    struct Case
    {
        int grid, tick, snapped;
    };

    for (const auto& c : { Case { 240, 100, 0 }, Case { 240, 120, 240 }, Case { 320, 480, 640 }, Case { 320, 479, 320 },
                           Case { 160, 80, 160 }, Case { 960, 479, 0 }, Case { 960, 480, 960 }, Case { 640, 1280, 1280 } })
    {
        auto v = standardView();
        v.gridTicks = c.grid;
        EXPECT_EQ (v.snapTick (c.tick), c.snapped) << c.tick << " on grid " << c.grid;
    }
}

TEST (PianoRollView, NoteAtHitsInsideTheRowMarginsAndSkipsHiddenPitches)
{
    const auto v = standardView();
    // Pitch 100: row top 146; start 960 and 960 long: x 320 to 580.
    const auto notes = noteList ({ { 100, 960, 960, 100 }, { 100, 1440, 960, 90 }, { 10, 0, 3840, 100 } });

    struct Case
    {
        float x, y;
        int index; // -1: none
    };

    for (const auto& c : { Case { 320, 150, 0 }, Case { 319, 150, -1 }, Case { 579, 150, 0 }, // the first of two overlapping notes
                           Case { 580, 150, 1 }, Case { 400, 147, -1 }, Case { 400, 148, 0 }, Case { 400, 155, 0 },
                           Case { 400, 156, -1 }, Case { 400, v.rowTop (10) + 6, -1 } }) // pitch 10 is never found
    {
        const auto* hit = v.noteAt (notes, c.x, c.y);
        const auto* expected = c.index < 0 ? nullptr : notes[(size_t) c.index].get();
        EXPECT_EQ (hit, expected) << "at " << c.x << ", " << c.y;
    }

    // The resize handle is the right 15% (39 of 260 px), over the whole row.
    const auto single = noteList ({ { 100, 960, 960, 100 } });
    EXPECT_EQ (v.resizeHandleAt (single, 540, 150), nullptr);
    EXPECT_NE (v.resizeHandleAt (single, 541, 146), nullptr);
    EXPECT_NE (v.resizeHandleAt (single, 580, 158), nullptr);
    EXPECT_EQ (v.resizeHandleAt (single, 581, 150), nullptr);
}

TEST (PianoRollView, LaneValuesHaveMarginsAndTicksSnapToTheGrid)
{
    auto v = standardView();

    struct Case
    {
        int dy, value;
    };

    for (const auto& c : { Case { 0, 127 }, Case { 2, 127 }, Case { 5, 127 }, Case { 60, 63 }, Case { 115, 0 }, Case { 118, 0 } })
        EXPECT_EQ (v.laneValueAt ((float) (480 + c.dy)), c.value) << "dy " << c.dy;

    v.gridTicks = 960;
    EXPECT_EQ (v.laneTickAt (250), 960);  // reads 701
    EXPECT_EQ (v.laneTickAt (180), 0);    // reads 443
    EXPECT_EQ (v.laneTickAt (10), 0);     // left of the lane
    v.gridTicks = 240;
    EXPECT_EQ (v.laneTickAt (250), 720);
}

//==============================================================================
// Controller values on plain lists.

TEST (Lanes, CurveValueBetweenAndBeyondPoints)
{
    const std::vector<ControllerPoint> single { { 960, 100 } };
    const std::vector<ControllerPoint> ramp { { 0, 0 }, { 960, 127 } };
    const std::vector<ControllerPoint> fall { { 960, 100 }, { 1920, 20 } };

    struct Case
    {
        const std::vector<ControllerPoint>* points;
        int tick;
        int linear, steps;
    };

    for (const auto& c : { Case { &single, 0, 100, 100 }, Case { &single, 960, 100, 100 }, Case { &single, 3840, 100, 100 },
                           Case { &ramp, 480, 63, 0 }, Case { &ramp, 840, 111, 0 }, Case { &ramp, 960, 127, 127 },
                           Case { &ramp, 3000, 127, 127 }, Case { &fall, 1440, 60, 100 }, Case { &fall, 1800, 30, 100 },
                           Case { &fall, 120, 100, 100 } })
    {
        EXPECT_EQ (Lanes::curveValueAt (*c.points, c.tick, CurveMode::linear), c.linear) << "tick " << c.tick;
        EXPECT_EQ (Lanes::curveValueAt (*c.points, c.tick, CurveMode::steps), c.steps) << "tick " << c.tick;
    }
}

TEST (Lanes, SetPointUpdatesANearPointOrInsertsInTickOrder)
{
    std::vector<ControllerPoint> points { { 1920, 10 }, { 0, 20 }, { 960, 30 } }; // insertion order, as in a clip

    Lanes::setPoint (points, 1000, 99); // 40 from 960: updated in place
    EXPECT_EQ (points, (std::vector<ControllerPoint> { { 1920, 10 }, { 0, 20 }, { 960, 99 } }));

    Lanes::setPoint (points, 1200, 50); // exactly 240 from 960: a new point, then the list is sorted
    EXPECT_EQ (points, (std::vector<ControllerPoint> { { 0, 20 }, { 960, 99 }, { 1200, 50 }, { 1920, 10 } }));

    Lanes::setPoint (points, 1080, 1); // 120 from both 960 and 1200: the first in the list
    EXPECT_EQ (points[1].value, 1);
    EXPECT_EQ (points[2].value, 50);
}

TEST (Lanes, EraseTakesTheNearestPointUnder480Ticks)
{
    std::vector<ControllerPoint> points { { 0, 1 }, { 960, 2 }, { 1440, 3 } };

    EXPECT_FALSE (Lanes::erasePoint (points, 1920)); // 480 away
    EXPECT_TRUE (Lanes::erasePoint (points, 1200));  // tie between 960 and 1440: the earlier goes
    EXPECT_EQ (points, (std::vector<ControllerPoint> { { 0, 1 }, { 1440, 3 } }));
    EXPECT_TRUE (Lanes::erasePoint (points, 1919));
    EXPECT_EQ (points, (std::vector<ControllerPoint> { { 0, 1 } }));

    std::vector<ControllerPoint> none;
    EXPECT_FALSE (Lanes::erasePoint (none, 0));
}

TEST (Lanes, VelocityReachesTheNearestNoteStartOfAnyPitch)
{
    const auto notes = noteList ({ { 60, 960, 240, 100 }, { 10, 1920, 240, 100 }, { 64, 2880, 240, 100 } });

    EXPECT_EQ (Lanes::noteForVelocity (notes, 0), nullptr);              // 960 away
    EXPECT_EQ (Lanes::noteForVelocity (notes, 1), notes[0].get());
    EXPECT_EQ (Lanes::noteForVelocity (notes, 1440), notes[0].get());    // tie: the earlier
    EXPECT_EQ (Lanes::noteForVelocity (notes, 1900), notes[1].get());    // pitch 10 included
    EXPECT_EQ (Lanes::noteForVelocity ({}, 0), nullptr);
}

//==============================================================================
// The component.

TEST_F (PianoRoll, StartsWithCopiesDefaultsAndLayout)
{
    open ({ 2, 8, 4, { { 60, 0, 960, 90 }, { 64, 0, 960, 80 } }, { { 0, 10 } }, { { 960, 20 } } });

    EXPECT_EQ (valuesOf (pr().getEditNotes()), clip->clip.notes);
    EXPECT_EQ (pr().getEditCc1Points(), clip->clip.cc1Points);
    EXPECT_EQ (pr().getEditCc11Points(), clip->clip.cc11Points);
    EXPECT_EQ (pr().getTool(), PianoRollTool::draw);
    EXPECT_EQ (pr().getLane(), ControllerLane::velocity);
    EXPECT_EQ (pr().getCurveMode(), CurveMode::linear);
    EXPECT_EQ (pr().getGridBox().getSelectedId(), 3);
    EXPECT_EQ (pr().getGridBox().getText(), "1/16");
    EXPECT_EQ (view().gridTicks, 240);
    EXPECT_EQ (pr().getVerticalZoomSlider().getValue(), 1.0);
    EXPECT_EQ (pr().getHorizontalZoomSlider().getValue(), 1.0);
    EXPECT_EQ (pr().getGridLabel().getText(), "Q:");
    EXPECT_EQ (pr().getCloseButton().getButtonText(), "X");
    EXPECT_EQ (pr().getCloseButton().findColour (juce::TextButton::buttonColourId).getARGB(), 0xff8b0000u);

    struct Toggle
    {
        juce::TextButton& button;
        const char* text;
        juce::uint32 onColour;
        bool on;
    };

    for (const auto& t : { Toggle { pr().getToolButton (PianoRollTool::draw), "Draw", 0xff20b2aa, true },
                           Toggle { pr().getToolButton (PianoRollTool::select), "Select", 0xff20b2aa, false },
                           Toggle { pr().getToolButton (PianoRollTool::resize), "Resize", 0xff20b2aa, false },
                           Toggle { pr().getToolButton (PianoRollTool::erase), "Erase", 0xff20b2aa, false },
                           Toggle { pr().getLaneButton (ControllerLane::velocity), "Velocity", 0xffffa500, true },
                           Toggle { pr().getLaneButton (ControllerLane::cc1), "CC1 Mod", 0xff00ffff, false },
                           Toggle { pr().getLaneButton (ControllerLane::cc11), "CC11 Expr", 0xffff00ff, false },
                           Toggle { pr().getCurveButton (CurveMode::linear), "Linear", 0xffffd700, true },
                           Toggle { pr().getCurveButton (CurveMode::steps), "Steps", 0xffffd700, false } })
    {
        EXPECT_EQ (t.button.getButtonText(), t.text);
        EXPECT_EQ (t.button.getToggleState(), t.on) << t.text;
        EXPECT_EQ (t.button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff2f4f4fu) << t.text;
        EXPECT_EQ (t.button.findColour (juce::TextButton::buttonOnColourId).getARGB(), t.onColour) << t.text;
    }

    using R = juce::Rectangle<int>;
    // The tools leave the title room and end above the bar numbers; the
    // scroll bars and zoom sliders lie beside the notes, the curve buttons
    // beside the lane.
    EXPECT_EQ (pr().getCloseButton().getBounds(), R (1050, 6, 40, 28));
    EXPECT_EQ (pr().getToolButton (PianoRollTool::erase).getBounds(), R (680, 6, 70, 28));
    EXPECT_EQ (pr().getGridBox().getBounds(), R (795, 6, 90, 28));
    EXPECT_EQ (pr().getTitleArea(), R (10, 6, 420, 28));
    EXPECT_EQ (pr().getKeyboardArea(), R (0, 50, 60, 416));
    EXPECT_EQ (view().noteArea, R (60, 50, 1026, 416));
    EXPECT_EQ (view().laneArea, R (60, 480, 1040, 120));
    EXPECT_EQ (pr().getVerticalScrollBar().getBounds(), R (1086, 50, 14, 416));
    EXPECT_EQ (pr().getHorizontalScrollBar().getBounds(), R (60, 466, 878, 14));
    EXPECT_EQ (pr().getVerticalZoomSlider().getBounds(), R (942, 466, 70, 14));
    EXPECT_EQ (pr().getHorizontalZoomSlider().getBounds(), R (1016, 466, 70, 14));
    EXPECT_EQ (pr().getLaneButton (ControllerLane::cc11).getBounds(), R (3, 528, 55, 21));
    EXPECT_EQ (pr().getCurveButton (CurveMode::steps).getBounds(), R (3, 574, 55, 21));
    EXPECT_EQ (pr().getVerticalScrollBar().getCurrentRange(), juce::Range<double> (0.0, 416.0));
    EXPECT_EQ (pr().getVerticalScrollBar().getMaximumRangeLimit(), 1056.0);
}

TEST_F (PianoRoll, TitleAndKeyLabels)
{
    // Bars counted from 1 as in the rulers and the grid's "Misura" labels;
    // the last bar is the one the clip's last quarter lies in.
    EXPECT_EQ (PianoRollComponent::titleText (8, 4), "Piano Roll - Clip: Bar 3 to 3 (Length: 1 bars, 4 quarters)");
    EXPECT_EQ (PianoRollComponent::titleText (5, 6), "Piano Roll - Clip: Bar 2 to 3 (Length: 1 bars, 6 quarters)");
    EXPECT_EQ (PianoRollComponent::titleText (0, 1), "Piano Roll - Clip: Bar 1 to 1 (Length: 0 bars, 1 quarters)");
    // Middle C is C4, as in the score format and the input display.
    EXPECT_EQ (PianoRollComponent::keyLabel (60), "C4");
    EXPECT_EQ (PianoRollComponent::keyLabel (24), "C1");
    EXPECT_EQ (PianoRollComponent::keyLabel (108), "C8");
}

TEST_F (PianoRoll, ToolLaneAndCurveButtonsAreExclusive)
{
    useTool (PianoRollTool::erase);
    EXPECT_EQ (pr().getTool(), PianoRollTool::erase);
    EXPECT_TRUE (pr().getToolButton (PianoRollTool::erase).getToggleState());
    EXPECT_FALSE (pr().getToolButton (PianoRollTool::draw).getToggleState());

    useLane (ControllerLane::cc11);
    EXPECT_EQ (pr().getLane(), ControllerLane::cc11);
    EXPECT_TRUE (pr().getLaneButton (ControllerLane::cc11).getToggleState());
    EXPECT_FALSE (pr().getLaneButton (ControllerLane::velocity).getToggleState());

    pr().getCurveButton (CurveMode::steps).onClick();
    EXPECT_EQ (pr().getCurveMode(), CurveMode::steps);
    EXPECT_FALSE (pr().getCurveButton (CurveMode::linear).getToggleState());
}

TEST_F (PianoRoll, DrawStartsAtTheNearestGridLineWithOneGridStep)
{
    struct Case
    {
        int gridId, pointerTick, start, length;
    };

    for (const auto& c : { Case { 6, 480, 640, 320 }, // "1/8T": half-way between 320 and 640
                           Case { 3, 120, 240, 240 },
                           Case { 3, 960, 960, 240 },
                           Case { 1, 360, 0, 960 },
                           Case { 4, 3720, 3720, 120 } })
    {
        open ({ 1, 8, 4, {}, {}, {} });
        useGrid (c.gridId);
        const auto p = at (c.pointerTick, 90);
        press (p);
        ASSERT_NE (pr().getPendingNote(), nullptr);
        EXPECT_TRUE (pr().getEditNotes().empty()); // not in the list until the release
        release (p);

        ASSERT_EQ (pr().getEditNotes().size(), 1u) << "grid " << c.gridId;
        EXPECT_EQ (note (0), (Note { 90, c.start, c.length, 100 })) << "grid " << c.gridId << " tick " << c.pointerTick;
        EXPECT_EQ (pr().getPendingNote(), nullptr);
    }
}

TEST_F (PianoRoll, DrawPressesOffTheKeyboardCreateNothing)
{
    // Tall enough that the note area runs on below the lowest row.
    open ({ 1, 8, 4, {}, {}, {} }, 1100, 1300);
    ASSERT_GT (view().noteArea.getBottom(), 50 + 88 * 12 + 10);

    for (const auto& p : { juce::Point<int> (500, 50 + 88 * 12 + 3), // below the lowest row, inside the note area
                           juce::Point<int> (500, 45),                // above the top row, in the header
                           juce::Point<int> (30, 300) })              // on the keyboard
    {
        gesture (p, p + juce::Point<int> (100, 0));
        EXPECT_TRUE (pr().getEditNotes().empty()) << p.toString();
        EXPECT_EQ (pr().getPendingNote(), nullptr);
    }

    gesture ({ 500, 50 + 87 * 12 + 6 }, { 500, 50 + 87 * 12 + 6 }); // the lowest row itself
    ASSERT_EQ (pr().getEditNotes().size(), 1u);
    EXPECT_EQ (note (0).pitch, 21);
}

TEST_F (PianoRoll, DrawDragSetsTheLengthButNeverBelowOneStepOrPastTheClip)
{
    press (at (960, 90));
    drag (at (1920, 90));
    EXPECT_EQ (pr().getPendingNote()->lengthTicks, 960);
    drag (at (0, 90)); // left of the start: unchanged
    EXPECT_EQ (pr().getPendingNote()->lengthTicks, 960);
    drag (at (960, 90)); // on the start: unchanged too
    EXPECT_EQ (pr().getPendingNote()->lengthTicks, 960);
    drag ({ 5000, yOf (90) });
    release ({ 5000, yOf (90) });
    EXPECT_EQ (note (0), (Note { 90, 960, 3840 - 960, 100 }));
}

TEST_F (PianoRoll, ResizeKeepsOneGridStepAndTheClipEnd)
{
    struct Case
    {
        int x; // where the drag ends
        int length;
    };

    // The note starts off the grid, at 1000, so that the clip's end and the
    // grid disagree at the right.
    for (const auto& c : { Case { 0, 240 },       // far left: one grid step
                           Case { 467, 480 },     // reads 1440: 440 + 120 cut to 480
                           Case { 5000, 2840 } }) // far right: up to the clip's end, off the grid
    {
        open ({ 1, 8, 4, { { 100, 1000, 960, 100 }, { 90, 0, 960, 100 } }, {}, {} });
        useTool (PianoRollTool::resize);
        press ({ (int) view().tickToX (1960) - 1, yOf (100) }); // just inside the note's right edge
        EXPECT_EQ (pr().getSelectedNote(), &note (0));
        drag ({ c.x, yOf (100) });
        release ({ c.x, yOf (100) });
        EXPECT_EQ (note (0).lengthTicks, c.length) << "x " << c.x;
        EXPECT_EQ (note (0).startTick, 1000);
        EXPECT_EQ (note (1).lengthTicks, 960);
    }

    // A press beside every handle starts nothing.
    open ({ 1, 8, 4, { { 100, 960, 960, 100 } }, {}, {} });
    useTool (PianoRollTool::resize);
    gesture ({ 400, yOf (100) }, { 900, yOf (100) });
    EXPECT_EQ (note (0).lengthTicks, 960);
    EXPECT_EQ (pr().getSelectedNote(), nullptr);
}

TEST_F (PianoRoll, MovingKeepsTheGrabOffsetAndStopsAtTheKeyboardEnds)
{
    open ({ 1, 8, 4, { { 100, 960, 960, 100 } }, {}, {} });
    useTool (PianoRollTool::select);

    press (at (1440, 100)); // half-way along the note
    ASSERT_EQ (pr().getSelectedNote(), &note (0));
    EXPECT_TRUE (pr().isMoving());

    drag (at (2400, 95)); // the pointer moved 960 ticks and five rows down
    EXPECT_EQ (note (0).startTick, 1920);
    EXPECT_EQ (note (0).pitch, 95);

    drag (at (480, 95)); // would start before the clip: stops at 0
    EXPECT_EQ (note (0).startTick, 0);

    drag ({ xOf (1440), -500 });
    EXPECT_EQ (note (0).pitch, 108);
    drag ({ xOf (1440), 5000 });
    EXPECT_EQ (note (0).pitch, 21);

    release ({ xOf (1440), 5000 });
    EXPECT_FALSE (pr().isMoving());
    EXPECT_EQ (pr().getSelectedNote(), &note (0));
    EXPECT_EQ (note (0).lengthTicks, 960);

    press (at (3600, 80)); // on nothing: deselects
    EXPECT_EQ (pr().getSelectedNote(), nullptr);
}

TEST_F (PianoRoll, EraseRemovesTheNoteAndClearsTheSelection)
{
    open ({ 1, 8, 4, { { 100, 0, 960, 100 }, { 98, 960, 960, 100 }, { 96, 1920, 960, 100 } }, {}, {} });
    useTool (PianoRollTool::select);
    press (at (1200, 98));
    release (at (1200, 98));
    const auto* selected = pr().getSelectedNote();
    ASSERT_EQ (selected, &note (1));

    useTool (PianoRollTool::erase);
    gesture (at (240, 100), at (240, 100)); // another note: the selection stays on its note
    ASSERT_EQ (pr().getEditNotes().size(), 2u);
    EXPECT_EQ (pr().getSelectedNote(), selected);
    EXPECT_EQ (pr().getSelectedNote()->pitch, 98);

    gesture (at (1200, 98), at (1200, 98));
    ASSERT_EQ (pr().getEditNotes().size(), 1u);
    EXPECT_EQ (pr().getSelectedNote(), nullptr);
    EXPECT_EQ (note (0).pitch, 96);

    gesture (at (3600, 80), at (3600, 80)); // on nothing
    EXPECT_EQ (pr().getEditNotes().size(), 1u);
}

// In the piano roll Delete means "this note", never "this clip".
TEST_F (PianoRoll, DeleteKeyRemovesTheSelectedNoteOnly)
{
    open ({ 1, 8, 4, { { 100, 0, 960, 100 }, { 98, 960, 960, 100 } }, {}, {} });
    EXPECT_TRUE (pr().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))); // nothing selected: still consumed
    EXPECT_EQ (pr().getEditNotes().size(), 2u);

    useTool (PianoRollTool::select);
    press (at (1200, 98));
    release (at (1200, 98));
    ASSERT_NE (pr().getSelectedNote(), nullptr);
    EXPECT_TRUE (pr().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    ASSERT_EQ (pr().getEditNotes().size(), 1u);
    EXPECT_EQ (note (0).pitch, 100);
    EXPECT_EQ (pr().getSelectedNote(), nullptr);
    EXPECT_FALSE (pr().keyPressed (juce::KeyPress ('a')));
}

TEST_F (PianoRoll, EveryEditReachesTheClipAtOnceAndCloseHides)
{
    const Clip original { 3, 8, 4, { { 10, 0, 480, 90 }, { 60, 480, 480, 100 }, { 120, 960, 480, 80 } },
                          { { 960, 64 }, { 0, 10 } }, { { 0, 127 } } };
    open (original);
    pr().setVisible (true);

    // Each finished edit is handed over at once: nothing waits for "X".
    std::vector<Clip> reported;
    pr().onEdit = [&] (const Clip& c) { reported.push_back (c); };
    gesture (at (1920, 90), at (1920, 90));
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], clip->clip);

    pr().getCloseButton().onClick();
    EXPECT_FALSE (pr().isVisible());
    EXPECT_EQ (reported.size(), 1u); // closing changed nothing more
    ASSERT_EQ (clip->clip.notes.size(), 4u);
    // Pitches 10 and 120 are never shown but keep their place.
    EXPECT_EQ (clip->clip.notes[0], original.notes[0]);
    EXPECT_EQ (clip->clip.notes[2], original.notes[2]);
    EXPECT_EQ (clip->clip.notes[3], (Note { 90, 1920, 240, 100 }));
    EXPECT_EQ (clip->clip.cc1Points, original.cc1Points); // insertion order kept
}

TEST_F (PianoRoll, CloseWithoutEditsLeavesTheClipAsItWas)
{
    const Clip original { 3, 8, 4, { { 10, 0, 480, 90 }, { 120, 960, 480, 80 }, { 60, 0, 240, 1 } }, { { 960, 64 }, { 0, 10 } }, {} };
    open (original);
    pr().setVisible (true);
    pr().applyToClip();
    EXPECT_EQ (clip->clip, original);
    EXPECT_FALSE (pr().isVisible());
}

TEST_F (PianoRoll, WheelZoomsAndScrollsWithinLimits)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    const auto notch = 50.0f / 256.0f; // what JUCE reports for one notch

    pr().getHorizontalZoomSlider().setValue (5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (view().zoomX, 5.0f);
    wheel (notch, ctrl);
    EXPECT_FLOAT_EQ (view().zoomX, 5.0f);
    wheel (-notch, ctrl); // a notch out: a fifth less
    EXPECT_FLOAT_EQ (view().zoomX, 4.0f);
    EXPECT_NEAR (pr().getHorizontalZoomSlider().getValue(), 4.0, 1e-6);
    wheel (notch / 2, ctrl); // half a notch waits for the other half
    EXPECT_FLOAT_EQ (view().zoomX, 4.0f);
    wheel (notch / 2, ctrl);
    EXPECT_FLOAT_EQ (view().zoomX, 5.0f);

    const auto w = (float) view().noteArea.getWidth();
    pr().getHorizontalZoomSlider().setValue (2.0, juce::sendNotificationSync);
    wheel (-30 * notch, shift); // 30 sixteenths of the width right: stops at the end
    EXPECT_FLOAT_EQ (view().scrollX, w);
    EXPECT_EQ (pr().getHorizontalScrollBar().getCurrentRangeStart(), (double) w);
    wheel (notch, shift);
    EXPECT_FLOAT_EQ (view().scrollX, w - w / 16);
    wheel (30 * notch, shift);
    EXPECT_FLOAT_EQ (view().scrollX, 0.0f);

    wheel (notch, alt);
    EXPECT_FLOAT_EQ (view().zoomY, 1.1f);
    EXPECT_NEAR (pr().getVerticalZoomSlider().getValue(), 1.1, 1e-6);
    wheel (-30 * notch, alt);
    EXPECT_FLOAT_EQ (view().zoomY, 0.5f);
    const auto h = (float) view().noteArea.getHeight();
    wheel (-100 * notch, {}); // 528 px of rows: stops at the bottom
    EXPECT_FLOAT_EQ (view().scrollY, 528.0f - h);
    wheel (notch, {}); // three rows of 6 px
    EXPECT_FLOAT_EQ (view().scrollY, 528.0f - h - 18.0f);
}

TEST_F (PianoRoll, ScrollBarsAndZoomSlidersKeepTheViewInRange)
{
    const auto h = (float) view().noteArea.getHeight();
    pr().scrollBarMoved (&pr().getVerticalScrollBar(), 5000.0);
    EXPECT_FLOAT_EQ (view().scrollY, 1056.0f - h);
    pr().scrollBarMoved (&pr().getHorizontalScrollBar(), 200.0); // nothing to scroll at zoom 1
    EXPECT_FLOAT_EQ (view().scrollX, 0.0f);

    pr().getVerticalZoomSlider().setValue (0.5, juce::sendNotificationSync); // shorter rows: the scroll follows
    EXPECT_FLOAT_EQ (view().zoomY, 0.5f);
    EXPECT_FLOAT_EQ (view().scrollY, 528.0f - h);
    EXPECT_EQ (pr().getVerticalScrollBar().getMaximumRangeLimit(), 528.0);
}

TEST_F (PianoRoll, LaneMarginsGive127And0)
{
    useLane (ControllerLane::cc1);
    press (inLane (960, 2));
    release (inLane (960, 2));
    press (inLane (1920, 118));
    release (inLane (1920, 118));
    EXPECT_EQ (pr().getEditCc1Points(), (std::vector<ControllerPoint> { { 960, 127 }, { 1920, 0 } }));
    EXPECT_TRUE (pr().getEditCc11Points().empty());
}

TEST_F (PianoRoll, QuarterGridPressOnCc11SnapsAndUpdatesOrInserts)
{
    const auto at700 = juce::Point<int> (250, 480 + 60); // reads tick 701, value 63

    open ({ 1, 8, 4, {}, {}, { { 0, 5 }, { 960, 100 }, { 1920, 7 } } });
    useLane (ControllerLane::cc11);
    useGrid (1);
    gesture (at700, at700);
    EXPECT_EQ (pr().getEditCc11Points(), (std::vector<ControllerPoint> { { 0, 5 }, { 960, 63 }, { 1920, 7 } }));

    open ({ 1, 8, 4, {}, {}, { { 1920, 7 }, { 0, 5 } } });
    useLane (ControllerLane::cc11);
    useGrid (1);
    gesture (at700, at700);
    EXPECT_EQ (pr().getEditCc11Points(), (std::vector<ControllerPoint> { { 0, 5 }, { 960, 63 }, { 1920, 7 } }));
}

TEST_F (PianoRoll, VelocityLaneReachesOnlyNearNoteStarts)
{
    open ({ 1, 8, 4, { { 60, 2880, 240, 100 }, { 10, 960, 240, 100 } }, {}, {} });

    gesture (inLane (0, 60), inLane (0, 60)); // 960 from the nearest start
    EXPECT_EQ (note (0).velocity, 100);
    EXPECT_EQ (note (1).velocity, 100);

    gesture (inLane (240, 60), inLane (240, 60)); // a hidden pitch still has a velocity
    EXPECT_EQ (note (1).velocity, 63);

    useTool (PianoRollTool::erase); // edits velocities like any other tool
    gesture (inLane (2640, 5), inLane (2640, 5));
    EXPECT_EQ (note (0).velocity, 127);
    EXPECT_EQ (pr().getEditNotes().size(), 2u);
}

TEST_F (PianoRoll, EraseToolOnACurveRemovesTheNearestPointWithin480)
{
    open ({ 1, 8, 4, {}, { { 0, 1 }, { 960, 2 }, { 1920, 3 } }, {} });
    useLane (ControllerLane::cc1);
    useTool (PianoRollTool::erase);
    useGrid (4); // 1/32, so the press lands where it points

    gesture (inLane (2400, 60), inLane (2400, 60)); // 480 away from 1920: kept
    EXPECT_EQ (pr().getEditCc1Points().size(), 3u);
    gesture (inLane (1320, 60), inLane (1320, 60));
    EXPECT_EQ (pr().getEditCc1Points(), (std::vector<ControllerPoint> { { 0, 1 }, { 1920, 3 } }));
}

TEST_F (PianoRoll, LaneDragPaintsOneValuePerEventAndNeverReachesTheNotes)
{
    useLane (ControllerLane::cc1);
    useGrid (1);
    press (inLane (0, 5));
    drag (inLane (1920, 60)); // skips the grid line at 960
    drag ({ xOf (2880), 300 }); // up into the note area: nothing, still painting the lane
    drag (inLane (2880, 115));
    release (inLane (2880, 115));
    EXPECT_EQ (pr().getEditCc1Points(), (std::vector<ControllerPoint> { { 0, 127 }, { 1920, 63 }, { 2880, 0 } }));
    EXPECT_TRUE (pr().getEditNotes().empty());

    // After the release a drag in the lane does nothing.
    drag (inLane (960, 60));
    EXPECT_EQ (pr().getEditCc1Points().size(), 3u);
}

namespace
{
juce::Image paintOf (PianoRollComponent& roll)
{
    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
    juce::Graphics g (image);
    roll.paint (g);
    return image;
}

bool looksCyan (juce::Colour c) { return c.getRed() < 90 && c.getGreen() > 150 && c.getBlue() > 150; }

bool close (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2;
}
} // namespace

TEST_F (PianoRoll, PaintsKeysGridLaneAndTheCurveOfTheMode)
{
    // A ramp over the whole clip: Linear climbs, Steps stays at 0 until the last sample.
    open ({ 1, 8, 4, { { 100, 960, 960, 100 }, { 5, 0, 960, 100 } }, { { 0, 0 }, { 3840, 127 } }, {} });
    useLane (ControllerLane::cc1);

    auto image = paintOf (pr());
    EXPECT_EQ (image.getPixelAt (1000, 5).getARGB(), 0xff1a1a1au);               // header strip
    EXPECT_EQ (image.getPixelAt (30, 50 + 12 + 6).getARGB(), 0xffffffffu);       // 107 (B) white key
    EXPECT_EQ (image.getPixelAt (30, 50 + 24 + 6).getARGB(), 0xff000000u);       // 106 (A#) black key
    EXPECT_EQ (image.getPixelAt (200, 50 + 30 * 12 + 6).getARGB(), 0xff474747u); // empty note area
    EXPECT_EQ (image.getPixelAt (1090, 560).getARGB(), 0xff1e1e1eu);             // lane background

    const auto expectedFill = juce::Colour (0xff474747).overlaidWith (juce::Colour (0xff00bfff).withAlpha ((juce::uint8) 178));
    EXPECT_TRUE (close (image.getPixelAt (450, 146 + 6), expectedFill)) << image.getPixelAt (450, 152).toString();

    // Tick 1500 lies between two samples, away from their dots.
    const auto x = 60 + (int) (1500 * 1040 / 3840);
    const auto linearY = (int) (595 - 49.0f / 127.0f * 110.0f); // value 49 at tick 1500
    EXPECT_TRUE (looksCyan (image.getPixelAt (x, linearY))) << image.getPixelAt (x, linearY).toString();
    EXPECT_FALSE (looksCyan (image.getPixelAt (x, 595)));

    pr().getCurveButton (CurveMode::steps).onClick();
    image = paintOf (pr());
    EXPECT_FALSE (looksCyan (image.getPixelAt (x, linearY)));
    EXPECT_TRUE (looksCyan (image.getPixelAt (x, 595))) << image.getPixelAt (x, 595).toString();
}

//==============================================================================
// Opening and closing from the main editor.

TEST (PianoRollInEditor, OpenReplacesAndClipRemovalCloses)
{
    test::EditorFixture f;
    auto& e = f.ed();
    auto& a = e.addClip ({ 1, 0, 4, { { 60, 0, 960, 100 } }, {}, {} });
    auto& b = e.addClip ({ 2, 4, 4, {}, {}, {} });

    e.openPianoRoll (nullptr);
    EXPECT_EQ (e.getPianoRoll(), nullptr);

    e.openPianoRoll (&a);
    auto* first = e.getPianoRoll();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getClip(), &a);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getBounds(), e.getLocalBounds());
    // Above every child but the window's always-on-top corner resizer.
    for (int i = e.getIndexOfChildComponent (first) + 1; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop());

    e.setSize (1300, 700);
    EXPECT_EQ (first->getBounds(), e.getLocalBounds());

    juce::Component::SafePointer<PianoRollComponent> old (first);
    e.openPianoRoll (&b);
    EXPECT_TRUE (old == nullptr);
    EXPECT_EQ (e.getPianoRoll()->getClip(), &b);

    // "X" only hides it; clearing the clips still destroys it.
    e.getPianoRoll()->getCloseButton().onClick();
    ASSERT_NE (e.getPianoRoll(), nullptr);
    EXPECT_FALSE (e.getPianoRoll()->isVisible());
    e.clearClips();
    EXPECT_EQ (e.getPianoRoll(), nullptr);
}

TEST (PianoRollInEditor, DoubleClickOpensAndDeletingTheClipClosesIt)
{
    test::EditorFixture f;
    auto& e = f.ed();
    e.addClip ({ 1, 4, 4, { { 60, 0, 960, 100 } }, {}, {} });

    const auto p = f.at (5, 0);
    f.press (p);
    f.release (p);
    e.mouseDoubleClick (f.mouse (p, 2));
    ASSERT_NE (e.getPianoRoll(), nullptr);
    EXPECT_EQ (e.getPianoRoll()->getClip(), &e.getClip (0));
    EXPECT_EQ (e.getPianoRoll()->getEditNotes().size(), 1u);

    e.deleteSelectedClip();
    EXPECT_EQ (e.getNumClips(), 0);
    EXPECT_EQ (e.getPianoRoll(), nullptr);
}
