/*
 * Edits one ScoreComponent's clip in a piano roll. reloadFromClip copies the clip's notes and both
 * controller curves into working lists, and the mouse and key handlers change only those lists,
 * using PianoRollView for geometry, snapping and scrolling. commitEdits builds a Clip from the
 * lists and, when it differs, writes it into the score component, repaints it and calls onEdit.
 * mouseDown starts a gesture by setting one of the creating, moving, resizing or laneDrawing
 * flags, mouseDrag continues the gesture, and mouseUp clears its flag and commits. The scroll
 * bars, zoom sliders and wheel all change the view's scroll and zoom, and updateScrollbars clamps
 * them and mirrors the result back.
 */
#include "gui/editor/Colours.h"
#include "gui/pianoroll/PianoRollComponent.h"
#include "gui/pianoroll/PianoRollLaneStyles.h"

#include "core/model/Arrangement.h"
#include "core/model/BarNumbers.h"
#include "core/music/NoteNames.h"
#include "gui/editor/ArrangementScroller.h"
#include "gui/editor/ScoreComponent.h"

#include <cmath>
#include <map>

namespace morvane
{
namespace
{
    const juce::Colour panelGrey (Colours::panelGrey);

    // The order must follow PianoRollTool, because the button at index i calls setTool with
    // (PianoRollTool) i.
    const char* const toolNames[] = { "Draw", "Select", "Resize", "Erase" };

    // The order must follow CurveMode, for the same cast in the curve buttons' handlers.
    const char* const curveNames[] = { "Linear", "Steps" };

    // Clicking toggles the button on; the click handlers then set every button's state so that
    // only the chosen one stays on.
    void styleToggle (juce::TextButton& b, const juce::String& text, juce::Colour onColour)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, panelGrey);
        b.setColour (juce::TextButton::buttonOnColourId, onColour);
        b.setClickingTogglesState (true);
    }
} // namespace

//==============================================================================
PianoRollComponent::PianoRollComponent (ScoreComponent* c) : clip (c)
{
    // The working lists are loaded before the buttons are set up; with a null clip they stay
    // empty.
    reloadFromClip();

    setWantsKeyboardFocus (true);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::deleteRed));
    // Close writes any changes to the clip, then hides the roll.
    closeButton.onClick = [this] { applyToClip(); };
    addAndMakeVisible (closeButton);

    for (int i = 0; i < (int) toolButtons.size(); ++i)
    {
        auto& b = toolButtons[(size_t) i];
        styleToggle (b, toolNames[i], juce::Colour (Colours::toggleOn));
        b.onClick = [this, i] { setTool ((PianoRollTool) i); };
        addAndMakeVisible (b);
    }

    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (gridLabel);

    for (int id = 1; id <= Arrangement::numGridChoices; ++id)
        gridBox.addItem (Arrangement::gridName (id), id);
    // The grid starts at combo id 3, and syncGrid turns that id into view.gridTicks.
    gridBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (gridBox);

    for (int i = 0; i < (int) laneButtons.size(); ++i)
    {
        auto& b = laneButtons[(size_t) i];
        styleToggle (b, laneStyles[i].text, juce::Colour (laneStyles[i].colour));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::black); // white is unreadable on the bright lane colours
        b.onClick = [this, i] { setLane ((ControllerLane) i); };
        addAndMakeVisible (b);
    }

    for (int i = 0; i < (int) curveButtons.size(); ++i)
    {
        auto& b = curveButtons[(size_t) i];
        styleToggle (b, curveNames[i], juce::Colour (0xffffd700));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        b.onClick = [this, i] { setCurveMode ((CurveMode) i); };
        addAndMakeVisible (b);
    }

    // The initial choices, shown without running the click actions.
    setTool (tool);
    setLane (lane);
    // setCurveMode also calls commitEdits, which writes nothing while the working lists still
    // equal the clip.
    setCurveMode (curveMode);

    for (auto* bar : { &verticalBar, &horizontalBar })
    {
        bar->setAutoHide (false);
        bar->addListener (this);
        addAndMakeVisible (*bar);
    }

    // This is the same 0.5 to 3.0 range that Alt with the wheel clamps to.
    verticalZoom.setRange (0.5, 3.0, 0.01);
    verticalZoom.setValue (1.0, juce::dontSendNotification);
    verticalZoom.onValueChange = [this]
    {
        view.zoomY = (float) verticalZoom.getValue();
        updateScrollbars();
        repaint();
    };
    verticalZoom.setTooltip ("Row height");
    addAndMakeVisible (verticalZoom);

    // This is the same 0.5 to 5.0 range that Ctrl with the wheel clamps to.
    horizontalZoom.setRange (0.5, 5.0, 0.01);
    horizontalZoom.setValue (1.0, juce::dontSendNotification);
    horizontalZoom.onValueChange = [this]
    {
        view.zoomX = (float) horizontalZoom.getValue();
        updateScrollbars();
        repaint();
    };
    horizontalZoom.setTooltip ("Horizontal zoom");
    addAndMakeVisible (horizontalZoom);

    repaint();
}

PianoRollComponent::~PianoRollComponent()
{
    verticalBar.removeListener (this);
    horizontalBar.removeListener (this);
}

//==============================================================================
juce::String PianoRollComponent::titleText (int startQ, int lengthQ)
{
    // First and last bar the clip touches, numbered as the rulers number them.
    const auto last = startQ + juce::jmax (1, lengthQ) - 1;
    // The bar count is quarters divided by 4, rounded down, so a 6-quarter clip shows 1 bar. jmax
    // makes a zero-length clip name its start bar twice.
    return "Piano Roll - Clip: Bar " + juce::String (BarNumbers::barOf (startQ)) + " to " + juce::String (BarNumbers::barOf (last))
           + " (Length: " + juce::String (lengthQ / 4) + " bars, " + juce::String (lengthQ) + " quarters)";
}

juce::String PianoRollComponent::keyLabel (int pitch)
{
    return NoteNames::name (pitch);
}

int PianoRollComponent::centrePitch (const NoteList& notes) noexcept
{
    // Only pitches the view shows count. With none, the result is 60; otherwise it is the midpoint
    // rounded up, so 60 and 67 give 64.
    int low = 128, high = -1;

    for (const auto& n : notes)
    {
        if (! PianoRollView::isShown (n->pitch))
            continue;

        low = juce::jmin (low, n->pitch);
        high = juce::jmax (high, n->pitch);
    }

    return high < 0 ? 60 : (low + high + 1) / 2;
}

void PianoRollComponent::centreOn (int pitch)
{
    const auto kh = view.keyHeight();
    // The pitch's row top plus half a key, minus half the note area's height, puts that row's
    // centre in the middle of the area; updateScrollbars then clamps the result.
    view.scrollY = (float) (PianoRollView::topPitch - pitch) * kh + kh * 0.5f - (float) view.noteArea.getHeight() * 0.5f;
    updateScrollbars();
    repaint();
}

const PianoRollView& PianoRollComponent::getView() noexcept
{
    // The grid is read from the combo first, so callers see the current choice.
    syncGrid();
    return view;
}

void PianoRollComponent::syncGrid() noexcept
{
    view.gridTicks = Arrangement::gridTicksForId (gridBox.getSelectedId());
}

// The velocity lane has no point list; callers take nullptr as the signal to edit note velocities
// instead.
std::vector<ControllerPoint>* PianoRollComponent::laneList() noexcept
{
    switch (lane)
    {
        case ControllerLane::cc1: return &editCc1Points;
        case ControllerLane::cc11: return &editCc11Points;
        case ControllerLane::velocity: break;
    }

    return nullptr;
}

//==============================================================================
void PianoRollComponent::reloadFromClip()
{
    if (clip == nullptr)
        return;

    const auto& value = clip->clip;
    clipStartQ = value.startQ;
    view.clipLengthQ = value.lengthQ;

    // The selection, the pending note and every gesture flag are reset before the lists are
    // cleared, since clearing destroys the notes that those pointers refer to.
    selectNotes ({});
    resizeNote = nullptr;
    pendingNote.reset();
    creating = moving = resizing = laneDrawing = false;

    editNotes.clear();
    editNotes.reserve (value.notes.size());
    // Each note gets its own heap object, so Note pointers stay valid as editNotes grows.
    for (const auto& n : value.notes)
        editNotes.push_back (std::make_unique<Note> (n));

    editCc1Points = value.cc1Points;
    editCc11Points = value.cc11Points;
    curveMode = value.curveMode;
    showCurveMode();
}

Clip PianoRollComponent::currentClip() const
{
    // The value starts from the clip's own value, so startQ, lengthQ and other fields carry over;
    // only the notes, points and curve mode are replaced.
    Clip value = clip != nullptr ? clip->clip : Clip();
    value.notes.clear();
    value.notes.reserve (editNotes.size());

    for (const auto& n : editNotes)
        value.notes.push_back (*n);

    value.cc1Points = editCc1Points;
    value.cc11Points = editCc11Points;
    value.curveMode = curveMode;
    return value;
}

void PianoRollComponent::commitEdits()
{
    if (clip == nullptr)
        return;

    auto value = currentClip();

    // An unchanged value is neither written, repainted nor reported, so a click that changes
    // nothing stays silent.
    if (value == clip->clip)
        return;

    clip->clip = value;
    clip->repaint();

    if (onEdit)
        onEdit (value);
}

void PianoRollComponent::applyToClip()
{
    commitEdits();
    // The roll is only hidden; its working lists stay as they are until the next reload.
    setVisible (false);
}

void PianoRollComponent::setTool (PianoRollTool newTool)
{
    tool = newTool;

    // Exactly the button matching the new tool is on.
    for (int i = 0; i < (int) toolButtons.size(); ++i)
        toolButtons[(size_t) i].setToggleState (i == (int) newTool, juce::dontSendNotification);
}

void PianoRollComponent::setLane (ControllerLane newLane)
{
    lane = newLane;

    for (int i = 0; i < (int) laneButtons.size(); ++i)
        laneButtons[(size_t) i].setToggleState (i == (int) newLane, juce::dontSendNotification);

    repaint();
}

void PianoRollComponent::setCurveMode (CurveMode newMode)
{
    curveMode = newMode;
    showCurveMode();
    commitEdits(); // the clip plays and exports the curve it shows
}

void PianoRollComponent::showCurveMode()
{
    for (int i = 0; i < (int) curveButtons.size(); ++i)
        curveButtons[(size_t) i].setToggleState (i == (int) curveMode, juce::dontSendNotification);

    repaint();
}

//==============================================================================
void PianoRollComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Header: the title on the left, the tools after it (further right on
    // narrow windows' expense of the title), "X" at the right end. The
    // buttons end above the strip where the bar numbers are written.
    closeButton.setBounds (w - 50, 6, 40, 28);
    // toolsX stays within 250 to 440. A width of 1000 gives 440 and 800 gives 285, while 600 would
    // give 85 and is raised to 250.
    const auto toolsX = juce::jmax (250, juce::jmin (440, w - 515));

    for (int i = 0; i < (int) toolButtons.size(); ++i)
        toolButtons[(size_t) i].setBounds (toolsX + 80 * i, 6, 70, 28);

    gridLabel.setBounds (toolsX + 320, 6, 30, 28);
    gridBox.setBounds (toolsX + 355, 6, 90, 28);
    // The title fills the space up to 20 px before the tools.
    titleArea = { 10, 6, toolsX - 20, 28 };

    // The scroll bars and zoom sliders sit beside the notes, not over them.
    constexpr int bar = 14;
    // The keyboard and note area start at y 50 and stop 170 px plus the bar's width above the
    // bottom; a height of 600 gives 416.
    keyboardArea = { 0, 50, 60, juce::jmax (0, h - 170 - bar) };
    view.noteArea = { 60, 50, juce::jmax (0, w - 60 - bar), juce::jmax (0, h - 170 - bar) };
    // The lane covers the bottom 120 px to the right of the keyboard.
    view.laneArea = { 60, h - 120, w - 60, 120 };

    const auto& na = view.noteArea;
    verticalBar.setBounds (na.getRight(), na.getY(), bar, na.getHeight());
    // Each zoom slider is at most 70 px or a sixth of the width; the horizontal bar takes what is
    // left, minus an 8 px gap.
    const auto zoomWidth = juce::jmin (70, na.getWidth() / 6);
    horizontalBar.setBounds (na.getX(), na.getBottom(), juce::jmax (0, na.getWidth() - 2 * zoomWidth - 8), bar);
    verticalZoom.setBounds (na.getRight() - 2 * zoomWidth - 4, na.getBottom(), zoomWidth, bar);
    horizontalZoom.setBounds (na.getRight() - zoomWidth, na.getBottom(), zoomWidth, bar);

    // Lane and curve buttons in one column left of the lane.
    for (int i = 0; i < 3; ++i)
        laneButtons[(size_t) i].setBounds (3, h - 118 + 23 * i, 55, 21);

    curveButtons[0].setBounds (3, h - 49, 55, 21);
    curveButtons[1].setBounds (3, h - 26, 55, 21);

    // Centring happens once, on the first layout where the note area has height; later resizes
    // keep the user's scroll.
    if (! centred && na.getHeight() > 0)
    {
        centred = true;
        centreOn (centrePitch (editNotes));
    }

    updateScrollbars();
}

void PianoRollComponent::updateScrollbars()
{
    // The scroll is clamped first, so the bars show the clamped positions.
    view.clampScroll();

    const auto& na = view.noteArea;
    verticalBar.setRangeLimits (0.0, (double) view.contentHeight(), juce::dontSendNotification);
    verticalBar.setCurrentRange ((double) view.scrollY, (double) na.getHeight(), juce::dontSendNotification);
    verticalBar.setSingleStepSize ((double) view.keyHeight());

    horizontalBar.setRangeLimits (0.0, (double) view.contentWidth(), juce::dontSendNotification);
    horizontalBar.setCurrentRange ((double) view.scrollX, (double) na.getWidth(), juce::dontSendNotification);
    // One step is a sixteenth of the visible width, the same amount one sideways wheel notch
    // moves.
    horizontalBar.setSingleStepSize ((double) na.getWidth() * 0.0625);
}

void PianoRollComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Bar positions are clamped to the view's limits before being stored.
    if (bar == &verticalBar)
        view.scrollY = juce::jlimit (0.0f, view.maxScrollY(), (float) newRangeStart);
    else if (bar == &horizontalBar)
        view.scrollX = juce::jlimit (0.0f, view.maxScrollX(), (float) newRangeStart);

    repaint();
}

void PianoRollComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel turned sideways scrolls sideways without Shift.
    const auto sideways = e.mods.isShiftDown() || (wheel.deltaY == 0.0f && wheel.deltaX != 0.0f);
    // The vertical delta is used when it is non-zero; the horizontal one only when the vertical
    // one is zero.
    const auto d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    const auto notches = ArrangementScroller::wheelNotches (d, wheelCarry);

    // No whole notch yet, so nothing changes.
    if (notches == 0)
        return;

    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // Zoom around the tick under the pointer.
        const auto x = (float) juce::jlimit (view.noteArea.getX(), view.noteArea.getRight(), e.x) - (float) view.noteArea.getX();
        const auto before = view.contentWidth();
        view.zoomX = juce::jlimit (0.5f, 5.0f, view.zoomX * std::pow (1.25f, (float) notches));
        const auto after = view.contentWidth();

        // This keeps the content point under the pointer fixed. With scrollX 100, x 200 and width
        // 1000 growing to 1250, the result is 300 × 1.25 - 200 = 175. The check on before avoids
        // dividing by zero.
        if (before > 0.0f)
            view.scrollX = (view.scrollX + x) * after / before - x;

        // The slider is updated without notification, so its onValueChange does not run as well.
        horizontalZoom.setValue (view.zoomX, juce::dontSendNotification);
    }
    else if (e.mods.isAltDown())
    {
        // Each notch changes the row height by 0.1, within the slider's range.
        view.zoomY = juce::jlimit (0.5f, 3.0f, view.zoomY + (float) notches * 0.1f);
        verticalZoom.setValue (view.zoomY, juce::dontSendNotification);
    }
    else if (sideways)
    {
        // Positive notches scroll towards the start, by a sixteenth of the width each.
        view.scrollX -= (float) notches * (float) view.noteArea.getWidth() * 0.0625f;
    }
    else
    {
        // Each notch scrolls wheelRows key rows; updateScrollbars below clamps any overshoot.
        view.scrollY -= (float) notches * (float) wheelRows * view.keyHeight();
    }

    updateScrollbars();
    repaint();
}

//==============================================================================
void PianoRollComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto x = (float) e.x;
    const auto y = (float) e.y;
    // The grid is synced before any snapping below.
    syncGrid();

    // Clicks in the lane go to editLaneAt whatever the tool, and the tool matters there only for
    // erasing.
    if (view.laneArea.contains (e.x, e.y))
    {
        editLaneAt (e.x, e.y);
        return;
    }

    if (! view.noteArea.contains (e.x, e.y))
        return;

    switch (tool)
    {
        case PianoRollTool::draw:
        {
            const auto row = view.rowAt (y);

            // Rows above or below the keyboard start no note.
            if (row < 0 || row >= PianoRollView::numRows)
                return;

            const auto snapped = view.snapTick (view.xToTick (x));

            // A negative tick, left of the clip's start, starts no note.
            if (snapped < 0)
                return;

            // Never at or after the clip's end, where a note would play unseen.
            const auto t = Arrangement::clampNoteStart (snapped, view.clipTicks(), view.gridTicks);
            creating = true;
            // The new note stays outside editNotes, in pendingNote, until mouseUp adds it.
            pendingNote = std::make_unique<Note> (Note { PianoRollView::topPitch - row, t, view.gridTicks, 100 });
            break;
        }

        case PianoRollTool::select:
            if (selectAt (e))
            {
                moving = true;
                // The grab offsets keep the note's grabbed point under the pointer while it is
                // dragged.
                grabTickOffset = view.xToTick (x) - selectedNote->startTick;
                grabPitchOffset = view.yToPitch (y) - selectedNote->pitch;
            }
            break;

        case PianoRollTool::resize:
        {
            auto* hit = view.resizeHandleAt (editNotes, x, y);

            if (hit == nullptr)
                return;

            resizing = true;
            // The resized note also becomes the selected note.
            resizeNote = selectedNote = hit;
            break;
        }

        case PianoRollTool::erase:
        {
            // An erased note reaches the clip when mouseUp commits.
            if (auto* hit = view.noteAt (editNotes, x, y))
                eraseNote (hit);
            break;
        }
    }

    repaint();
}

void PianoRollComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = (float) e.x;
    const auto y = (float) e.y;
    syncGrid();

    if (laneDrawing)
    {
        // Drawing continues until release; editLaneAt ignores points outside the lane but keeps
        // the gesture going.
        editLaneAt (e.x, e.y);
        return;
    }

    if (rubberBanding)
    {
        dragRubberBand (e.getPosition());
        return;
    }

    // Note gestures ignore drags over the lane.
    if (view.laneArea.contains (e.x, e.y))
        return;

    const auto grid = view.gridTicks;

    if (tool == PianoRollTool::resize && resizing && resizeNote != nullptr)
    {
        // Adding half a grid before cutting to a grid multiple rounds to the nearest step. With
        // grid 240, a note at 0 and the pointer at 350, d is 470, which becomes 240; at 370, d is
        // 610, which becomes 480. The result is at least one grid and at most the clip's end.
        auto d = view.xToTick (x) - resizeNote->startTick + grid / 2;
        d -= d % grid;
        resizeNote->lengthTicks = juce::jmin (view.clipTicks() - resizeNote->startTick, juce::jmax (grid, d));
        repaint();
    }
    else if (tool == PianoRollTool::select && moving && selectedNote != nullptr)
    {
        // The start snaps to the grid and is not allowed below 0.
        selectedNote->startTick = juce::jmax (0, view.snapTick (view.xToTick (x) - grabTickOffset));
        // Clamped, so a drag beyond the keyboard stops at its top or bottom key.
        const auto pitch = PianoRollView::topPitch - view.rowAt (y) - grabPitchOffset;
        selectedNote->pitch = juce::jlimit (PianoRollView::bottomPitch, PianoRollView::topPitch, pitch);
        repaint();
    }
    else if (tool == PianoRollTool::draw && creating && pendingNote != nullptr)
    {
        const auto end = view.snapTick (view.xToTick (x));

        // Dragging left of the start keeps the last length instead of flipping the note.
        if (end > pendingNote->startTick)
        {
            pendingNote->lengthTicks = end - pendingNote->startTick;
            repaint();
        }
    }
}

void PianoRollComponent::mouseUp (const juce::MouseEvent&)
{
    // Only the first active gesture in this order is ended by a release.
    if (laneDrawing)
    {
        laneDrawing = false;
    }
    else if (rubberBanding)
    {
        rubberBanding = false;
    }
    else if (resizing)
    {
        resizing = false;
        resizeNote = nullptr;
    }
    else if (moving)
    {
        moving = false;
    }
    else if (creating && pendingNote != nullptr)
    {
        // The drawn note joins the working list only on release.
        editNotes.push_back (std::move (pendingNote));
        creating = false;
    }

    // A moved note goes back from its dragging colour to the selection colour.
    repaint();
    // Every release commits; lists that are unchanged write nothing.
    commitEdits();
}

void PianoRollComponent::editLaneAt (int x, int y)
{
    // Points outside the lane do not start lane drawing.
    if (! view.laneArea.contains (x, y))
        return;

    laneDrawing = true;
    syncGrid();
    const auto t = view.laneTickAt ((float) x);
    const auto value = view.laneValueAt ((float) y);

    if (auto* points = laneList())
    {
        // The erase tool removes the point at the tick; any other tool sets it to the pointer's
        // value.
        if (tool == PianoRollTool::erase)
            Lanes::erasePoint (*points, t);
        else
            Lanes::setPoint (*points, t, value);
    }
    else
    {
        // Every note of the chord under the pointer.
        Lanes::setVelocities (editNotes, t, value);
    }

    repaint();
}

//==============================================================================
void PianoRollComponent::eraseNote (Note* note)
{
    // Every pointer to the note is cleared first, because the erase below destroys it.
    if (note == selectedNote)
        selectedNote = nullptr;

    forgetSelected (note);

    if (note == resizeNote)
        resizeNote = nullptr, resizing = false;

    editNotes.erase (std::find_if (editNotes.begin(), editNotes.end(), [note] (const auto& n) { return n.get() == note; }));
}

bool PianoRollComponent::keyPressed (const juce::KeyPress& key)
{
    // Selection keys are handled before Delete and Backspace.
    if (selectionKeyPressed (key))
        return true;

    const auto code = key.getKeyCode();

    // Other keys return false, so they are not consumed here.
    if (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey)
        return false;

    // Nothing is deleted while a new note is still being drawn.
    if (selectedNote != nullptr && ! creating)
    {
        moving = false;
        // All the chosen notes are gathered before any of them is erased.
        const auto chosen = getSelectedNotes();

        for (auto* n : chosen)
            eraseNote (n);

        repaint();
        commitEdits (chosen.size() == 1 ? "Delete note" : "Delete notes");
    }

    // Delete and Backspace are consumed even when nothing was selected.
    return true;
}
} // namespace morvane
