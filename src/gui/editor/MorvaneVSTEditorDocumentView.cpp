/*
 * Keeps the editor's track headers, clip components and controls in step with a DocumentModel.
 * Edits go to model() calls, and the model's change callback, documentChanged, runs
 * syncFromDocument to rebuild the view. syncFromDocument grows or shrinks the headers and the clip
 * components to the document's counts and copies every setting into the controls without
 * notifications. It also closes or reloads the piano roll when its clip is gone or changed.
 * Component i in clips always mirrors document clip i, so an index in the selection, a resize or
 * the piano roll names the same clip in both.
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

namespace morvane
{
// Only the model changes here; the new header appears when documentChanged runs syncFromDocument.
void MorvaneVSTEditor::addTrack()
{
    model().addTrack();
}

void MorvaneVSTEditor::removeLastTrack()
{
    model().removeLastTrack();
}

void MorvaneVSTEditor::addTrackComponent()
{
    // The new header's zero-based index; TrackComponent is given the one-based number (index + 1).
    const auto index = (int) tracks.size();
    auto track = std::make_unique<TrackComponent> (index + 1, [] (juce::ComboBox& box)
                                                   { populateInstrumentBox (box); });
    auto* t = track.get();

    t->onRegisterChanged = [this] (int i, int r)
    { model().setTrackRegister (i, r); };
    t->onOctaveChanged = [this] (int i, int offset)
    { model().setTrackOctave (i, offset); };
    t->onInstrumentChanged = [this] (int i, int n)
    { model().setTrackInstrument (i, n); };
    t->onArpeggiatorClicked = [this] (int i)
    { openArpeggiatorEditor (i); };
    // Maps the shown name to an instrument number, shows it, then reports it with the index
    // captured at creation; headers are only removed from the end, so that index stays right.
    t->getInstrumentBox().onChange = [t, index]
    {
        const auto n = instrumentFromName (t->getInstrumentBox().getText());
        t->setInstrument (n);
        if (t->onInstrumentChanged)
            t->onInstrumentChanged (index, n);
    };

    addAndMakeVisible (*t);
    tracks.push_back (std::move (track));
}

void MorvaneVSTEditor::removeLastTrackComponent()
{
    // Runs before the header is destroyed, because the panel holds a pointer to that header's
    // arpeggiator.
    if (arpeggiatorTrack == getNumTracks() - 1)
    {
        // The panel must not outlive the arpeggiator it edits.
        arpeggiatorTrack = -1;

        if (arpeggiatorPanel != nullptr)
        {
            // Detaches the arpeggiator but keeps the panel's track number as it was.
            arpeggiatorPanel->setArpeggiator (nullptr, arpeggiatorPanel->getTrackNumber());
            arpeggiatorPanel->setVisible (false);
        }
    }

    // Moved out first so the component is still alive when it is detached from the editor; it is
    // destroyed when removed goes out of scope.
    auto removed = std::move (tracks.back());
    tracks.pop_back();
    removeChildComponent (removed.get());
}

bool MorvaneVSTEditor::clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const
{
    // Passing a component excludes its own clip by address, so a clip being drawn or moved is not
    // counted against itself.
    return Arrangement::clipOverlaps (clipPointers(), track, startQ, lengthQ, ignore != nullptr ? &ignore->clip : nullptr);
}

ScoreComponent* MorvaneVSTEditor::clipAt (juce::Point<int> p) const
{
    // Clip bounds live in clipLayer's coordinates, so the editor point is converted first; the
    // first clip in index order that contains it wins.
    const auto local = clipLayer.getLocalPoint (this, p);

    for (const auto& c : clips)
        if (c->getBounds().contains (local))
            return c.get();

    return nullptr;
}

int MorvaneVSTEditor::snapToGrid (int ticks) const
{
    // The grid size comes from gridBox's selected id, so snapping follows whatever grid is shown.
    return Arrangement::snapToGrid (ticks, Arrangement::gridTicksForId (gridBox.getSelectedId()));
}

int MorvaneVSTEditor::snapQuarter (int quarter) const noexcept
{
    // Snaps in ticks, then divides back; the integer division drops any part of a quarter.
    return snapToGrid (quarter * ticksPerQuarter) / ticksPerQuarter;
}

void MorvaneVSTEditor::deleteSelectedClip()
{
    const auto chosen = getSelectedIndices();

    if (chosen.empty())
        return;

    // The piano roll is closed first because it points at a clip component that the removal may
    // destroy.
    closePianoRoll();
    resizing = moving = false;
    // All chosen clips go in one model call, under an action name built from the step name and the
    // count.
    model().removeClips (chosen, ClipClipboard::stepName ("Delete", chosen.size()));
    selectClips ({});
    repaint();
}

std::vector<const Clip*> MorvaneVSTEditor::clipPointers() const
{
    // The pointers point into the components in clips and stay valid only until syncFromDocument
    // next resizes that vector.
    std::vector<const Clip*> out;
    out.reserve (clips.size());

    for (const auto& c : clips)
        out.push_back (&c->clip);

    return out;
}

std::vector<Clip> MorvaneVSTEditor::getClipValues() const
{
    return model().get().clips;
}

ScoreComponent& MorvaneVSTEditor::addClip (Clip clip)
{
    // No rules checked: restored and imported clips keep their places.
    model().perform ("Add clip", [&] (Document& d)
                     {
                         d.clips.push_back (clip);
                         return true; });
    // Only the component for the new clip if perform's change notification has already run
    // syncFromDocument.
    return *clips.back();
}

void MorvaneVSTEditor::clearClips()
{
    closePianoRoll();
    model().perform ("Clear clips", [] (Document& d)
                     {
                         d.clips.clear();
                         return true; });
}

// Clears the piano roll, selection and gestures before the model swaps the clips, so none of them
// is left pointing at a replaced clip.
void MorvaneVSTEditor::replaceClips (std::vector<Clip> newClips, int numTracksNeeded, const juce::String& actionName)
{
    closePianoRoll();
    selectedIndex = -1;
    resizing = moving = false;
    model().replaceClips (std::move (newClips), numTracksNeeded, actionName);
}

void MorvaneVSTEditor::sendArrangementToEngine()
{
    processor.flushDocumentChanges();
}

//==============================================================================
void MorvaneVSTEditor::documentChanged (DocumentModel&)
{
    syncFromDocument();
}

void MorvaneVSTEditor::syncFromDocument()
{
    const auto& d = model().get();

    // Headers are added or removed only at the end until the count matches the document.
    while (getNumTracks() < d.numTracks())
        addTrackComponent();

    while (getNumTracks() > d.numTracks())
        removeLastTrackComponent();

    // Mode 1 shows the orchestrator controls and selects id 2 in modeBox; any other mode selects
    // id 1.
    const bool orchestrating = d.mode == 1;

    for (int i = 0; i < getNumTracks(); ++i)
    {
        auto& t = *tracks[(size_t) i];
        const auto& value = d.tracks[(size_t) i];
        t.setRegister (value.voiceRegister);
        t.setOctaveOffset (value.octaveOffset);
        t.setInstrument (value.instrument);
        t.setOrchestratorControlsVisible (orchestrating);

        // Settings are written only when they differ.
        if (t.getArpeggiator().getSettings() != value.arpeggiator)
            t.getArpeggiator().setSettings (value.arpeggiator);

        t.refreshArpeggiatorButton();
    }

    if (arpeggiatorPanel != nullptr && arpeggiatorPanel->isVisible())
        arpeggiatorPanel->refresh();

    // Combo ids are one-based, and dontSendNotification keeps these updates from firing onChange
    // back into the model.
    modeBox.setSelectedId (orchestrating ? 2 : 1, juce::dontSendNotification);
    rootBox.setSelectedId (d.rootNote + 1, juce::dontSendNotification);
    scaleBox.setSelectedId (d.scaleMode + 1, juce::dontSendNotification);
    gridBox.setSelectedId (d.gridId, juce::dontSendNotification);
    tempoSlider.setValue (d.tempoBpm, juce::dontSendNotification);
    visibleBars = d.visibleBars;

    // Defaults to the executable's folder; the stored path is used only when it names an existing
    // directory.
    midiFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    if (d.midiFolderPath.isNotEmpty() && juce::File (d.midiFolderPath).isDirectory())
        midiFolder = juce::File (d.midiFolderPath);

    if (player != nullptr)
    {
        player->showLoop (d.loopEnabled, d.loopStartQ, d.loopEndQ);

        if (transport != nullptr)
            transport->refreshLoopButton();
    }

    // Surplus components go from the end, each area repainted first so no stale clip stays on
    // screen.
    while (clips.size() > d.clips.size())
    {
        clipLayer.repaint (clips.back()->getBounds());
        clips.pop_back();
    }

    while (clips.size() < d.clips.size())
    {
        // New components start with an empty Clip; the loop below fills them in.
        clips.push_back (std::make_unique<ScoreComponent> (Clip()));
        clips.back()->setVisible (true);
    }

    // Only clips that differ are copied and repainted.
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (! (clips[i]->clip == d.clips[i]))
        {
            clips[i]->clip = d.clips[i];
            clipLayer.repaint (clips[i]->getBounds());
        }
    }

    if (selectedIndex >= (int) clips.size())
        selectedIndex = -1;

    // Selection entries at or past the new clip count are dropped.
    selection.prune (getNumClips());
    refreshUndoButtons();

    if (resizedIndex >= (int) clips.size())
        resizedIndex = -1, resizing = false;

    if (pianoRoll != nullptr)
    {
        // The roll closes if its index is out of range, the clip count changed since it opened, or
        // its component is not the one at that index; e.g. deleting an earlier clip changes the
        // count and closes it. Otherwise it reloads only when the document's clip differs from the
        // roll's.
        if (pianoRollIndex >= (int) clips.size() || clips.size() != pianoRollClipCount
            || pianoRoll->getClip() != clips[(size_t) pianoRollIndex].get())
            closePianoRoll();
        else if (! (pianoRoll->currentClip() == d.clips[(size_t) pianoRollIndex]))
            pianoRoll->reloadFromClip();
    }

    updateOrchestratorControls();
    updateInputDisplay();
    resized();
    repaint();
}

//==============================================================================
} // namespace morvane
