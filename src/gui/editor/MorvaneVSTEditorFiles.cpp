/*
 * Handles the editor's work with files and overlay panels: the piano roll over one clip, MIDI
 * export, save and load, the arpeggiator panel, and MIDI files dragged in or out. The file dialogs
 * and the replace question are asynchronous. Each callback holds a SafePointer to the editor and
 * does nothing once the editor is gone, and the chooser is held by a shared_ptr inside its own
 * callback so it stays alive. Loading and dropping change the document through model(), each under
 * one action name, and syncFromDocument then builds the components. fileDragEnter and fileDragMove
 * record a hover track and quarter that filesDropped reads and clears.
 */
#include "gui/editor/MorvaneVSTEditor.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiImport.h"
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
void MorvaneVSTEditor::openPianoRoll (ScoreComponent* clip)
{
    if (clip == nullptr)
        return;

    // Any open roll is closed first, so at most one exists.
    closePianoRoll();
    pianoRollIndex = -1;

    // The index is found by pointer; a component not in clips leaves the index at -1 and opens
    // nothing.
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip)
            pianoRollIndex = (int) i;

    if (pianoRollIndex < 0)
        return;

    // Recorded so syncFromDocument can close the roll once the clip count changes.
    pianoRollClipCount = clips.size();
    pianoRoll = std::make_unique<PianoRollComponent> (clip);
    // Every finished edit goes into the document at once: closing the roll,
    // the window or the host saving loses nothing.
    pianoRoll->onEdit = [this] (const Clip& edited)
    {
        // The roll may report after its index was reset to -1 by closePianoRoll; such an edit is
        // dropped.
        if (pianoRollIndex >= 0)
            model().setClip (pianoRollIndex, edited, pianoRoll != nullptr ? pianoRoll->getEditName() : juce::String ("Edit notes"));
    };
    pianoRoll->playHeadQ = [this]
    { return processor.getPositionQ(); };
    addAndMakeVisible (*pianoRoll);
    // Covers the whole editor and is brought to the front over every other child.
    pianoRoll->setBounds (0, 0, getWidth(), getHeight());
    pianoRoll->toFront (true);
}

void MorvaneVSTEditor::closePianoRoll()
{
    // Also when hidden by its "X": it must not outlive the clip it points at.
    if (pianoRoll == nullptr)
        return;

    // Hidden, detached, then destroyed, with the index cleared so no later callback writes to a
    // stale slot.
    pianoRoll->setVisible (false);
    removeChildComponent (pianoRoll.get());
    pianoRoll.reset();
    pianoRollIndex = -1;
}

juce::String MorvaneVSTEditor::exportArrangement()
{
    // Writes the document's clips with its timing and keeps the returned path in exportFile;
    // mouseDown treats an empty path as no file.
    exportFile = MidiFileWriter::exportArrangement (model().get().clipPointers(), getNumTracks(), model().get().timing());
    return exportFile;
}

namespace
{
    bool isMidiFileName (const juce::String& path)
    {
        // Case-insensitive, so "Song.MIDI" and "a.mid" both match.
        return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
    }

    void showMessage (const MorvaneVSTEditor& editor, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        editor.showMessageBox (icon, title, message);
    }
} // namespace

void MorvaneVSTEditor::saveMidi()
{
    // Checks the clip components, so an empty arrangement never opens a dialog.
    if (clips.empty())
    {
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "No Clips", "There are no clips to export. Create some clips with notes first!");
        return;
    }

    auto chooser = std::make_shared<juce::FileChooser> ("Save MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid;*.midi", true);
    juce::Component::SafePointer<MorvaneVSTEditor> editor (this);

    // The chooser is captured in its own callback to keep it alive until the dialog ends.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, editor] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr)
                                  editor->saveMidiAs (fc.getResult());
                          });
}

void MorvaneVSTEditor::saveMidiAs (const juce::File& chosen)
{
    // A cancelled dialog gives no file at all.
    if (chosen == juce::File() || chosen.isDirectory() || ! chosen.getParentDirectory().isDirectory())
        return;

    // ".midi" in any case is kept as ".midi"; any other extension, or none, becomes ".mid", so
    // "song.txt" is saved as "song.mid" and "song.MIDI" as "song.midi".
    const auto extension = chosen.getFileExtension().toLowerCase();
    const auto target = chosen.withFileExtension (extension == ".midi" ? ".midi" : ".mid");

    if (! target.exists())
    {
        writeMidiFile (target);
        return;
    }

    // An existing file is replaced only when the user says so.
    juce::Component::SafePointer<MorvaneVSTEditor> editor (this);
    // Writes only on a yes and only while the editor still exists.
    auto answer = [editor, target] (bool replace)
    {
        if (replace && editor != nullptr)
            editor->writeMidiFile (target);
    };

    const auto question = "\"" + target.getFileName() + "\" already exists. Replace it?";

    // When a confirm hook is set, it asks instead of the alert window.
    if (onConfirm)
    {
        onConfirm ("Replace?", question, answer);
        return;
    }

    // The result 1 is read as Replace; any other result writes nothing.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Replace?")
                                      .withMessage (question)
                                      .withButton ("Replace")
                                      .withButton ("Cancel"),
                                  [answer] (int result) { answer (result == 1); });
}

void MorvaneVSTEditor::writeMidiFile (const juce::File& target)
{
    // Writes the clip components' clips with the document's timing and reports success or failure
    // in a message box.
    if (MidiFileWriter::saveMidiFile (target, clipPointers(), model().get().timing()))
        showMessage (*this, juce::MessageBoxIconType::InfoIcon, "MIDI Saved", "Successfully saved to:\n" + target.getFullPathName());
    else
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Save Failed", "Failed to save MIDI file.");
}

void MorvaneVSTEditor::loadMidi()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Load MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid;*.midi", true);
    juce::Component::SafePointer<MorvaneVSTEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, editor] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr)
                                  editor->loadMidiFrom (fc.getResult());
                          });
}

void MorvaneVSTEditor::loadMidiFrom (const juce::File& file)
{
    // A cancelled dialog gives an empty File; directories and missing files are ignored too.
    if (file == juce::File() || file.isDirectory() || ! file.exists())
        return;

    // An empty optional means the file could not be read.
    const auto content = MidiFileReader::read (file);

    if (! content.has_value())
    {
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Load Failed", "Failed to load MIDI file: " + file.getFileName());
        return;
    }

    // Converted with the current track count; an empty result is the no-notes case below.
    const auto imported = MidiImport::toDocument (*content, getNumTracks());

    // A file without notes changes nothing.
    if (! imported.has_value())
    {
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Load Failed", juce::String (MidiImport::noNotesMessage) + " in " + file.getFileName());
        return;
    }

    // Counted before the clips are replaced, for the message below.
    const auto replaced = getNumClips();
    // The roll and gesture state are cleared before the document's clips are swapped out under
    // them.
    closePianoRoll();
    selectedIndex = -1;
    resizing = moving = false;

    // One undoable step: clips, tracks and the file's tempo and metre.
    model().perform ("Load MIDI", [&] (Document& d)
                     {
                         d.clips = imported->clips;
                         d.growTracks (imported->numTracks);
                         d.setTiming (imported->timing);
                         return true;
                     });

    auto message = "Successfully loaded: " + file.getFileName();

    // One replaced clip reads "1 clip was replaced", three read "3 clips were replaced".
    if (replaced > 0)
        message << "\n" << replaced << (replaced == 1 ? " clip was" : " clips were") << " replaced; Undo brings them back.";

    if (imported->tracksLeftOut > 0)
        message << "\n" << imported->tracksLeftOut << " track(s) beyond the 16th were not loaded.";

    showMessage (*this, juce::MessageBoxIconType::InfoIcon, "MIDI Loaded", message);
}

void MorvaneVSTEditor::openArpeggiatorEditor (int trackIndex)
{
    // An index outside the headers opens nothing.
    if (trackIndex < 0 || trackIndex >= getNumTracks())
        return;

    // The panel is made once; its callbacks read arpeggiatorTrack when they run, so the same panel
    // serves every track.
    if (arpeggiatorPanel == nullptr)
    {
        arpeggiatorPanel = std::make_unique<ArpeggiatorEditor>();
        addAndMakeVisible (*arpeggiatorPanel);

        auto refreshHeader = [this]
        {
            if (juce::isPositiveAndBelow (arpeggiatorTrack, getNumTracks()))
                tracks[(size_t) arpeggiatorTrack]->refreshArpeggiatorButton();
        };

        arpeggiatorPanel->onSettingsChanged = [this, refreshHeader]
        {
            // The panel edits the header's copy; the document takes it.
            if (juce::isPositiveAndBelow (arpeggiatorTrack, getNumTracks()))
                model().setArpeggiator (arpeggiatorTrack, tracks[(size_t) arpeggiatorTrack]->getArpeggiator().getSettings());

            refreshHeader();
            repaint();
        };
        arpeggiatorPanel->onClose = [this, refreshHeader]
        {
            refreshHeader();
            // Cleared so removeLastTrackComponent and these callbacks no longer treat any track as
            // being edited.
            arpeggiatorTrack = -1;
        };
    }

    arpeggiatorTrack = trackIndex;
    // The panel edits the header's own Arpeggiator through this pointer and shows the one-based
    // track number.
    arpeggiatorPanel->setArpeggiator (&tracks[(size_t) trackIndex]->getArpeggiator(), trackIndex + 1);

    // Centred on the arrangement, but wide enough for the whole step grid and
    // kept inside the editor.
    const auto area = arrangementArea;
    const auto w = juce::jmin ((int) ArpeggiatorEditor::preferredWidth, getWidth());
    const auto h = juce::jmin ((int) ArpeggiatorEditor::preferredHeight, getHeight());
    // E.g. area x 100, width 400, w 500 gives 100 + (400 - 500) / 2 = 50; with an editor 520 wide
    // the limit is 0 to 20, so x becomes 20.
    const auto x = juce::jlimit (0, getWidth() - w, area.getX() + (area.getWidth() - w) / 2);
    const auto y = juce::jlimit (0, getHeight() - h, area.getY() + (area.getHeight() - h) / 2);
    arpeggiatorPanel->setBounds (x, y, w, h);
    arpeggiatorPanel->setVisible (true);
    arpeggiatorPanel->toFront (true);
}

void MorvaneVSTEditor::startExternalDrag (const juce::String& path)
{
    // The hook is told of the path before the platform drag begins.
    if (onExternalDrag)
        onExternalDrag (path);

    // The platform drag picks its source from the mouse gesture in progress.
    performExternalDragDropOfFiles ({ path }, false, nullptr);
}

bool MorvaneVSTEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // True if any one of the files has a MIDI name, even among other files.
    for (const auto& f : files)
        if (isMidiFileName (f))
            return true;

    return false;
}

void MorvaneVSTEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    dropHover = true;
    // Sets the hover flag, then computes the target as a move does.
    fileDragMove (files, x, y);
}

void MorvaneVSTEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto area = arrangementArea;

    // Outside the arrangement, or with no tracks, there is no target and a drop places nothing.
    if (! area.contains (x, y) || getNumTracks() == 0)
    {
        dropHoverTrack = dropHoverQuarter = -1;
        repaint();
        return;
    }

    const auto geo = geometry();
    // The row is held at the last track, and the quarter is limited to the arrangement before it
    // is snapped.
    dropHoverTrack = juce::jmin (geo.rowAt (y - area.getY()), getNumTracks() - 1);
    const auto q = juce::jlimit (0, arrangementQuarters - 1, geo.xToQuarter (x - area.getX()));
    dropHoverQuarter = snapQuarter (q);

    // The preview is a 4-quarter clip on the hover track (one-based), moved from arrangement to
    // editor coordinates.
    dropRect = geo.clipRect ({ dropHoverTrack + 1, dropHoverQuarter, 4, {}, {}, {} }, getNumTracks()).translated (area.getX(), area.getY());
    repaint();
}

void MorvaneVSTEditor::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    dropHoverTrack = -1;
    repaint();
}

void MorvaneVSTEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    // Target read, then cleared, so one drop uses it once.
    const auto quarter = dropHoverQuarter;
    const auto track = dropHoverTrack + 1;
    dropHoverTrack = dropHoverQuarter = -1;

    if (track < 1 || quarter < 0)
    {
        repaint();
        return;
    }

    // The first file that yields a clip is placed; the others are ignored.
    for (const auto& path : files)
    {
        const juce::File file (path);
        std::vector<ImportedClip> imported;

        // Skips names without a MIDI extension, missing files and files that give no clips.
        if (! isMidiFileName (path) || ! file.existsAsFile() || ! readMidiFileClips (file, imported))
            continue;

        // Cut at the arrangement's end (compared, not added: lengthQ may be huge).
        const auto length = juce::jmin (juce::jmax (1, imported.front().lengthQ), arrangementQuarters - quarter);

        if (clipOverlaps (track, quarter, length, nullptr))
        {
            // An overlap ends the drop; later files are not tried.
            showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip.");
            break;
        }

        // The new clip's index from the model becomes the selection.
        selectedIndex = model().addClip (MidiImport::droppedClip (imported.front(), track, quarter, length), "Drop MIDI file");
        break;
    }

    repaint();
}
} // namespace morvane
