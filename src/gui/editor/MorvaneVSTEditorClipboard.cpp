/*
 * Gives the editor its undo and redo buttons, its message boxes, multi-clip selection (click,
 * Shift+click, rubber band), the clip clipboard and the keys for them. The selection lives in
 * `selection`, with selectedIndex set from it; every change goes through selectClips, which drops
 * indices past the clip count and repaints. Copy, cut, paste, duplicate and nudge hand the chosen
 * indices to ClipClipboard, which edits the document through its undoable commands. The undo
 * buttons then refresh from the undo manager's change messages. selectionKeyPressed routes Command
 * letters and plain arrows here, giving them to a visible piano roll first.
 */
#include "gui/editor/Colours.h"
#include "gui/editor/MorvaneVSTEditor.h"
#include "gui/editor/RubberBand.h"

#include "core/model/Arrangement.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <cmath>

namespace morvane
{
//==============================================================================
// The undo buttons
void MorvaneVSTEditor::buildUndoButtons()
{
    for (auto* b : { &undoButton, &redoButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::panelGrey));
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        // A click must leave the keys with the arrangement.
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    // Refreshing here updates the buttons at once; the undo manager's change message only arrives
    // later, through changeListenerCallback.
    undoButton.onClick = [this]
    {
        model().getUndoManager().undo();
        refreshUndoButtons();
    };
    redoButton.onClick = [this]
    {
        model().getUndoManager().redo();
        refreshUndoButtons();
    };

    // The history changes after the document is told, so the buttons follow
    // the history's own change messages.
    model().getUndoManager().addChangeListener (this);
    // The tooltip window is what makes the setTooltip texts below appear when hovering.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
    refreshUndoButtons();
}

void MorvaneVSTEditor::refreshUndoButtons()
{
    auto& history = model().getUndoManager();
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    // With an empty history the tooltip says so, rather than showing an empty action name.
    undoButton.setTooltip (history.canUndo() ? "Undo " + history.getUndoDescription() : juce::String ("Nothing to undo"));
    redoButton.setTooltip (history.canRedo() ? "Redo " + history.getRedoDescription() : juce::String ("Nothing to redo"));
}

void MorvaneVSTEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshUndoButtons();
}

void MorvaneVSTEditor::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) const
{
    // A set onMessageBox takes every message instead of a window; otherwise the alert is shown
    // asynchronously and this returns at once.
    if (onMessageBox)
    {
        onMessageBox (icon, title, message);
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (icon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  std::function<void (int)>());
}

//==============================================================================
// Selection
void MorvaneVSTEditor::selectClips (std::vector<int> indices)
{
    selection.set (std::move (indices));
    // Pruning removes indices that no longer name a clip, so selectedIndex and painting never
    // reach past the clip list.
    selection.prune (getNumClips());
    selectedIndex = selection.first();
    repaint();
}

void MorvaneVSTEditor::selectAllClips()
{
    std::vector<int> all;

    for (int i = 0; i < getNumClips(); ++i)
        all.push_back (i);

    selectClips (std::move (all));
}

void MorvaneVSTEditor::selectAt (juce::Point<int> p, bool adding)
{
    const auto hit = indexOf (clipAt (p));

    if (hit >= 0)
    {
        auto chosen = std::vector<int>{ hit };

        // Shift+click toggles the hit clip in a copy of the current selection.
        if (adding)
        {
            ClipSelection s;
            s.set (getSelectedIndices());
            s.toggle (hit);
            chosen = s.resolve (s.first());
        }

        selectClips (std::move (chosen));
        return;
    }

    // An empty-space press without Shift clears the selection; with Shift, rubberBase keeps the
    // prior selection so the band adds to it.
    rubberBase = adding ? getSelectedIndices() : std::vector<int>();
    selectClips (rubberBase);

    // A band only starts inside the grid; a press elsewhere still clears or keeps the selection as
    // above.
    if (arrangementArea.contains (p))
    {
        rubberBanding = true;
        rubberStart = p;
        rubberBand = { p, p };
    }
}

void MorvaneVSTEditor::dragRubberBand (juce::Point<int> p)
{
    // The two-corner constructor spans the points in any order, so dragging up or left works too.
    rubberBand = juce::Rectangle<int> (rubberStart, p);
    auto chosen = rubberBase;

    // Each clip's bounds are mapped from the clip layer into editor coordinates to compare with
    // the band; hidden clips are never picked.
    for (int i = 0; i < getNumClips(); ++i)
        if (clips[(size_t) i]->isVisible() && getLocalArea (&clipLayer, clips[(size_t) i]->getBounds()).intersects (rubberBand))
            chosen.push_back (i);

    selectClips (std::move (chosen));
}

void MorvaneVSTEditor::paintSelection (juce::Graphics& g)
{
    // A half-transparent yellow frame, 3 px thick, drawn 2 px outside each selected clip.
    g.setColour (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 0x80));

    for (auto i : getSelectedIndices())
        if (juce::isPositiveAndBelow (i, getNumClips()) && clips[(size_t) i]->isVisible())
            g.drawRect (getLocalArea (&clipLayer, clips[(size_t) i]->getBounds()).expanded (2), 3);

    if (rubberBanding)
        paintRubberBand (g, rubberBand);
}

//==============================================================================
// Clipboard
void MorvaneVSTEditor::copySelection()
{
    const auto chosen = getSelectedIndices();

    if (chosen.empty())
        return;

    // clipboardTrack becomes the topmost (lowest-numbered) track among the copied clips; starting
    // at Document::maxTracks lets any real track lower it. Example: clips on tracks 3 and 2 give
    // 2.
    clipboard = ClipClipboard::copy (model().get(), chosen);
    clipboardTrack = Document::maxTracks;

    for (auto i : chosen)
        clipboardTrack = juce::jmin (clipboardTrack, model().get().clips[(size_t) i].track);
}

void MorvaneVSTEditor::cutSelection()
{
    const auto chosen = getSelectedIndices();

    if (chosen.empty())
        return;

    copySelection();
    // The piano roll and the resize and move gestures refer to clips by index, and the removal
    // shifts or removes those clips.
    closePianoRoll();
    resizing = moving = false;
    model().removeClips (chosen, ClipClipboard::stepName ("Cut", chosen.size()));
    selectClips ({});
}

void MorvaneVSTEditor::pasteClips()
{
    if (clipboard.empty())
        return;

    // The paste target is the topmost selected track, or the copied clips' own top track when
    // nothing is selected; it is never below 1.
    auto track = clipboardTrack;
    const auto chosen = getSelectedIndices();

    if (! chosen.empty())
    {
        track = Document::maxTracks;

        for (auto i : chosen)
            track = juce::jmin (track, model().get().clips[(size_t) i].track);
    }

    // The play head in quarters, clamped at 0 and floored (7.6 gives 7, -0.5 gives 0), then held
    // inside the arrangement before snapping.
    const auto playHead = (int) std::floor (juce::jmax (0.0, processor.getPositionQ()));
    const auto startQ = snapQuarter (juce::jmin (playHead, arrangementQuarters - 1));
    juce::String error;
    const auto added = ClipClipboard::paste (model(), clipboard, juce::jmax (1, track), startQ, error);

    // An empty result means the paste was refused; ClipClipboard fills in the reason.
    if (added.empty())
        showMessageBox (juce::MessageBoxIconType::WarningIcon, "Cannot Paste", error);
    else
        selectClips (added);
}

void MorvaneVSTEditor::duplicateSelection()
{
    const auto chosen = getSelectedIndices();

    if (chosen.empty())
        return;

    juce::String error;
    const auto added = ClipClipboard::duplicate (model(), chosen, error);

    if (added.empty())
        showMessageBox (juce::MessageBoxIconType::WarningIcon, "Cannot Duplicate", error);
    else
        selectClips (added);
}

bool MorvaneVSTEditor::nudgeSelection (int quarters, int tracksDown)
{
    return ClipClipboard::nudgeClips (model(), getSelectedIndices(), quarters, tracksDown);
}

//==============================================================================
bool MorvaneVSTEditor::selectionKeyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Letters are upper-cased, so the shortcuts match with or without Caps Lock.
    const auto letter = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    const bool command = mods.isCommandDown() && ! mods.isAltDown();
    const bool plain = ! mods.isCommandDown() && ! mods.isAltDown() && ! mods.isShiftDown();
    // Shift and Alt exclude the clipboard keys, leaving such combinations to the caller's other
    // handling.
    const bool clipboardKey = command && ! mods.isShiftDown() && (letter == 'A' || letter == 'C' || letter == 'X' || letter == 'V' || letter == 'D');
    const bool arrow = plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey);
    const bool deleteKey = code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey;

    // Unused keys return false so keyPressed can handle them.
    if (! clipboardKey && ! arrow && ! deleteKey)
        return false;

    // While the piano roll shows, these keys are its own: never the clips
    // hidden behind it.
    if (pianoRoll != nullptr && pianoRoll->isVisible())
    {
        // The key counts as used whatever the piano roll does with it.
        pianoRoll->keyPressed (key);
        return true;
    }

    if (deleteKey)
        return false; // the arrangement's own Delete handling

    if (clipboardKey)
    {
        switch (letter)
        {
            case 'A':
                selectAllClips();
                break;
            case 'C':
                copySelection();
                break;
            case 'X':
                cutSelection();
                break;
            case 'V':
                pasteClips();
                break;
            // Only 'D' can reach here, since clipboardKey admits just A, C, X, V and D.
            default:
                duplicateSelection();
                break;
        }

        return true;
    }

    // With nothing selected the arrows are not used.
    if (getSelectedIndices().empty())
        return false;

    // Clips sit on whole quarters: a grid finer than a quarter moves them by one.
    const auto step = juce::jmax (1, Arrangement::gridTicksForId (model().get().gridId) / ticksPerQuarter);

    // Up moves one track up, down one track down; the key is used even when the nudge is refused.
    if (code == juce::KeyPress::leftKey)
        nudgeSelection (-step, 0);
    else if (code == juce::KeyPress::rightKey)
        nudgeSelection (step, 0);
    else
        nudgeSelection (0, code == juce::KeyPress::upKey ? -1 : 1);

    return true;
}
} // namespace morvane
