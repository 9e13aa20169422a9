/*
 * Turns mouse and key input on the arrangement into document edits. mouseDown picks an action by
 * position and tool: the drag-out button, the resize strip, drawing or selecting. The flags
 * resizing, moving, drawing and rubberBanding carry that action through mouseDrag to mouseUp.
 * Resize and move call model().setClip on every changed drag step, between beginGesture in
 * mouseDown and endGesture in mouseUp. Drawing grows a temporary drawnClip kept outside the
 * document, which is added only on release. keyPressed handles selection keys, delete, undo and
 * redo, then the player keys.
 */
#include "gui/editor/MorvaneVSTEditor.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/model/Arrangement.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Scale.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/panels/Parser.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <cmath>

namespace morvane
{
void MorvaneVSTEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

    // The drag button comes first: the arrangement is exported and dragged only if a non-empty
    // file was written.
    if (getButton (dragMidiButton).getBounds().contains (p))
    {
        const auto path = exportArrangement();
        const juce::File file (path);

        if (path.isNotEmpty() && ! file.isDirectory() && file.getSize() > 0)
            startExternalDrag (path);

        return;
    }

    if (tool == resizeTool)
    {
        const auto local = clipLayer.getLocalPoint (this, p);

        // The first clip in index order whose resize strip holds the point is taken; none found
        // means no gesture.
        for (size_t i = 0; i < clips.size(); ++i)
        {
            if (inResizeStrip (*clips[i], local))
            {
                resizing = true;
                resizedIndex = (int) i;
                selectClips ({ resizedIndex });
                // Paired with endGesture in mouseUp's resize branch.
                model().beginGesture ("Resize clip");
                repaint();
                break;
            }
        }

        return;
    }

    if (tool == drawTool)
    {
        if (getNumTracks() == 0 || ! arrangementArea.contains (p))
            return;

        const auto row = geometry().rowAt (p.y - arrangementArea.getY());
        if (row < 0 || row >= getNumTracks())
            return;

        // The start is snapped, and a clip is begun only inside the arrangement where one free
        // quarter exists.
        const auto q = snapQuarter (juce::jmax (0, xToQuarter (p.x - arrangementArea.getX())));
        if (q >= arrangementQuarters || clipOverlaps (row + 1, q, 1, nullptr))
            return;

        drawing = true;
        drawnRow = row;
        // Tracks are one-based in Clip, so row 0 is track 1; the clip starts one quarter long.
        drawnClip = std::make_unique<ScoreComponent> (Clip { row + 1, q, 1, {}, {}, {} });
        drawnClip->setVisible (true);
        drawnClip->setBounds (clipBounds (drawnClip->clip));
        clipLayer.repaint (drawnClip->getBounds());
        return;
    }

    selectAt (p, e.mods.isShiftDown());

    // A move starts only after selecting a clip with a plain click, not with shift or a rubber
    // band.
    if (auto* selected = getSelectedClip(); selected != nullptr && ! rubberBanding && ! e.mods.isShiftDown())
    {
        moving = true;
        dragOutStarted = false;
        // Kept in pixels; only its vertical part is used while moving.
        grabOffset = clipLayer.getLocalPoint (this, p) - selected->getPosition();
        // The pointer's distance from the clip start in quarters, so that the
        // clip keeps its quarter under a vertical move whatever the rounding
        // of its pixel position.
        grabQuarters = geometry().xToQuarterExact (clipLayer.getLocalPoint (this, p).x) - selected->clip.startQ;
        model().beginGesture ("Move clip");
    }

    repaint();
}

void MorvaneVSTEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto geo = geometry();

    if (rubberBanding)
    {
        dragRubberBand (p);
        return;
    }

    if (tool == resizeTool && resizing && juce::isPositiveAndBelow (resizedIndex, getNumClips()))
    {
        auto c = clips[(size_t) resizedIndex]->clip;
        // The clip ends on the quarter line nearest the pointer.
        const auto x = clipLayer.getLocalPoint (this, p).x;
        // E.g. x + scrollX = 250, 16 quarters in view and an 800-pixel width give 250 * 16 / 800 =
        // 5, so end is 5; a zero width gives 0 and, below, a length of 1.
        const auto end = (int) std::lround (geo.areaWidth > 0 ? ((double) x + geo.scrollX) * geo.quartersInView() / geo.areaWidth : 0.0);
        auto n = juce::jmax (1, snapQuarter (juce::jmax (end - c.startQ, 1)));
        // The length is at least 1 before snapping and never runs past the arrangement's end.
        n = juce::jmin (n, arrangementQuarters - c.startQ);

        // The model is told only when the length really changes.
        if (n >= 1 && n != c.lengthQ)
        {
            c.lengthQ = n;
            model().setClip (resizedIndex, c, "Resize clip");
        }

        repaint();
        return;
    }

    if (tool == selectTool && moving && getSelectedClip() != nullptr)
    {
        // Out of the window, or out of the grid with a modifier held: an
        // overshoot while moving only clamps the clip.
        const auto modifier = e.mods.isAltDown() || e.mods.isCommandDown() || e.mods.isCtrlDown();
        // Outside the editor always counts as leaving; outside the grid counts only with Alt,
        // Command or Ctrl held.
        const auto leaving = ! getLocalBounds().contains (p) || (modifier && ! arrangementArea.contains (p));

        if (! dragOutStarted && leaving)
        {
            // Once per gesture: a clip that cannot be written (no notes)
            // stays where it is until the button is released.
            dragOutStarted = true;
            const auto path = MidiFileWriter::writeClipDragFile (&getSelectedClip()->clip, {}, model().get().timing());

            if (path.isNotEmpty() && ! juce::File (path).isDirectory())
            {
                // The move stops here; the clip is dragged out as a file instead.
                moving = false;
                dragOutStarted = false;
                startExternalDrag (path);
                repaint();
                return;
            }
        }

        if (! dragOutStarted)
        {
            auto c = getSelectedClip()->clip;
            const auto local = clipLayer.getLocalPoint (this, p);
            // Rounds to the nearest quarter: an exact 7.3 with a grab of 1.6 gives floor(5.7 +
            // 0.5) = 6.
            auto q = (int) std::floor (geo.xToQuarterExact (local.x) - grabQuarters + 0.5);
            q = snapQuarter (juce::jlimit (0, arrangementQuarters - 1, q));
            const auto top = local.y - grabOffset.y;
            // The row is picked by the clip's vertical middle, with the inset removed from the
            // top.
            auto row = geo.rowAt (top + rowHeight / 2 - ArrangementGeometry::clipInset);
            row = juce::jlimit (0, juce::jmax (0, getNumTracks() - 1), row);
            const auto t = row + 1;

            // A clip that would run past the end is moved back so it ends on the last quarter.
            if (q + c.lengthQ > arrangementQuarters)
                q = arrangementQuarters - c.lengthQ;

            if (t != c.track || q != c.startQ)
            {
                c.track = t;
                c.startQ = q;
                model().setClip (selectedIndex, c, "Move clip");
            }
        }

        repaint();
        return;
    }

    if (drawing && drawnClip != nullptr)
    {
        auto& c = drawnClip->clip;
        // The pointer is held to the arrangement's left and right edges, so dragging past either
        // edge only clamps.
        const auto x = juce::jlimit (arrangementArea.getX(), arrangementArea.getRight(), p.x);
        const auto m = geo.areaWidth > 0 ? geo.xToQuarter (x - arrangementArea.getX()) - c.startQ : 0;
        auto n = juce::jmax (1, snapQuarter (juce::jmax (m, 1)));
        n = juce::jmin (n, arrangementQuarters - c.startQ);

        // Shortens until the clip fits, ignoring the drawn clip itself: if 6 and 5 quarters
        // overlap and 4 is free, the length becomes 4.
        for (int length = n; length >= 1; --length)
        {
            if (! clipOverlaps (c.track, c.startQ, length, drawnClip.get()))
            {
                n = length;
                break;
            }
        }

        c.lengthQ = n;
        drawnClip->setBounds (clipBounds (c));
        repaint();
    }
}

void MorvaneVSTEditor::mouseUp (const juce::MouseEvent&)
{
    // Order matters: each active gesture ends only its own state and returns.
    if (rubberBanding)
    {
        rubberBanding = false;
        repaint();
        return;
    }

    if (tool == resizeTool && resizing)
    {
        resizing = false;
        resizedIndex = -1;
        // Closes the gesture begun in mouseDown.
        model().endGesture();
        return;
    }

    if (tool == selectTool && moving)
    {
        moving = false;
        model().endGesture();
        return;
    }

    if (drawing && drawnClip != nullptr)
    {
        const auto drawn = drawnClip->clip;
        clipLayer.repaint (drawnClip->getBounds());
        drawnClip.reset();
        drawing = false;

        // Only track, start and length are kept; the new clip's other fields start empty.
        model().addClip (Clip { drawn.track, drawn.startQ, drawn.lengthQ, {}, {}, {} }, "Draw clip");

        repaint();
    }
}

void MorvaneVSTEditor::mouseDoubleClick (const juce::MouseEvent&)
{
    // Opens the roll only in the select tool with a clip selected.
    if (tool == selectTool && getSelectedClip() != nullptr)
        openPianoRoll (getSelectedClip());
}

void MorvaneVSTEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    auto cursor = juce::MouseCursor::NormalCursor;

    if (tool == resizeTool && arrangementArea.contains (p))
    {
        const auto local = clipLayer.getLocalPoint (this, p);

        // The resize cursor shows over any clip's strip; elsewhere it stays normal.
        for (auto& c : clips)
            if (inResizeStrip (*c, local))
                cursor = juce::MouseCursor::LeftRightResizeCursor;
    }

    setMouseCursor (cursor);
}

bool MorvaneVSTEditor::keyPressed (const juce::KeyPress& key)
{
    // Selection keys are tried first and take the key if they handle it.
    if (selectionKeyPressed (key))
        return true;

    const auto mods = key.getModifiers();
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;

    // Delete or Backspace without Shift, Ctrl or Alt, in the select tool with a clip chosen.
    if (deleteKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && getSelectedClip() != nullptr && tool == selectTool)
    {
        deleteSelectedClip();
        return true;
    }

    const auto code = key.getKeyCode();
    const bool command = mods.isCommandDown();

    // Undo and redo: the document keeps the history, so it outlives the window.
    if (command && (code == 'Z' || code == 'z'))
    {
        if (mods.isShiftDown())
            model().getUndoManager().redo();
        else
            model().getUndoManager().undo();
        return true;
    }

    if (command && (code == 'Y' || code == 'y'))
    {
        model().getUndoManager().redo();
        return true;
    }

    // The play keys below work only with no modifier held and a player present.
    if (mods.isAnyModifierKeyDown() || player == nullptr)
        return false;

    // Keys for playing.
    if (code == juce::KeyPress::spaceKey)
    {
        // Space stops while playing; in any other state it calls togglePlayPause.
        if (player->getPlayState() == Player::playing)
            player->stop();
        else
            player->togglePlayPause();
        return true;
    }

    if (code == juce::KeyPress::homeKey)
    {
        player->rewind();
        return true;
    }

    if (code == 'L' || code == 'l')
    {
        // L flips looping and updates the transport's loop button to match.
        player->setLooping (! player->isLooping());
        if (transport != nullptr)
            transport->refreshLoopButton();
        return true;
    }

    return false;
}

//==============================================================================
} // namespace morvane
