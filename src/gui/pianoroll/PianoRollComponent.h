#pragma once

#include "core/model/ControllerLane.h"
#include "gui/pianoroll/PianoRollClipboard.h"
#include "gui/pianoroll/PianoRollView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace morvane
{
class ScoreComponent;

/** The piano roll's note tools, numbered apart from the arrangement's. */
enum class PianoRollTool
{
    draw = 0,
    select = 1,
    resize = 2,
    erase = 3
};

/** Full-window editor of one clip's notes, velocities and CC1/CC11 curves.

    It edits copies of the clip's lists and hands the result over through
    onEdit after every finished edit (a press and release, a key), so that
    nothing is lost when the roll or the window closes. The clip is not
    owned: the main editor destroys the piano roll before it destroys the
    clip. */
class PianoRollComponent : public juce::Component,
                           public juce::ScrollBar::Listener
{
public:
    explicit PianoRollComponent (ScoreComponent* clip);
    ~PianoRollComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    /** Delete and Backspace remove the selected note. They never reach the
        main editor, where they would delete the whole clip being edited. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Writes the working copies into the clip and hides the piano roll. */
    void applyToClip();

    /** Told the clip with the working notes and curves after each edit. */
    std::function<void (const Clip&)> onEdit;

    /** The clip as the roll currently has it. */
    Clip currentClip() const;

    /** Writes the working copies into the clip and reports them. */
    void commitEdits();

    /** Commits the edits as one step with this name ("Paste notes"). */
    void commitEdits (const juce::String& stepName);
    /** The name of the edit being handed over through onEdit. */
    const juce::String& getEditName() const noexcept { return editName; }

    //==============================================================================
    // Selection and clipboard
    /** Every selected note; the first is getSelectedNote. */
    std::vector<Note*> getSelectedNotes() const;
    bool isSelected (const Note* note) const;
    void selectNotes (std::vector<Note*> notes);
    void selectAllNotes();
    void copySelection();
    void cutSelection();
    /** Pastes at the play head when it lies inside the clip, else at the clip's start. */
    void pasteNotes();
    void duplicateSelection();
    /** Moves the selected notes; nothing moves when one cannot. */
    bool nudgeSelection (int ticks, int semitones);
    /** The rubber band being dragged, empty when none. */
    juce::Rectangle<int> getRubberBand() const noexcept { return rubberBanding ? rubberBand : juce::Rectangle<int>(); }
    /** The play head in quarters from the arrangement's start; unset: 0. */
    std::function<double()> playHeadQ;

    /** Takes the clip's notes and curves again (the document changed them). */
    void reloadFromClip();

    /** A press in the lane, or a drag that started in it: edits the lane's
        value at the nearest grid line. Ignored outside the lane. */
    void editLaneAt (int x, int y);

    void setTool (PianoRollTool newTool);
    void setLane (ControllerLane newLane);
    /** The clip's curve mode: how both its curves play and export. */
    void setCurveMode (CurveMode newMode);
    void updateScrollbars();

    /** "Piano Roll - Clip: Bar 3 to 3 (Length: 1 bars, 4 quarters)" for a
        clip on quarters 8-11: bars counted from 1, as in the rulers. */
    static juce::String titleText (int startQ, int lengthQ);
    /** "C4" for pitch 60, as the score format and the input display name it. */
    static juce::String keyLabel (int pitch);
    /** The pitch the roll opens on: the middle of the notes' range, C4 without notes. */
    static int centrePitch (const NoteList& notes) noexcept;
    /** Scrolls so that the row of the pitch is in the middle of the note area. */
    void centreOn (int pitch);
    /** Rows one wheel notch scrolls. */
    static constexpr int wheelRows = 3;

    //==============================================================================
    ScoreComponent* getClip() const noexcept { return clip; }
    const NoteList& getEditNotes() const noexcept { return editNotes; }
    const std::vector<ControllerPoint>& getEditCc1Points() const noexcept { return editCc1Points; }
    const std::vector<ControllerPoint>& getEditCc11Points() const noexcept { return editCc11Points; }
    PianoRollTool getTool() const noexcept { return tool; }
    ControllerLane getLane() const noexcept { return lane; }
    CurveMode getCurveMode() const noexcept { return curveMode; }
    const Note* getSelectedNote() const noexcept { return selectedNote; }
    const Note* getPendingNote() const noexcept { return pendingNote.get(); }
    bool isMoving() const noexcept { return moving; }
    /** The current mapping, with the grid box's grid. */
    const PianoRollView& getView() noexcept;
    juce::Rectangle<int> getKeyboardArea() const noexcept { return keyboardArea; }
    /** Where the title is written, left of the tool buttons. */
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    /** The strip above the notes where the bar numbers are written. */
    juce::Rectangle<int> getBarLabelStrip() const noexcept { return { view.noteArea.getX(), view.noteArea.getY() - 15, view.noteArea.getWidth(), 12 }; }

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getToolButton (PianoRollTool t) noexcept { return toolButtons[(size_t) t]; }
    juce::TextButton& getLaneButton (ControllerLane l) noexcept { return laneButtons[(size_t) l]; }
    juce::TextButton& getCurveButton (CurveMode m) noexcept { return curveButtons[(size_t) m]; }
    juce::Label& getGridLabel() noexcept { return gridLabel; }
    juce::ComboBox& getGridBox() noexcept { return gridBox; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return verticalBar; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontalBar; }
    juce::Slider& getVerticalZoomSlider() noexcept { return verticalZoom; }
    juce::Slider& getHorizontalZoomSlider() noexcept { return horizontalZoom; }

private:
    void syncGrid() noexcept;
    void showCurveMode();
    void paintKeyboard (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);
    void paintNotes (juce::Graphics& g);
    void paintLane (juce::Graphics& g);
    void paintVelocities (juce::Graphics& g);
    void paintCurve (juce::Graphics& g, const std::vector<ControllerPoint>& points, juce::Colour colour);
    std::vector<ControllerPoint>* laneList() noexcept;
    void eraseNote (Note* note);
    /** A Select press: click, Shift+click or the start of a rubber band;
        true when a plain click hit a note, which then moves. */
    bool selectAt (const juce::MouseEvent& e);
    void dragRubberBand (juce::Point<int> p);
    void paintRubberBand (juce::Graphics& g);
    bool selectionKeyPressed (const juce::KeyPress& key);
    /** Takes an erased note out of the selection. */
    void forgetSelected (const Note* note);
    bool inSelectedSet (const Note* note) const noexcept;
    void pasteContents (const PianoRollClipboard::Contents& contents, int tick, const juce::String& stepName);

    ScoreComponent* clip;
    int clipStartQ = 0;
    NoteList editNotes;
    std::vector<ControllerPoint> editCc1Points, editCc11Points;

    PianoRollTool tool = PianoRollTool::draw;
    ControllerLane lane = ControllerLane::velocity;
    CurveMode curveMode = CurveMode::linear;

    Note* selectedNote = nullptr;
    std::unique_ptr<Note> pendingNote;
    Note* resizeNote = nullptr;
    bool creating = false, moving = false, resizing = false, laneDrawing = false;
    int grabTickOffset = 0, grabPitchOffset = 0;

    // Selection: the primary selectedNote is one of selectedNotes, or alone.
    std::vector<Note*> selectedNotes;
    std::vector<const Note*> selectedSorted; // the same, by address, for painting many notes
    bool rubberBanding = false;
    juce::Point<int> rubberStart;
    juce::Rectangle<int> rubberBand;
    std::vector<Note*> rubberBase;
    juce::String editName { "Edit notes" };

    // Areas, scroll and zoom; the note and lane areas live in the view.
    PianoRollView view;
    juce::Rectangle<int> keyboardArea;
    juce::Rectangle<int> titleArea{ 10, 6, 230, 28 };
    bool centred = false;
    float wheelCarry = 0.0f;

    juce::TextButton closeButton { "X" };
    std::array<juce::TextButton, 4> toolButtons;
    juce::Label gridLabel;
    juce::ComboBox gridBox;
    std::array<juce::TextButton, 3> laneButtons;
    std::array<juce::TextButton, 2> curveButtons;
    juce::ScrollBar verticalBar { true }, horizontalBar { false };
    // Both lie flat in the strip under the notes; this one zooms the rows.
    juce::Slider verticalZoom{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider horizontalZoom { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollComponent)
};
} // namespace morvane
