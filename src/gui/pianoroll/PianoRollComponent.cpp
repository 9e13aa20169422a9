#include "gui/editor/Colours.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include "core/model/Arrangement.h"
#include "core/model/BarNumbers.h"
#include "core/music/NoteNames.h"
#include "gui/editor/ArrangementScroller.h"
#include "gui/editor/ScoreComponent.h"
#include "gui/pianoroll/VelocityLaneRaster.h"

#include <cmath>
#include <map>

namespace morvane
{
namespace
{
    const juce::Colour panelGrey (Colours::panelGrey);

    const char* const toolNames[] = { "Draw", "Select", "Resize", "Erase" };

    struct LaneStyle
    {
        const char* text;
        juce::uint32 colour;
    };

    // In ControllerLane order; the colour marks the button and the lane's drawing.
    const LaneStyle laneStyles[] = {
        { "Velocity", 0xffffa500 },
        { "CC1 Mod", 0xff00ffff },
        { "CC11 Expr", 0xffff00ff },
    };

    const char* const curveNames[] = { "Linear", "Steps" };

    juce::Colour whiteAlpha (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }

    bool isBlackKey (int pitch)
    {
        switch (pitch % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }

    /** JUCE rasterises a path over the whole clip region, so a small shape
        drawn under a wide clip costs as much as a big one; a clip around the
        shape keeps its cost to its own pixels. */
    struct ClipAround
    {
        ClipAround (juce::Graphics& g, juce::Rectangle<float> shape) : state (g)
        {
            g.reduceClipRegion (shape.expanded (2.0f).getSmallestIntegerContainer());
        }

        juce::Graphics::ScopedSaveState state;
    };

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
    reloadFromClip();

    setWantsKeyboardFocus (true);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::deleteRed));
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
    setCurveMode (curveMode);

    for (auto* bar : { &verticalBar, &horizontalBar })
    {
        bar->setAutoHide (false);
        bar->addListener (this);
        addAndMakeVisible (*bar);
    }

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
    return "Piano Roll - Clip: Bar " + juce::String (BarNumbers::barOf (startQ)) + " to " + juce::String (BarNumbers::barOf (last))
           + " (Length: " + juce::String (lengthQ / 4) + " bars, " + juce::String (lengthQ) + " quarters)";
}

juce::String PianoRollComponent::keyLabel (int pitch)
{
    return NoteNames::name (pitch);
}

int PianoRollComponent::centrePitch (const NoteList& notes) noexcept
{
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
    view.scrollY = (float) (PianoRollView::topPitch - pitch) * kh + kh * 0.5f - (float) view.noteArea.getHeight() * 0.5f;
    updateScrollbars();
    repaint();
}

const PianoRollView& PianoRollComponent::getView() noexcept
{
    syncGrid();
    return view;
}

void PianoRollComponent::syncGrid() noexcept
{
    view.gridTicks = Arrangement::gridTicksForId (gridBox.getSelectedId());
}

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

    selectNotes ({});
    resizeNote = nullptr;
    pendingNote.reset();
    creating = moving = resizing = laneDrawing = false;

    editNotes.clear();
    editNotes.reserve (value.notes.size());
    for (const auto& n : value.notes)
        editNotes.push_back (std::make_unique<Note> (n));

    editCc1Points = value.cc1Points;
    editCc11Points = value.cc11Points;
    curveMode = value.curveMode;
    showCurveMode();
}

Clip PianoRollComponent::currentClip() const
{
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
    setVisible (false);
}

void PianoRollComponent::setTool (PianoRollTool newTool)
{
    tool = newTool;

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
    const auto toolsX = juce::jmax (250, juce::jmin (440, w - 515));

    for (int i = 0; i < (int) toolButtons.size(); ++i)
        toolButtons[(size_t) i].setBounds (toolsX + 80 * i, 6, 70, 28);

    gridLabel.setBounds (toolsX + 320, 6, 30, 28);
    gridBox.setBounds (toolsX + 355, 6, 90, 28);
    titleArea = { 10, 6, toolsX - 20, 28 };

    // The scroll bars and zoom sliders sit beside the notes, not over them.
    constexpr int bar = 14;
    keyboardArea = { 0, 50, 60, juce::jmax (0, h - 170 - bar) };
    view.noteArea = { 60, 50, juce::jmax (0, w - 60 - bar), juce::jmax (0, h - 170 - bar) };
    view.laneArea = { 60, h - 120, w - 60, 120 };

    const auto& na = view.noteArea;
    verticalBar.setBounds (na.getRight(), na.getY(), bar, na.getHeight());
    const auto zoomWidth = juce::jmin (70, na.getWidth() / 6);
    horizontalBar.setBounds (na.getX(), na.getBottom(), juce::jmax (0, na.getWidth() - 2 * zoomWidth - 8), bar);
    verticalZoom.setBounds (na.getRight() - 2 * zoomWidth - 4, na.getBottom(), zoomWidth, bar);
    horizontalZoom.setBounds (na.getRight() - zoomWidth, na.getBottom(), zoomWidth, bar);

    // Lane and curve buttons in one column left of the lane.
    for (int i = 0; i < 3; ++i)
        laneButtons[(size_t) i].setBounds (3, h - 118 + 23 * i, 55, 21);

    curveButtons[0].setBounds (3, h - 49, 55, 21);
    curveButtons[1].setBounds (3, h - 26, 55, 21);

    if (! centred && na.getHeight() > 0)
    {
        centred = true;
        centreOn (centrePitch (editNotes));
    }

    updateScrollbars();
}

void PianoRollComponent::updateScrollbars()
{
    view.clampScroll();

    const auto& na = view.noteArea;
    verticalBar.setRangeLimits (0.0, (double) view.contentHeight(), juce::dontSendNotification);
    verticalBar.setCurrentRange ((double) view.scrollY, (double) na.getHeight(), juce::dontSendNotification);
    verticalBar.setSingleStepSize ((double) view.keyHeight());

    horizontalBar.setRangeLimits (0.0, (double) view.contentWidth(), juce::dontSendNotification);
    horizontalBar.setCurrentRange ((double) view.scrollX, (double) na.getWidth(), juce::dontSendNotification);
    horizontalBar.setSingleStepSize ((double) na.getWidth() * 0.0625);
}

void PianoRollComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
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
    const auto d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    const auto notches = ArrangementScroller::wheelNotches (d, wheelCarry);

    if (notches == 0)
        return;

    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // Zoom around the tick under the pointer.
        const auto x = (float) juce::jlimit (view.noteArea.getX(), view.noteArea.getRight(), e.x) - (float) view.noteArea.getX();
        const auto before = view.contentWidth();
        view.zoomX = juce::jlimit (0.5f, 5.0f, view.zoomX * std::pow (1.25f, (float) notches));
        const auto after = view.contentWidth();

        if (before > 0.0f)
            view.scrollX = (view.scrollX + x) * after / before - x;

        horizontalZoom.setValue (view.zoomX, juce::dontSendNotification);
    }
    else if (e.mods.isAltDown())
    {
        view.zoomY = juce::jlimit (0.5f, 3.0f, view.zoomY + (float) notches * 0.1f);
        verticalZoom.setValue (view.zoomY, juce::dontSendNotification);
    }
    else if (sideways)
    {
        view.scrollX -= (float) notches * (float) view.noteArea.getWidth() * 0.0625f;
    }
    else
    {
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
    syncGrid();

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

            if (row < 0 || row >= PianoRollView::numRows)
                return;

            const auto snapped = view.snapTick (view.xToTick (x));

            if (snapped < 0)
                return;

            // Never at or after the clip's end, where a note would play unseen.
            const auto t = Arrangement::clampNoteStart (snapped, view.clipTicks(), view.gridTicks);
            creating = true;
            pendingNote = std::make_unique<Note> (Note { PianoRollView::topPitch - row, t, view.gridTicks, 100 });
            break;
        }

        case PianoRollTool::select:
            if (selectAt (e))
            {
                moving = true;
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
            resizeNote = selectedNote = hit;
            break;
        }

        case PianoRollTool::erase:
        {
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
        editLaneAt (e.x, e.y);
        return;
    }

    if (rubberBanding)
    {
        dragRubberBand (e.getPosition());
        return;
    }

    if (view.laneArea.contains (e.x, e.y))
        return;

    const auto grid = view.gridTicks;

    if (tool == PianoRollTool::resize && resizing && resizeNote != nullptr)
    {
        auto d = view.xToTick (x) - resizeNote->startTick + grid / 2;
        d -= d % grid;
        resizeNote->lengthTicks = juce::jmin (view.clipTicks() - resizeNote->startTick, juce::jmax (grid, d));
        repaint();
    }
    else if (tool == PianoRollTool::select && moving && selectedNote != nullptr)
    {
        selectedNote->startTick = juce::jmax (0, view.snapTick (view.xToTick (x) - grabTickOffset));
        // Clamped, so a drag beyond the keyboard stops at its top or bottom key.
        const auto pitch = PianoRollView::topPitch - view.rowAt (y) - grabPitchOffset;
        selectedNote->pitch = juce::jlimit (PianoRollView::bottomPitch, PianoRollView::topPitch, pitch);
        repaint();
    }
    else if (tool == PianoRollTool::draw && creating && pendingNote != nullptr)
    {
        const auto end = view.snapTick (view.xToTick (x));

        if (end > pendingNote->startTick)
        {
            pendingNote->lengthTicks = end - pendingNote->startTick;
            repaint();
        }
    }
}

void PianoRollComponent::mouseUp (const juce::MouseEvent&)
{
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
        editNotes.push_back (std::move (pendingNote));
        creating = false;
    }

    // A moved note goes back from its dragging colour to the selection colour.
    repaint();
    commitEdits();
}

void PianoRollComponent::editLaneAt (int x, int y)
{
    if (! view.laneArea.contains (x, y))
        return;

    laneDrawing = true;
    syncGrid();
    const auto t = view.laneTickAt ((float) x);
    const auto value = view.laneValueAt ((float) y);

    if (auto* points = laneList())
    {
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
void PianoRollComponent::paint (juce::Graphics& g)
{
    syncGrid();

    g.fillAll (juce::Colour (Colours::darkGrey));
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (0, 0, getWidth(), 50);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font());
    g.drawText (titleText (clipStartQ, view.clipLengthQ), titleArea, juce::Justification::centredLeft, true);

    paintKeyboard (g);
    paintGrid (g);
    paintNotes (g);
    paintLane (g);
    paintRubberBand (g);
}

void PianoRollComponent::paintKeyboard (juce::Graphics& g)
{
    // Rows cut by the scroll position stay inside the keyboard.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (keyboardArea);

    const auto keys = keyboardArea.toFloat();
    const auto kh = view.keyHeight();
    g.setFont (juce::jlimit (1.0f, 10.0f, kh - 2.0f));

    for (int pitch = PianoRollView::topPitch; pitch >= PianoRollView::bottomPitch; --pitch)
    {
        const juce::Rectangle<float> row (keys.getX(), view.rowTop (pitch), 60.0f, kh);

        if (! row.intersects (keys))
            continue;

        g.setColour (isBlackKey (pitch) ? juce::Colours::black : juce::Colours::white);
        g.fillRect (row);
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (row, 1.0f);

        if (pitch % 12 == 0)
        {
            g.setColour (juce::Colours::black);
            g.drawText (keyLabel (pitch), juce::Rectangle<float> (keys.getX() + 5.0f, row.getY() + 2.0f, 30.0f, kh - 4.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

void PianoRollComponent::paintGrid (juce::Graphics& g)
{
    const auto& na = view.noteArea;
    const auto left = (float) na.getX();
    const auto right = (float) na.getRight();
    const auto top = (float) na.getY();
    const auto bottom = (float) na.getBottom();
    const auto inX = [&] (float x) { return x >= left && x < right; };

    g.setColour (juce::Colour (0xff474747));
    g.fillRect (na);

    for (int i = 0; i <= PianoRollView::numRows; ++i)
    {
        const auto y = top + (float) i * view.keyHeight() - view.scrollY;

        if (y < top || y >= bottom)
            continue;

        const bool octave = i < PianoRollView::numRows && (PianoRollView::topPitch - i) % 12 == 0;
        g.setColour (whiteAlpha (octave ? 76 : 26));
        g.drawHorizontalLine ((int) y, left, right);
    }

    g.setFont (10.0f);

    for (int bar = 0; bar <= (view.clipLengthQ + 3) / 4; ++bar)
    {
        const auto x = view.tickToX (bar * 4 * ticksPerQuarter);

        if (! inX (x))
            continue;

        g.setColour (whiteAlpha (102));
        g.drawVerticalLine ((int) x, top, bottom);
        g.setColour (whiteAlpha (153));
        g.drawText ("Misura " + juce::String (BarNumbers::barOf (clipStartQ + 4 * bar)), juce::Rectangle<float> (x + 2.0f, top - 15.0f, 60.0f, 12.0f), juce::Justification::centredLeft, false);
    }

    g.setColour (whiteAlpha (38));

    for (int q = 0; q <= view.clipLengthQ; ++q)
    {
        const auto x = view.tickToX (q * ticksPerQuarter);

        if (q % 4 != 0 && inX (x))
            g.drawVerticalLine ((int) x, top, bottom);
    }
}

void PianoRollComponent::paintNotes (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (view.noteArea);

    const auto area = view.noteArea.toFloat();
    const auto normal = juce::Colour (0xff00bfff).withAlpha ((juce::uint8) 178);
    const auto selected = juce::Colour (0xffffff00).withAlpha ((juce::uint8) 204);
    const auto dragged = juce::Colour (0xff800080).withAlpha ((juce::uint8) 204);
    const auto outline = whiteAlpha (128);

    // Notes come in few lengths: each shape and its outline are built once
    // per paint and moved into place.
    struct Shape
    {
        juce::Path fill, outline;
    };
    std::map<std::pair<float, float>, Shape> shapes;

    for (const auto& n : editNotes)
    {
        if (! PianoRollView::isShown (n->pitch))
            continue;

        const auto r = view.noteBounds (*n);

        if (! r.intersects (area))
            continue;

        auto& shape = shapes[{ r.getWidth(), r.getHeight() }];

        if (shape.fill.isEmpty())
        {
            shape.fill.addRoundedRectangle (r.withPosition (0.0f, 0.0f), 3.0f);
            juce::PathStrokeType (1.0f).createStrokedPath (shape.outline, shape.fill);
        }

        const ClipAround around (g, r);
        const auto place = juce::AffineTransform::translation (r.getX(), r.getY());
        g.setColour (! isSelected (n.get()) ? normal : (moving ? dragged : selected));
        g.fillPath (shape.fill, place);
        g.setColour (outline);
        g.fillPath (shape.outline, place);
    }

    if (creating && pendingNote != nullptr)
    {
        const auto r = view.noteBounds (*pendingNote);
        const ClipAround around (g, r);
        g.setColour (juce::Colour (0xff00ff00).withAlpha ((juce::uint8) 153));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (whiteAlpha (178));
        g.drawRoundedRectangle (r, 3.0f, 1.5f);
    }
}

void PianoRollComponent::paintLane (juce::Graphics& g)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();
    const auto top = la.getY();
    const auto bottom = la.getBottom();

    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRect (la);
    g.setColour (whiteAlpha (76));
    g.drawHorizontalLine (top, lx, right);

    g.setColour (whiteAlpha (38));
    const auto span = la.getHeight() - 2 * PianoRollView::laneMargin;
    for (auto y : { top + PianoRollView::laneMargin, top + PianoRollView::laneMargin + span / 2, bottom - PianoRollView::laneMargin })
        g.drawHorizontalLine (y, lx, right);

    g.setColour (whiteAlpha (128));
    g.setFont (10.0f);
    g.drawText ("127", juce::Rectangle<int> (la.getX() + 2, top, 30, 10), juce::Justification::centredLeft, false);
    g.drawText ("0", juce::Rectangle<int> (la.getX() + 2, bottom - 10, 30, 10), juce::Justification::centredLeft, false);

    g.setColour (whiteAlpha (51));
    for (int q = 0; q <= view.clipLengthQ; q += 4)
    {
        const auto x = view.laneTickToX (q * ticksPerQuarter);

        if (x >= lx && x < right)
            g.drawVerticalLine ((int) x, (float) top, (float) bottom);
    }

    switch (lane)
    {
        case ControllerLane::velocity: paintVelocities (g); break;
        case ControllerLane::cc1: paintCurve (g, editCc1Points, juce::Colour (laneStyles[1].colour)); break;
        case ControllerLane::cc11: paintCurve (g, editCc11Points, juce::Colour (laneStyles[2].colour)); break;
    }
}

void PianoRollComponent::paintVelocities (juce::Graphics& g)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();
    const auto base = (float) (la.getBottom() - PianoRollView::laneMargin);
    const auto span = (float) (la.getHeight() - 2 * PianoRollView::laneMargin);
    const juce::Colour orange (laneStyles[0].colour);
    const auto outline = whiteAlpha (76);

    std::vector<VelocityLaneRaster::Bar> bars;
    juce::Rectangle<int> touched;

    for (const auto& n : editNotes)
    {
        const auto x = view.laneTickToX (n->startTick);

        if (x < lx || x >= right)
            continue;

        const auto velocity = juce::jlimit (0, 127, n->velocity);
        const auto height = span * (float) velocity / 127.0f;
        const auto width = juce::jlimit (4.0f, 20.0f, 0.8f * (float) n->lengthTicks * view.tickScale());
        const juce::Rectangle<float> area (x, base - height, width, height);
        bars.push_back ({ area, orange.withAlpha (0.6f + 0.4f * (float) velocity / 127.0f) });
        touched = touched.isEmpty() ? VelocityLaneRaster::pixelsOf (area) : touched.getUnion (VelocityLaneRaster::pixelsOf (area));
    }

    touched = touched.getIntersection (getLocalBounds());

    if (bars.empty() || touched.isEmpty())
        return;

    // Rendered at the display's own resolution, so that the bars stay sharp when scaled.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (touched.toFloat() * scale).getSmallestIntegerContainer();
    g.setOpacity (1.0f);

    if (scale == 1.0f)
        g.drawImageAt (VelocityLaneRaster::render (bars, outline, pixels), pixels.getX(), pixels.getY());
    else
        g.drawImage (VelocityLaneRaster::render (bars, outline, pixels, scale), pixels.toFloat() / scale);
}

void PianoRollComponent::paintCurve (juce::Graphics& g, const std::vector<ControllerPoint>& points, juce::Colour colour)
{
    const auto& la = view.laneArea;
    const auto lx = (float) la.getX();
    const auto right = (float) la.getRight();

    if (points.empty())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 76));
        const auto span = (float) (la.getHeight() - 2 * PianoRollView::laneMargin);
        g.drawHorizontalLine ((int) ((float) (la.getY() + PianoRollView::laneMargin) + span * 0.5f), lx, right);
        return;
    }

    auto sorted = points;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });

    // The path reaches 50 px past the lane's edges so that it runs on out of
    // view; the clip keeps it off the buttons beside the lane.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (la);

    struct Sample
    {
        float x, y;
    };
    std::vector<Sample> visible;
    juce::Path path;
    bool started = false;

    for (int s = 0; s <= view.clipTicks(); s += Lanes::sampleTicks)
    {
        const auto x = view.laneTickToX (s);

        if (x < lx - 50.0f || x > right + 50.0f)
            continue;

        const auto y = view.laneValueToY (Lanes::curveValueAt (sorted, s, curveMode));

        if (! started)
        {
            path.startNewSubPath (x, y);
            started = true;
        }
        else if (curveMode == CurveMode::steps)
        {
            path.lineTo (x, path.getCurrentPosition().y);
            path.lineTo (x, y);
        }
        else
        {
            path.lineTo (x, y);
        }

        if (x >= lx && x < right)
            visible.push_back ({ x, y });
    }

    g.setColour (colour.withAlpha ((juce::uint8) 204));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    // One dot shape, moved onto each sample.
    juce::Path dot, dotOutline;
    dot.addEllipse (-3.0f, -3.0f, 6.0f, 6.0f);
    juce::PathStrokeType (1.0f).createStrokedPath (dotOutline, dot);

    for (const auto& p : visible)
    {
        const ClipAround around (g, { p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f });
        const auto place = juce::AffineTransform::translation (p.x, p.y);
        g.setColour (colour.withAlpha ((juce::uint8) 204));
        g.fillPath (dot, place);
        g.setColour (whiteAlpha (153));
        g.fillPath (dotOutline, place);
    }
}
void PianoRollComponent::eraseNote (Note* note)
{
    if (note == selectedNote)
        selectedNote = nullptr;

    forgetSelected (note);

    if (note == resizeNote)
        resizeNote = nullptr, resizing = false;

    editNotes.erase (std::find_if (editNotes.begin(), editNotes.end(), [note] (const auto& n) { return n.get() == note; }));
}

bool PianoRollComponent::keyPressed (const juce::KeyPress& key)
{
    if (selectionKeyPressed (key))
        return true;

    const auto code = key.getKeyCode();

    if (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey)
        return false;

    if (selectedNote != nullptr && ! creating)
    {
        moving = false;
        const auto chosen = getSelectedNotes();

        for (auto* n : chosen)
            eraseNote (n);

        repaint();
        commitEdits (chosen.size() == 1 ? "Delete note" : "Delete notes");
    }

    return true;
}
} // namespace morvane
