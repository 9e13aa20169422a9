/*
 * Keeps the piano roll's note selection and runs the clipboard, duplicate and nudge actions on it.
 * The selection lives in three fields that selectNotes rebuilds together: selectedNotes in
 * editNotes order, selectedSorted as a pointer-sorted copy for binary search, and selectedNote,
 * the first of them. Mouse presses go through selectAt, and a drag on empty space goes through
 * dragRubberBand. Cut, paste, duplicate and nudge each end with commitEdits under a step name
 * built from a verb and a count. selectionKeyPressed maps Command shortcuts and arrow keys onto
 * these actions.
 */
#include "gui/pianoroll/PianoRollComponent.h"

#include "core/model/Arrangement.h"
#include "gui/editor/RubberBand.h"
#include "gui/editor/ScoreComponent.h"

#include <algorithm>
#include <cmath>

namespace morvane
{
namespace
{
    // Any count other than 1, including 0, takes the plural: stepName ("Move", 1) gives "Move
    // note" and stepName ("Move", 3) gives "Move notes".
    juce::String stepName (const juce::String& verb, size_t count)
    {
        return count == 1 ? verb + " note" : verb + " notes";
    }
} // namespace

// The name applies to this one commit only. The default is put back afterwards, so later commits
// that pass no name are recorded as "Edit notes".
void PianoRollComponent::commitEdits (const juce::String& stepName)
{
    editName = stepName;
    commitEdits();
    editName = "Edit notes";
}

//==============================================================================
bool PianoRollComponent::inSelectedSet (const Note* note) const noexcept
{
    // This needs selectedSorted sorted with the same std::less, which selectNotes ensures.
    // std::less gives a total order on pointers that the built-in < does not promise.
    return std::binary_search (selectedSorted.begin(), selectedSorted.end(), note, std::less<const Note*>());
}

// If selectedNote is not in the set, it counts as a selection of that one note. Otherwise the
// result is the whole set in editNotes order.
std::vector<Note*> PianoRollComponent::getSelectedNotes() const
{
    if (selectedNote == nullptr)
        return {};

    if (! inSelectedSet (selectedNote))
        return { selectedNote };

    return selectedNotes;
}

bool PianoRollComponent::isSelected (const Note* note) const
{
    if (note == nullptr || selectedNote == nullptr)
        return false;

    // Other members of the set count only while the primary note is in it, which matches
    // getSelectedNotes.
    return note == selectedNote || (inSelectedSet (selectedNote) && inSelectedSet (note));
}

// Removes every copy of the note from both lists. std::remove keeps the remaining order, so
// selectedSorted stays sorted. selectedNote is left as it is.
void PianoRollComponent::forgetSelected (const Note* note)
{
    selectedNotes.erase (std::remove (selectedNotes.begin(), selectedNotes.end(), note), selectedNotes.end());
    selectedSorted.erase (std::remove (selectedSorted.begin(), selectedSorted.end(), note), selectedSorted.end());
}

// The list arrives by value and is sorted in place for the membership test. Because the loop walks
// editNotes, duplicates and notes the roll does not hold drop out. With editNotes [a, b], passing
// {b, x, a, b} gives selectedNotes [a, b] and selectedNote a.
void PianoRollComponent::selectNotes (std::vector<Note*> notes)
{
    selectedNotes.clear();
    std::sort (notes.begin(), notes.end(), std::less<Note*>());

    // In list order, each once, only notes the roll holds.
    for (const auto& n : editNotes)
        if (std::binary_search (notes.begin(), notes.end(), n.get(), std::less<Note*>()))
            selectedNotes.push_back (n.get());

    selectedSorted.assign (selectedNotes.begin(), selectedNotes.end());
    std::sort (selectedSorted.begin(), selectedSorted.end(), std::less<const Note*>());
    // The primary note is the first in list order, or nullptr when nothing is chosen.
    selectedNote = selectedNotes.empty() ? nullptr : selectedNotes.front();
    repaint();
}

void PianoRollComponent::selectAllNotes()
{
    std::vector<Note*> all;

    for (const auto& n : editNotes)
        all.push_back (n.get());

    selectNotes (std::move (all));
}

// A plain click on a note selects just that note and returns true. A shift-click toggles the hit
// note and returns false. A press on empty space starts a rubber band and returns false. That band
// starts from the current selection when shift is held, and from nothing otherwise.
bool PianoRollComponent::selectAt (const juce::MouseEvent& e)
{
    auto* hit = view.noteAt (editNotes, (float) e.x, (float) e.y);
    const bool adding = e.mods.isShiftDown();

    if (hit != nullptr && ! adding)
    {
        selectNotes ({ hit });
        return true;
    }

    if (hit != nullptr)
    {
        auto chosen = getSelectedNotes();
        const auto it = std::find (chosen.begin(), chosen.end(), hit);

        if (it != chosen.end())
            chosen.erase (it);
        else
            chosen.push_back (hit);

        selectNotes (std::move (chosen));
        return false;
    }

    // The base is kept so that each drag step rebuilds the selection from it plus the notes under
    // the band. Notes the band has left therefore drop out again.
    rubberBase = adding ? getSelectedNotes() : std::vector<Note*>();
    selectNotes (rubberBase);
    rubberBanding = true;
    rubberStart = e.getPosition();
    rubberBand = { rubberStart, rubberStart };
    return false;
}

void PianoRollComponent::dragRubberBand (juce::Point<int> p)
{
    // Built from two corners, so dragging up or to the left gives the same normalised rectangle.
    rubberBand = juce::Rectangle<int> (rubberStart, p);
    auto chosen = rubberBase;
    const auto band = rubberBand.toFloat();

    // Notes on pitches off the keyboard are skipped. Notes already in the base are added twice
    // here, and selectNotes removes the repeats.
    for (const auto& n : editNotes)
        if (PianoRollView::isShown (n->pitch) && view.noteBounds (*n).intersects (band))
            chosen.push_back (n.get());

    selectNotes (std::move (chosen));
}

void PianoRollComponent::paintRubberBand (juce::Graphics& g)
{
    if (rubberBanding)
        morvane::paintRubberBand (g, rubberBand);
}

//==============================================================================
void PianoRollComponent::copySelection()
{
    const auto chosen = getSelectedNotes();

    // An empty selection leaves the shared clipboard as it was.
    if (! chosen.empty())
        PianoRollClipboard::shared() = PianoRollClipboard::copy ({ chosen.begin(), chosen.end() }, editCc1Points, editCc11Points);
}

void PianoRollComponent::cutSelection()
{
    const auto chosen = getSelectedNotes();

    // Nothing is cut while a note is being created, and no undo step is recorded.
    if (chosen.empty() || creating)
        return;

    copySelection();
    moving = false;

    for (auto* n : chosen)
        eraseNote (n);

    repaint();
    commitEdits (stepName ("Cut", chosen.size()));
}

void PianoRollComponent::pasteContents (const PianoRollClipboard::Contents& contents, int tick, const juce::String& verb)
{
    if (contents.empty() || creating)
        return;

    // The pasted notes become the selection, so they can be nudged or cut at once.
    const auto added = PianoRollClipboard::paste (contents, tick, view.clipTicks(), editNotes, editCc1Points, editCc11Points);
    selectNotes (added);
    commitEdits (stepName (verb, added.size()));
}

void PianoRollComponent::pasteNotes()
{
    syncGrid();
    // Without a playhead callback the position counts as quarter 0. The offset from the clip start
    // is floored to whole ticks.
    const auto q = playHeadQ ? playHeadQ() : 0.0;
    auto tick = (long long) std::floor ((q - clipStartQ) * ticksPerQuarter);

    // A playhead before the clip, or at or past its end, pastes at tick 0. Otherwise the tick is
    // snapped to the nearest grid line and passed through Arrangement::clampNoteStart.
    if (tick < 0 || tick >= view.clipTicks())
        tick = 0;
    else
        tick = Arrangement::clampNoteStart (view.snapTick ((int) tick), view.clipTicks(), view.gridTicks);

    pasteContents (PianoRollClipboard::shared(), (int) tick, "Paste");
}

void PianoRollComponent::duplicateSelection()
{
    const auto chosen = getSelectedNotes();

    if (chosen.empty())
        return;

    const auto contents = PianoRollClipboard::copy ({ chosen.begin(), chosen.end() }, editCc1Points, editCc11Points);
    // The earliest start in the selection anchors the copy.
    int start = chosen.front()->startTick;

    for (auto* n : chosen)
        start = juce::jmin (start, n->startTick);

    // The copy goes straight after the copied span: earliest start plus the contents' length. The
    // sum is a long long, so it is compared with the clip length before it is narrowed to int.
    const auto tick = (long long) start + PianoRollClipboard::lengthTicks (contents);

    // Past the clip's end nothing would be seen.
    if (tick < view.clipTicks())
        pasteContents (contents, (int) tick, "Duplicate");
}

bool PianoRollComponent::nudgeSelection (int ticks, int semitones)
{
    const auto chosen = getSelectedNotes();

    // A nudge that moves nothing, or one made while creating a note, leaves out both the repaint
    // and the undo step.
    if (creating || ! PianoRollClipboard::nudge (chosen, ticks, semitones, view.clipTicks(), PianoRollView::bottomPitch, PianoRollView::topPitch))
        return false;

    repaint();
    commitEdits (stepName ("Move", chosen.size()));
    return true;
}

bool PianoRollComponent::selectionKeyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Lower-case letter codes are folded to upper case so that either form matches the cases
    // below.
    const auto letter = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    const bool plain = ! mods.isCommandDown() && ! mods.isAltDown() && ! mods.isShiftDown();

    // Only Command on its own reaches these shortcuts. Command with Alt or Shift falls to the
    // plain test below and is not handled.
    if (mods.isCommandDown() && ! mods.isAltDown() && ! mods.isShiftDown())
    {
        switch (letter)
        {
            case 'A':
                selectAllNotes();
                return true;
            case 'C':
                copySelection();
                return true;
            case 'X':
                cutSelection();
                return true;
            case 'V':
                pasteNotes();
                return true;
            case 'D':
                duplicateSelection();
                return true;
            default:
                return false;
        }
    }

    if (! plain)
        return false;

    // Refreshes the grid first, because the left and right steps read view.gridTicks.
    syncGrid();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // The key counts as handled even when the nudge moves nothing.
        nudgeSelection (code == juce::KeyPress::leftKey ? -view.gridTicks : view.gridTicks, 0);
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        nudgeSelection (0, code == juce::KeyPress::upKey ? 1 : -1);
        return true;
    }

    return false;
}
} // namespace morvane
