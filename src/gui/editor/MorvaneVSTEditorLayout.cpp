/*
 * Lays out and paints the editor's arrangement view. currentLayout() supplies every control's
 * rectangle, and an ArrangementGeometry built from the area width, visibleBars, scrollX and topRow
 * converts between quarters and pixels. Scrolling, zooming and play-head following only change
 * scrollX, topRow or the bar count, then relayout through resized() or the model. resized() clamps
 * the scroll, places the controls, scroll bars and track headers, and finally places the clip
 * components. paint draws the track panel and the input lamp, then paintArrangement draws rows,
 * bar and beat lines, the selection and the drop preview.
 */
#include "gui/editor/ArrangementScroller.h"
#include "gui/editor/Colours.h"
#include "gui/editor/MorvaneVSTEditor.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/model/Arrangement.h"
#include "core/model/BarNumbers.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Scale.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/panels/Parser.h"
#include "gui/pianoroll/PianoRollComponent.h"

namespace morvane
{
// Built afresh from the current fields on every call, so the next conversion sees any change to
// scrollX, topRow or visibleBars. A caller that needs the old view must copy it first, as zoomAt
// does.
ArrangementGeometry MorvaneVSTEditor::geometry() const noexcept
{
    return { areaWidth(), visibleBars, scrollX, topRow };
}

int MorvaneVSTEditor::quarterToX (int quarter) const noexcept
{
    return geometry().quarterToX (quarter);
}

int MorvaneVSTEditor::xToQuarter (int x) const noexcept
{
    return geometry().xToQuarter (x);
}

juce::Rectangle<int> MorvaneVSTEditor::clipBounds (const Clip& c) const noexcept
{
    return geometry().clipRect (c, getNumTracks());
}

bool MorvaneVSTEditor::inResizeStrip (const ScoreComponent& c, juce::Point<int> p) const noexcept
{
    const auto b = c.getBounds();
    // The strip is the rightmost 15% of the clip in integer pixels, both ends inclusive. A clip
    // 200 px wide ending at x 300 has its strip from 270 to 300. p must be in the same coordinates
    // as the clip's bounds.
    const auto left = b.getRight() - b.getWidth() * 15 / 100;
    return p.x >= left && p.x <= b.getRight() && p.y >= b.getY() && p.y <= b.getBottom();
}

void MorvaneVSTEditor::layoutClips()
{
    const auto numTracks = getNumTracks();

    for (auto& c : clips)
    {
        // A clip whose track was removed has no row to be drawn on.
        const auto shown = c->clip.track <= numTracks;
        const auto bounds = clipBounds (c->clip);

        // The layer draws the clips: a clip that moved or appeared repaints
        // where it was and where it is.
        if (shown != c->isVisible() || bounds != c->getBounds())
        {
            clipLayer.repaint (c->getBounds());
            c->setVisible (shown);
            c->setBounds (bounds);
            clipLayer.repaint (bounds);
        }
    }
}

void MorvaneVSTEditor::setTopRow (int row)
{
    // Clamped to 0..maxTopRow of the current layout, so wheel steps past either end stop at the
    // edge. An unchanged row returns early and skips the relayout.
    const auto limited = juce::jlimit (0, currentLayout().maxTopRow(), row);

    if (limited == topRow)
        return;

    topRow = limited;
    // resized() copies layout.topRow back into topRow and moves the track headers and the vertical
    // scroll bar to match.
    resized();
    repaint();
}

void MorvaneVSTEditor::zoomAt (int bars, int xInArea)
{
    // Between 1 and 33 visible bars. From the wheel, 32 bars with two notches toward zoom-in asks
    // for 30.
    bars = juce::jlimit (1, 33, bars);

    if (bars == visibleBars)
        return;

    const auto before = geometry();
    auto after = before;
    after.visibleBars = bars;
    // scrollForZoomAt gets both the old and the new geometry plus the pointer's x in the area.
    // scrollX is stored before setVisibleBars, so the relayout that call triggers already uses the
    // new scroll.
    scrollX = ArrangementScroller::scrollForZoomAt (before, after, xInArea);
    model().setVisibleBars (bars); // lays the view out again
}

void MorvaneVSTEditor::followPlayHead()
{
    // No following without a player, with the follow button off, or while the user drags the head,
    // so the view holds still under the pointer.
    if (player == nullptr || ! followButton.getToggleState() || player->isDraggingPlayHead())
        return;

    // Only a changed scroll triggers a relayout, so a head whose wanted scroll is unchanged costs
    // nothing per frame.
    const auto wanted = ArrangementScroller::scrollToShow (geometry(), player->getPosition());

    if (wanted != scrollX)
    {
        scrollX = wanted;
        resized();
    }
}

void MorvaneVSTEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods;
    // A wheel turned sideways (or a system that turns Shift+wheel into one)
    // scrolls sideways too.
    const auto sideways = mods.isShiftDown() || (wheel.deltaY == 0.0f && wheel.deltaX != 0.0f);
    // The vertical delta wins when both axes move; the horizontal one is used only when the
    // vertical is zero.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    // wheelCarry is passed in as state kept between events, so fractional deltas can build up into
    // whole notches. Zero notches means nothing to do yet.
    const auto notches = ArrangementScroller::wheelNotches (delta, wheelCarry);

    if (notches == 0)
        return;

    // The pointer's x relative to the arrangement area's left edge, used as the zoom anchor.
    const auto x = e.getEventRelativeTo (this).x - arrangementArea.getX();

    if (mods.isCtrlDown() || mods.isCommandDown())
    {
        // Ctrl or Cmd zooms: positive notches lower the bar count. The anchor is clamped into
        // 0..areaWidth-1, and the inner jmax keeps that upper bound at 0 when the area has no
        // width.
        zoomAt (visibleBars - notches, juce::jlimit (0, juce::jmax (0, areaWidth() - 1), x));
        return;
    }

    // A plain wheel scrolls rows only when the tracks overflow the area. Otherwise it falls
    // through to horizontal scrolling.
    if (! sideways && currentLayout().needsVerticalScroll())
    {
        setTopRow (topRow - notches);
        return;
    }

    // A notch moves one beat's worth of the view, at least 8 px.
    auto geo = geometry();
    // With an area 800 px wide showing 32 quarters, a notch moves 25 px. If the view shows more
    // quarters than the area has pixels per 8, the step stays at 8.
    geo.scrollX -= notches * juce::jmax (8, areaWidth() / quartersInView());
    scrollX = ArrangementScroller::clampScroll (geo);
    resized();
    repaint();
}

void MorvaneVSTEditor::resized()
{
    if (buttons[0] == nullptr)
        return; // the base class sizes us before the controls exist

    const auto layout = currentLayout();
    // topRow and arrangementArea are read back from the layout, so later geometry() calls and
    // paint use what the layout settled on.
    topRow = layout.topRow;
    arrangementArea = layout.area;
    clipLayer.setBounds (arrangementArea);

    getButton (addTrackButton).setBounds (layout.addTrack);
    getButton (removeTrackButton).setBounds (layout.removeTrack);

    if (transport != nullptr)
        transport->setBounds (layout.transport);

    modeLabel.setBounds (layout.modeLabel);
    modeBox.setBounds (layout.modeBox);
    scaleLabel.setBounds (layout.scaleLabel);
    rootBox.setBounds (layout.rootBox);
    scaleBox.setBounds (layout.scaleBox);
    inputLabel.setBounds (layout.inputLabel);
    lampLabel.setBounds (layout.lampLabel);
    tempoLabel.setBounds (layout.tempoLabel);
    tempoSlider.setBounds (layout.tempoSlider);
    noOutputLabel.setBounds (layout.noOutputLabel);

    getButton (selectButton).setBounds (layout.tools[0]);
    getButton (drawButton).setBounds (layout.tools[1]);
    getButton (resizeButton).setBounds (layout.tools[2]);
    getButton (deleteButton).setBounds (layout.tools[3]);
    getButton (dragMidiButton).setBounds (layout.dragMidi);
    gridLabel.setBounds (layout.gridLabel);
    gridBox.setBounds (layout.gridBox);
    followButton.setBounds (layout.follow);
    undoButton.setBounds (layout.undo);
    redoButton.setBounds (layout.redo);

    getButton (zoomOutButton).setBounds (layout.zoomOut);
    getButton (zoomInButton).setBounds (layout.zoomIn);
    getButton (saveMidiButton).setBounds (layout.saveMidi);
    getButton (loadMidiButton).setBounds (layout.loadMidi);
    getButton (midiSettingsButton).setBounds (layout.midiSettings);

    const auto W = getWidth();
    const auto H = getHeight();

    if (settingsPanel != nullptr)
    {
        // A fixed 500 × 340 panel centred in the window. A 1000 × 700 window puts it at (250,
        // 180); a smaller window gives negative offsets.
        settingsPanel->setBounds ((W - 500) / 2, (H - 340) / 2, 500, 340);

        // Tracks added since it opened must not cover it.
        if (settingsPanel->isVisible())
            settingsPanel->toFront (false);
    }

    for (int i = 0; i < getNumTracks(); ++i)
    {
        const auto header = layout.trackHeader (i);
        auto& t = *tracks[(size_t) i];
        // Rows scrolled out of the area get an empty header rectangle. Their track components are
        // hidden and keep their old bounds.
        t.setVisible (! header.isEmpty());

        if (! header.isEmpty())
            t.setBounds (header);
    }

    vScrollBar.setVisible (layout.needsVerticalScroll());
    vScrollBar.setBounds (layout.vScrollBar);
    // Range and thumb are in row units: all tracks, with visibleRows shown from topRow.
    // dontSendNotification keeps these updates from calling the scroll bar's listeners.
    vScrollBar.setRangeLimits (0.0, (double) layout.numTracks, juce::dontSendNotification);
    vScrollBar.setCurrentRange ((double) topRow, (double) layout.visibleRows, juce::dontSendNotification);
    vScrollBar.setSingleStepSize (1.0);

    scrollBar.setBounds (layout.hScrollBar);

    if (parser != nullptr)
        parser->setBounds (layout.parser);

    if (player != nullptr)
    {
        player->setBounds (layout.player);
        // Player coordinates: the grid starts below the ruler height and has the arrangement
        // area's size.
        player->setGridRect ({ 0, EditorLayout::rulerHeight, arrangementArea.getWidth(), arrangementArea.getHeight() });
    }

    // The exact width of all 132 quarters, so the last one can be reached.
    auto geo = geometry();
    // Clamped after the layout changed, since a wider area or fewer bars can leave the old scroll
    // past the end. geo receives the clamped value too.
    scrollX = geo.scrollX = ArrangementScroller::clampScroll (geo);
    // The range is at least one view wide, so an arrangement that fits entirely still gets a valid
    // thumb.
    const auto total = juce::jmax (geo.totalWidth(), arrangementArea.getWidth());
    scrollBar.setRangeLimits (0.0, (double) total, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollX, (double) arrangementArea.getWidth(), juce::dontSendNotification);
    // One step is the width of about one quarter, at least 1 px.
    scrollBar.setSingleStepSize ((double) juce::jmax (1, arrangementArea.getWidth() / quartersInView()));

    // Clips are placed last, once arrangementArea and scrollX are final.
    layoutClips();

    // The piano roll covers the whole window, also after the window is resized.
    if (pianoRoll != nullptr)
        pianoRoll->setBounds (getLocalBounds());
}

//==============================================================================
void MorvaneVSTEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Colours::background));
    g.setColour (juce::Colour (0xff303030));
    // The left 200 px column is the track panel; its top 130 px gets a lighter block behind the
    // track buttons.
    g.fillRect (0, 0, 200, 130);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    // Beside the lamp: the track buttons take the top row.
    g.drawText ("Tracks", currentLayout().tracksCaption, juce::Justification::centredLeft);

    g.setColour (juce::Colour (Colours::background));
    // The input lamp is a background-coloured disc. It is lit lime with a faint wider halo while
    // midiInputActive, and dark green otherwise.
    g.fillEllipse (100.0f, 55.0f, 12.0f, 12.0f);

    if (midiInputActive)
    {
        const juce::Colour lime (0xff32cd32);
        g.setColour (lime);
        g.fillEllipse (101.0f, 56.0f, 10.0f, 10.0f);
        g.setColour (lime.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (98.0f, 53.0f, 16.0f, 16.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2a4a2a));
        g.fillEllipse (101.0f, 56.0f, 10.0f, 10.0f);
    }

    g.setColour (juce::Colour (0xff1a1a1a));
    // The panel beside the arrangement area gets a darker fill, then a 1 px divider at x 200 runs
    // the full window height.
    g.fillRect (0, arrangementArea.getY(), 200, arrangementArea.getHeight());
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (200, 0, 1, getHeight());

    // The arrangement is painted last, over everything above.
    paintArrangement (g);
}

void MorvaneVSTEditor::paintArrangement (juce::Graphics& g)
{
    // Re-read from the layout here as well, so a paint that comes before the next resized() still
    // matches the current size.
    arrangementArea = currentLayout().area;
    const auto area = arrangementArea;

    g.setColour (juce::Colour (0xff474747));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRect (area, 2);

    // The saved state restores the clip region when paintArrangement returns, so the lines below
    // cannot spill outside the area.
    const juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (area);

    const auto numTracks = getNumTracks();

    for (int i = topRow; i <= numTracks; ++i)
    {
        const auto y = area.getY() + rowHeight * (i - topRow);
        if (y > area.getBottom())
            break;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (i == 0 || i == numTracks ? 0x40 : 0x1f)));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }

    const auto geo = geometry();

    // Bars 0 to 32 each get a 2 px bar line and 1 px beat lines at quarters 4b+1 to 4b+3; bar 3's
    // beats are quarters 13, 14 and 15. Bars wholly left of the area are skipped, and drawing
    // stops at the first bar past its right edge.
    for (int b = 0; b <= 32; ++b)
    {
        const auto x = area.getX() + geo.barToX (b);
        const auto nextX = area.getX() + geo.barToX (b + 1);

        if (x > area.getRight())
            break;
        if (nextX < area.getX())
            continue;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.fillRect (x, area.getY(), 2, area.getHeight());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

        for (int k = 1; k <= 3; ++k)
        {
            const auto bx = area.getX() + geo.quarterToX (4 * b + k);
            if (bx >= area.getX() && bx <= area.getRight())
                g.fillRect (bx, area.getY(), 1, area.getHeight());
        }
    }

    // The selection and the drop preview are drawn after the grid, so they sit on top of it.
    paintSelection (g);

    // The preview needs the hover flag and a track and quarter both at or above zero. Its caption
    // shows the track number plus one and the bar and beat from BarNumbers.
    if (dropHover && dropHoverTrack >= 0 && dropHoverQuarter >= 0)
    {
        const juce::Colour blue (0xffadd8e6);
        g.setColour (blue.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (dropRect);
        g.setColour (blue);
        g.drawRect (dropRect, 2);
        g.setColour (juce::Colours::white);
        g.drawText ("Track " + juce::String (dropHoverTrack + 1) + ", Bar " + juce::String (BarNumbers::barOf (dropHoverQuarter)) + "."
                        + juce::String (BarNumbers::beatOf (dropHoverQuarter)),
                    dropRect.withHeight (20),
                    juce::Justification::centred);
    }
}

//==============================================================================
} // namespace morvane
