#pragma once

#include "core/document/ClipClipboard.h"
#include "core/document/DocumentModel.h"
#include "core/model/Clip.h"
#include "gui/editor/ArrangementGeometry.h"
#include "gui/editor/ClipLayer.h"
#include "gui/editor/ClipSelection.h"
#include "gui/editor/EditorLayout.h"
#include "gui/editor/MorvaneLookAndFeel.h"
#include "gui/editor/Player.h"
#include "gui/editor/PlayerHost.h"
#include "gui/editor/ScoreComponent.h"
#include "gui/editor/TrackComponent.h"
#include "gui/editor/TransportControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace morvane
{
class ArpeggiatorEditor;
class MidiSettingsPanel;
class MorvaneVSTProcessor;
class Parser;
class PianoRollComponent;

/** The main window: a view of the processor's document (tracks, clips and
    settings) with the header, the toolbar, the arrangement grid with its
    mouse handling, the track headers and the transport. Every change goes
    through the document's commands; the view follows the document. Runs on
    the message thread only, and can come and go without any effect on what
    the processor plays or saves. */
class MorvaneVSTEditor : public juce::AudioProcessorEditor,
                         public juce::ScrollBar::Listener,
                         public juce::FileDragAndDropTarget,
                         public juce::DragAndDropContainer,
                         public juce::Timer,
                         public PlayerHost,
                         private DocumentModel::Listener,
                         private juce::ChangeListener
{
public:
    enum EditTool
    {
        selectTool = 0,
        drawTool = 1,
        resizeTool = 2
    };

    static constexpr int maxTracks = 16;
    static constexpr int rowHeight = ArrangementGeometry::rowHeight;
    static constexpr int areaTop = 130;
    static constexpr int areaLeft = 210;

    explicit MorvaneVSTEditor (MorvaneVSTProcessor& processor);
    ~MorvaneVSTEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** Wheel: tracks up and down (sideways when all fit); Shift+wheel:
        sideways; Ctrl+wheel: zoom around the quarter under the pointer. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;

    //==============================================================================
    // The arrangement
    void addTrack();
    void removeLastTrack();
    bool clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const;
    ScoreComponent* clipAt (juce::Point<int> editorPosition) const;
    int snapToGrid (int ticks) const;
    void deleteSelectedClip();
    void sendArrangementToEngine();

    /** Appends a clip to the document (no checks) and shows it. */
    ScoreComponent& addClip (Clip clip);
    void clearClips();
    /** Replaces every clip as one undoable step, growing the tracks to numTracksNeeded. */
    void replaceClips (std::vector<Clip> clips, int numTracksNeeded, const juce::String& actionName);

    DocumentModel& model() const noexcept;
    std::vector<Clip> getClipValues() const;

    void openPianoRoll (ScoreComponent* clip);
    /** Hides and destroys the piano roll, if one is open. */
    void closePianoRoll();
    /** Rewrites the arrangement export file; the path written, empty on failure. */
    juce::String exportArrangement();

    /** "Save MIDI": asks for a new file and writes every clip into it. */
    void saveMidi();
    /** The Save dialog's answer: writes the file (".mid" unless it ends in
        ".mid" or ".midi"), asking "Replace?" first when it exists, and
        reports the outcome. */
    void saveMidiAs (const juce::File& chosen);
    /** Writes every clip into the file, safely, and reports the outcome. */
    void writeMidiFile (const juce::File& target);

    /** Where yes/no questions go (title, question, answer); shown on screen
        with "Replace" and "Cancel" when unset. */
    std::function<void (const juce::String&, const juce::String&, std::function<void (bool)>)> onConfirm;
    /** "Load MIDI": asks for a MIDI file and replaces all clips with its. */
    void loadMidi();
    /** The Load dialog's answer: replaces all clips with the file's, saves
        the state and reports; a file that yields nothing changes nothing. */
    void loadMidiFrom (const juce::File& file);

    /** Where the editor's message boxes go (icon, title, message); shown on
        screen with an "OK" button when unset. */
    std::function<void (juce::MessageBoxIconType, const juce::String&, const juce::String&)> onMessageBox;
    /** Told the file of each drag out of the window before the platform drag starts. */
    std::function<void (const juce::String& path)> onExternalDrag;
    /** Where a MIDI file dragged over the grid would land; empty when none is. */
    juce::Rectangle<int> getDropHighlight() const noexcept
    {
        return dropHover && dropHoverTrack >= 0 && dropHoverQuarter >= 0 ? dropRect : juce::Rectangle<int>();
    }
    void openArpeggiatorEditor (int trackIndex);
    void updateInputDisplay();
    void updateOrchestratorControls();
    void modeChanged();

    //==============================================================================
    // Geometry of the arrangement grid
    juce::Rectangle<int> getArrangementArea() const noexcept { return arrangementArea; }
    /** The grid's quarter and pixel mapping as the view stands now. */
    ArrangementGeometry geometry() const noexcept;
    int quarterToX (int quarter) const noexcept;
    int xToQuarter (int xInArea) const noexcept;
    juce::Rectangle<int> clipBounds (const Clip& clip) const noexcept;
    bool inResizeStrip (const ScoreComponent& clip, juce::Point<int> layerPosition) const noexcept;

    //==============================================================================
    // PlayerHost
    int getVisibleBars() const override { return visibleBars; }
    int getScrollX() const override { return scrollX; }
    MorvaneVSTProcessor* getPlayerProcessor() override { return &processor; }

    //==============================================================================
    // Access for panels and tests
    MorvaneVSTProcessor& getProcessor() noexcept { return processor; }
    int getNumTracks() const noexcept { return (int) tracks.size(); }
    TrackComponent& getTrack (int index) { return *tracks[(size_t) index]; }
    int getNumClips() const noexcept { return (int) clips.size(); }
    ScoreComponent& getClip (int index) { return *clips[(size_t) index]; }
    ScoreComponent* getSelectedClip() const noexcept
    {
        return juce::isPositiveAndBelow (selectedIndex, (int) clips.size()) ? clips[(size_t) selectedIndex].get() : nullptr;
    }
    int getSelectedIndex() const noexcept { return selectedIndex; }

    //==============================================================================
    // Selection, clipboard and the undo buttons
    /** Every selected clip's index, ascending; the first selected clip is
        getSelectedIndex. */
    std::vector<int> getSelectedIndices() const { return selection.resolve (selectedIndex); }
    void selectClips (std::vector<int> indices);
    void selectAllClips();
    void copySelection();
    void cutSelection();
    /** Pastes at the play head on the first selected track (or the copied
        clips' own top track); a refusal is reported. */
    void pasteClips();
    void duplicateSelection();
    /** Moves every selected clip; nothing moves when one cannot. */
    bool nudgeSelection (int quarters, int tracks);
    /** The rubber band being dragged, empty when none. */
    juce::Rectangle<int> getRubberBand() const noexcept { return rubberBanding ? rubberBand : juce::Rectangle<int>(); }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getRedoButton() noexcept { return redoButton; }
    /** Enables the undo buttons and names their actions in the tooltips. */
    void refreshUndoButtons();
    /** A one-button message box (or onMessageBox, when set). */
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) const;
    EditTool getTool() const noexcept { return tool; }
    const juce::File& getMidiFolder() const noexcept { return midiFolder; }
    juce::Component& getClipLayer() noexcept { return clipLayer; }
    Player& getPlayer() noexcept { return *player; }
    TransportControls& getTransport() noexcept { return *transport; }
    juce::ComboBox& getModeBox() noexcept { return modeBox; }
    juce::ComboBox& getRootBox() noexcept { return rootBox; }
    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ComboBox& getGridBox() noexcept { return gridBox; }
    juce::Label& getInputLabel() noexcept { return inputLabel; }
    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    /** "No MIDI output - open MIDI Settings", shown while no track has an output. */
    juce::Label& getNoOutputLabel() noexcept { return noOutputLabel; }
    /** Checks the ports now and shows or hides the warning. */
    void updateOutputWarning();
    juce::Label& getScaleLabel() noexcept { return scaleLabel; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    /** Scrolls the tracks when they do not all fit. */
    juce::ScrollBar& getVerticalScrollBar() noexcept { return vScrollBar; }
    /** "Follow": keeps the play head in view while playing. */
    juce::TextButton& getFollowButton() noexcept { return followButton; }
    /** The first track row shown. */
    int getTopRow() const noexcept { return topRow; }
    void setTopRow (int row);
    /** Zooms to the given bars keeping the quarter under x (area-relative) in place. */
    void zoomAt (int bars, int xInArea);
    /** With "Follow" on, scrolls to keep the play head in view. */
    void followPlayHead();
    /** Where every control goes at the current size. */
    EditorLayout currentLayout() const { return { getWidth(), getHeight(), getNumTracks(), topRow }; }
    bool isMidiInputLampOn() const noexcept { return midiInputActive; }
    /** The piano roll, open or hidden by its "X"; nullptr when none. */
    PianoRollComponent* getPianoRoll() noexcept { return pianoRoll.get(); }
    MidiSettingsPanel& getSettingsPanel() noexcept { return *settingsPanel; }
    /** nullptr until an arpeggiator is first opened. */
    ArpeggiatorEditor* getArpeggiatorPanel() noexcept { return arpeggiatorPanel.get(); }
    /** The track index the arpeggiator panel shows, -1 when none. */
    int getArpeggiatorTrack() const noexcept { return arpeggiatorTrack; }
    /** The score parser panel below the arrangement. */
    Parser& getParser() noexcept { return *parser; }

    enum ButtonId
    {
        addTrackButton,
        removeTrackButton,
        selectButton,
        drawButton,
        resizeButton,
        deleteButton,
        dragMidiButton,
        zoomInButton,
        zoomOutButton,
        saveMidiButton,
        loadMidiButton,
        midiSettingsButton,
        numButtons
    };
    juce::TextButton& getButton (ButtonId id) noexcept { return *buttons[(size_t) id]; }

    /** Text of the input display for the given held notes ("Input: C4 E4"). */
    static juce::String inputDisplayText (const std::vector<int>& heldNotes);

private:
    void buildHeader();
    void setTool (EditTool newTool);
    void documentChanged (DocumentModel&) override;
    void syncFromDocument();
    void addTrackComponent();
    void removeLastTrackComponent();
    int indexOf (const ScoreComponent* clip) const noexcept;
    void layoutClips();
    void zoom (int deltaBars);
    int snapQuarter (int quarter) const noexcept;
    int areaWidth() const noexcept { return arrangementArea.getWidth(); }
    int quartersInView() const noexcept { return visibleBars * 4; }
    void paintArrangement (juce::Graphics& g);
    std::vector<const Clip*> clipPointers() const;
    void startExternalDrag (const juce::String& path);
    void buildUndoButtons();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Selection, clipboard and arrow keys; true when the key was used. */
    bool selectionKeyPressed (const juce::KeyPress& key);
    /** A Select press: click, Shift+click or the start of a rubber band. */
    void selectAt (juce::Point<int> editorPosition, bool adding);
    void dragRubberBand (juce::Point<int> editorPosition);
    void paintSelection (juce::Graphics& g);
    void reportRefusal (const juce::String& title, const juce::String& message);

    // First, so that it outlives every control that uses it.
    MorvaneLookAndFeel lookAndFeel;

    std::vector<std::unique_ptr<ScoreComponent>> clips;
    juce::File midiFolder;
    MorvaneVSTProcessor& processor;
    juce::Rectangle<int> arrangementArea;
    // Draws the clips; holds them by reference (drawnClip is declared later,
    // and only read when painting).
    ClipLayer clipLayer{ clips, drawnClip };
    std::vector<std::unique_ptr<TrackComponent>> tracks;
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    juce::Label gridLabel;
    juce::ComboBox gridBox;
    juce::ScrollBar scrollBar{ false };
    juce::ScrollBar vScrollBar{ true };
    juce::TextButton followButton{ "Follow" };
    int topRow = 0;
    float wheelCarry = 0.0f;
    juce::ComboBox modeBox, rootBox, scaleBox;
    juce::Label modeLabel, scaleLabel, inputLabel, lampLabel;
    juce::Label tempoLabel, noOutputLabel;
    juce::Slider tempoSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    int outputCheckCountdown = 0; // ms
    static constexpr int busyPollMs = 33, idlePollMs = 100;
    bool midiInputActive = false;
    std::unique_ptr<Player> player;
    std::unique_ptr<TransportControls> transport;
    std::unique_ptr<MidiSettingsPanel> settingsPanel;
    EditTool tool = selectTool;

    // Gestures
    bool drawing = false;
    std::unique_ptr<ScoreComponent> drawnClip;
    int drawnRow = 0;
    bool resizing = false;
    int resizedIndex = -1;
    bool moving = false;
    juce::Point<int> grabOffset;
    double grabQuarters = 0.0;
    bool dragOutStarted = false;
    int selectedIndex = -1;

    // Selection and clipboard
    ClipSelection selection;
    ClipClipboard::Group clipboard;
    int clipboardTrack = 1;
    bool rubberBanding = false;
    juce::Point<int> rubberStart;
    juce::Rectangle<int> rubberBand;
    std::vector<int> rubberBase;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // File drop hover, kept by the drop handlers
    bool dropHover = false;
    int dropHoverTrack = -1;
    int dropHoverQuarter = -1;
    juce::Rectangle<int> dropRect;

    int visibleBars = 32;
    int scrollX = 0;
    std::unique_ptr<PianoRollComponent> pianoRoll;
    int pianoRollIndex = -1;
    size_t pianoRollClipCount = 0;
    std::unique_ptr<Parser> parser;
    std::unique_ptr<ArpeggiatorEditor> arpeggiatorPanel;
    int arpeggiatorTrack = -1;
    juce::String exportFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneVSTEditor)
};
} // namespace morvane
