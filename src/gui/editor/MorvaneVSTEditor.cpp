/*
 * Builds the plug-in's main editor: buttons from the buttonStyles table, header controls, both
 * scroll bars, player, transport and MIDI settings panel. The constructor then registers as a
 * document listener and syncs from the document before the first layout and timer. User edits such
 * as grid, scale, tempo, mode, zoom and loop go to the document model, which the processor owns.
 * The timer polls the processor for input activity, held notes, output availability and play
 * position, and keeps the player's play state in step with the processor's. The destructor stops
 * the timer, unregisters, closes any open gesture, and frees objects that point into the document
 * before the tracks and clips.
 */
#include "gui/editor/MorvaneVSTEditor.h"
#include "gui/editor/Colours.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/model/Arrangement.h"
#include "core/music/NoteNames.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Scale.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/panels/Parser.h"
#include "gui/pianoroll/PianoRollComponent.h"

namespace morvane
{
namespace
{
    const juce::Colour panelGrey (Colours::panelGrey);

    struct ButtonStyle
    {
        const char* text;
        juce::uint32 colour;
        // An onColour of 0 means the button gets no on-state colours; in the table only Select,
        // Draw and Resize have one.
        juce::uint32 onColour;
        juce::uint32 textColour;
    };

    // In ButtonId order.
    const ButtonStyle buttonStyles[] = {
        { "+ Track", Colours::panelGrey, 0, 0xffffffff },
        { "- Track", Colours::panelGrey, 0, 0xffffffff },
        { "Select", Colours::panelGrey, Colours::toggleOn, 0xffffffff },
        { "Draw", Colours::panelGrey, Colours::toggleOn, 0xffffffff },
        { "Resize", Colours::panelGrey, Colours::toggleOn, 0xffffffff },
        { "Delete", Colours::deleteRed, 0, 0xffffffff },
        { "DRAG MIDI", 0xffffa500, 0, 0xff000000 },
        { "+", Colours::panelGrey, 0, 0xffffffff },
        { "-", Colours::panelGrey, 0, 0xffffffff },
        { "Save MIDI", 0xffff8c00, 0, 0xffffffff },
        { "Load MIDI", 0xffff8c00, 0, 0xffffffff },
        { "MIDI Settings", 0xff00008b, 0, 0xffffffff },
    };
} // namespace

//==============================================================================
MorvaneVSTEditor::MorvaneVSTEditor (MorvaneVSTProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // The look is installed here and also as the default one, and the destructor removes it from
    // both.
    setLookAndFeel (&lookAndFeel);
    // Message boxes live on the desktop and take the default look.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setResizable (true, true);
    setResizeLimits (800, 400, 2000, 1200);
    setSize (1100, 600);

    // Added before the buttons, so every later child is drawn on top of the clips. Clicks pass
    // through to the editor.
    addAndMakeVisible (clipLayer);
    clipLayer.setInterceptsMouseClicks (false, false);
    tracks.reserve (maxTracks);

    // buttons and buttonStyles share the ButtonId order, so index i gives both the button and its
    // style.
    for (int i = 0; i < numButtons; ++i)
    {
        const auto& style = buttonStyles[i];
        auto& b = buttons[(size_t) i];
        b = std::make_unique<juce::TextButton> (style.text);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (style.colour));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (style.textColour));

        if (style.onColour != 0)
        {
            b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (style.onColour));
            b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        }

        addAndMakeVisible (*b);
    }

    getButton (addTrackButton).onClick = [this]
    { addTrack(); };
    getButton (removeTrackButton).onClick = [this]
    { removeLastTrack(); };
    getButton (selectButton).onClick = [this]
    { setTool (selectTool); };
    getButton (drawButton).onClick = [this]
    { setTool (drawTool); };
    getButton (resizeButton).onClick = [this]
    { setTool (resizeTool); };
    getButton (deleteButton).onClick = [this]
    { deleteSelectedClip(); };
    // Zooming in shows fewer bars, so each clip gets wider; zooming out shows one bar more.
    getButton (zoomInButton).onClick = [this]
    { zoom (-1); };
    getButton (zoomOutButton).onClick = [this]
    { zoom (1); };
    getButton (saveMidiButton).onClick = [this]
    { saveMidi(); };
    getButton (loadMidiButton).onClick = [this]
    { loadMidi(); };
    getButton (midiSettingsButton).onClick = [this]
    {
        // The button does nothing when no settings panel exists. Devices are refreshed only when
        // the panel is being shown.
        if (settingsPanel == nullptr)
            return;

        settingsPanel->setVisible (! settingsPanel->isVisible());

        if (settingsPanel->isVisible())
        {
            settingsPanel->refreshDevices();
            settingsPanel->toFront (false);
        }
    };

    // Only the three tools toggle on click; setTool then sets all three, so exactly one stays lit.
    for (auto id : { selectButton, drawButton, resizeButton })
        getButton (id).setClickingTogglesState (true);

    // Select starts lit. dontSendNotification means no onClick runs during construction.
    getButton (selectButton).setToggleState (true, juce::dontSendNotification);

    // Presses on "DRAG MIDI" reach mouseDown, which starts the export drag.
    getButton (dragMidiButton).setInterceptsMouseClicks (false, false);

    addAndMakeVisible (gridLabel);
    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    addAndMakeVisible (gridBox);
    for (int id = 1; id <= Arrangement::numGridChoices; ++id)
        gridBox.addItem (Arrangement::gridName (id), id);
    // Without notification, setting the initial grid choice does not write to the document.
    gridBox.setSelectedId (3, juce::dontSendNotification);
    gridBox.onChange = [this]
    { model().setGrid (gridBox.getSelectedId()); };

    addAndMakeVisible (scrollBar);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);

    addChildComponent (vScrollBar);
    vScrollBar.setAutoHide (false);
    vScrollBar.addListener (this);

    followButton.setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::panelGrey));
    followButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (Colours::toggleOn));
    followButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    followButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    followButton.setClickingTogglesState (true);
    followButton.setToggleState (true, juce::dontSendNotification);
    followButton.setTooltip ("Keep the play head in view while playing");
    addAndMakeVisible (followButton);

    // Default folder for MIDI files: the folder holding the running executable.
    midiFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    parser = std::make_unique<Parser> (this);
    addAndMakeVisible (*parser);

    player = std::make_unique<Player> (this);
    addAndMakeVisible (*player);
    player->onPlayStateChanged = [this]
    {
        if (player->getPlayState() == Player::playing)
        {
            // Pending document changes are flushed before playback starts.
            processor.flushDocumentChanges();
            processor.startPlayback();
        }
        else
        {
            processor.stopPlayback();
        }

        repaint();
    };
    player->onPositionChanged = [this] (double q)
    {
        // Negative positions from the player are clamped to 0 before they reach the processor.
        processor.setPositionQ (juce::jmax (q, 0.0));
        repaint();
    };
    player->onLoopChanged = [this]
    {
        model().setLoop (player->isLooping(), player->getLoopStart(), player->getLoopEnd());
    };

    transport = std::make_unique<TransportControls> (player.get());
    addAndMakeVisible (*transport);

    settingsPanel = std::make_unique<MidiSettingsPanel> (*this);
    addChildComponent (*settingsPanel);

    // The header and undo buttons exist before the listener is added and the document is synced.
    // resized then lays them out, and the timer starts at the busy rate.
    buildHeader();
    buildUndoButtons();

    model().addListener (this);
    syncFromDocument();

    setWantsKeyboardFocus (true);
    resized();
    startTimer (busyPollMs);
}

MorvaneVSTEditor::~MorvaneVSTEditor()
{
    // Stopped first, so no timer callback runs while members are being torn down.
    stopTimer();
    model().removeListener (this);
    model().getUndoManager().removeChangeListener (this);

    // Piano-roll edits are in the document already; a gesture still open
    // ends here.
    model().endGesture();

    // The piano roll points at a clip.
    pianoRoll.reset();
    // The arpeggiator panel points into a track.
    arpeggiatorPanel.reset();
    // Panels that refer to the editor, player or tracks are freed before the tracks and clips.
    settingsPanel.reset();
    transport.reset();
    player.reset();
    drawnClip.reset();
    tracks.clear();
    clips.clear();
    // The look is detached from the editor before the member is destroyed.
    setLookAndFeel (nullptr);

    // The default is cleared only while it is still this editor's look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
void MorvaneVSTEditor::buildHeader()
{
    addAndMakeVisible (modeLabel);
    modeLabel.setText ("MODE:", juce::dontSendNotification);
    modeLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    addAndMakeVisible (modeBox);
    modeBox.addItem ("SEQUENCER", 1);
    modeBox.addItem ("ORCHESTRATOR", 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.onChange = [this]
    { modeChanged(); };

    addAndMakeVisible (scaleLabel);
    scaleLabel.setText ("SCALE:", juce::dontSendNotification);
    scaleLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    addAndMakeVisible (rootBox);
    rootBox.addItemList (Scale::rootNames(), 1);
    rootBox.setSelectedId (1, juce::dontSendNotification);

    addAndMakeVisible (scaleBox);
    scaleBox.addItemList (Scale::scaleNames(), 1);
    scaleBox.setSelectedId (1, juce::dontSendNotification);

    auto scaleChanged = [this]
    {
        // Both boxes use 1-based item ids; the document takes 0-based root and scale indices.
        model().setScale (rootBox.getSelectedId() - 1, scaleBox.getSelectedId() - 1);
        updateInputDisplay();
    };
    rootBox.onChange = scaleChanged;
    scaleBox.onChange = scaleChanged;

    addAndMakeVisible (inputLabel);
    inputLabel.setText ("Input: ---", juce::dontSendNotification);
    inputLabel.setColour (juce::Label::textColourId, juce::Colour (0xff90ee90));
    inputLabel.setFont (juce::Font (14.0f, juce::Font::bold));

    addAndMakeVisible (tempoLabel);
    tempoLabel.setText ("BPM", juce::dontSendNotification);
    tempoLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    tempoLabel.setFont (juce::Font (12.0f, juce::Font::plain));

    // The document's tempo; a plug-in host's tempo wins while it sends one.
    addAndMakeVisible (tempoSlider);
    // The slider's range comes from the processor's tempo limits, in 1 BPM steps.
    tempoSlider.setRange (MorvaneVSTProcessor::minTempoBpm, MorvaneVSTProcessor::maxTempoBpm, 1.0);
    tempoSlider.setValue (120.0, juce::dontSendNotification);
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 22);
    tempoSlider.setTooltip ("Tempo in beats per minute (a host's tempo wins in a plug-in)");
    tempoSlider.onValueChange = [this] { model().setTempo (tempoSlider.getValue()); };

    addChildComponent (noOutputLabel);
    noOutputLabel.setText ("No MIDI output - open MIDI Settings", juce::dontSendNotification);
    noOutputLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff6347));
    noOutputLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    noOutputLabel.setJustificationType (juce::Justification::topLeft);
    // A scale of 1.0 keeps the warning text from being squeezed horizontally.
    noOutputLabel.setMinimumHorizontalScale (1.0f);

    addAndMakeVisible (lampLabel);
    lampLabel.setText ("MIDI IN", juce::dontSendNotification);
    lampLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    lampLabel.setFont (juce::Font (10.0f, juce::Font::plain));

    // Run after the header is built, so the scale controls and input display start hidden unless
    // the document is in mode 1.
    updateOrchestratorControls();
}

void MorvaneVSTEditor::setTool (EditTool newTool)
{
    tool = newTool;
    // dontSendNotification keeps these updates from calling the buttons' onClick handlers again.
    getButton (selectButton).setToggleState (newTool == selectTool, juce::dontSendNotification);
    getButton (drawButton).setToggleState (newTool == drawTool, juce::dontSendNotification);
    getButton (resizeButton).setToggleState (newTool == resizeTool, juce::dontSendNotification);
}

void MorvaneVSTEditor::zoom (int deltaBars)
{
    // The new bar count is based on the editor's visibleBars and is sent to the document rather
    // than applied here.
    model().setVisibleBars (visibleBars + deltaBars);
}

//==============================================================================
juce::String MorvaneVSTEditor::inputDisplayText (const std::vector<int>& held)
{
    // No held notes gives the placeholder; otherwise each note number is named and the names are
    // joined by spaces.
    if (held.empty())
        return "Input: ---";

    juce::StringArray parts;

    for (auto n : held)
        parts.add (NoteNames::name (n));

    return "Input: " + parts.joinIntoString (" ");
}

void MorvaneVSTEditor::updateInputDisplay()
{
    auto* o = processor.getOrchestrator();
    // Held notes are shown only in mode 1 and only when an orchestrator exists; otherwise the
    // display shows the placeholder.
    const bool show = o != nullptr && model().get().mode == 1;
    inputLabel.setText (inputDisplayText (show ? o->getHeldNotes() : std::vector<int>()), juce::dontSendNotification);
}

void MorvaneVSTEditor::updateOrchestratorControls()
{
    const bool shown = model().get().mode == 1;

    // The casts give the initializer list one element type.
    for (auto* c : { (juce::Component*) &scaleLabel, (juce::Component*) &rootBox, (juce::Component*) &scaleBox, (juce::Component*) &inputLabel })
        c->setVisible (shown);

    modeLabel.setVisible (true);
    modeBox.setVisible (true);

    for (auto& t : tracks)
        t->setOrchestratorControlsVisible (shown);
}

void MorvaneVSTEditor::modeChanged()
{
    // Box id 2 (ORCHESTRATOR) becomes document mode 1; anything else becomes mode 0.
    model().setMode (modeBox.getSelectedId() == 2 ? 1 : 0);
    updateInputDisplay();
    updateOrchestratorControls();
    repaint();
}

//==============================================================================
void MorvaneVSTEditor::timerCallback()
{
    // Repaints only when input activity switches on or off, not on every tick.
    if (processor.isMidiInputActive() != midiInputActive)
    {
        midiInputActive = processor.isMidiInputActive();
        repaint();
    }

    // About once a second: whether any track can be heard at all.
    outputCheckCountdown -= juce::jmax (busyPollMs, getTimerInterval());

    if (outputCheckCountdown <= 0)
    {
        outputCheckCountdown = 1000;
        updateOutputWarning();
    }

    // Read once per tick and used twice below: once for the display and once for the polling rate.
    const bool changed = processor.takeInputChanged();

    if (changed || model().get().mode == 1)
        updateInputDisplay();

    // Polled fast while something moves or comes in, slower when all is
    // still: the lamp stays lit longer than the slow period, and a change of
    // input or play state is latched, so nothing is missed, only seen later.
    const auto busy = changed || midiInputActive || processor.isPlaying()
                      || (player != nullptr && player->getPlayState() == Player::playing);
    const auto period = busy ? busyPollMs : idlePollMs;

    // The timer restarts only when the period must change, since startTimer resets the countdown
    // to the next tick.
    if (isTimerRunning() && getTimerInterval() != period)
        startTimer (period);

    if (player == nullptr)
        return;

    // The player repaints what the moving head changes; the rest stands still.
    if (processor.isPlaying())
    {
        player->setPositionForDisplay (processor.getPositionQ());
        followPlayHead();
    }

    // Keeps the player in step with the processor in both directions. If playback stops in the
    // processor, the player stops too. If it starts elsewhere, the player is set to playing and
    // the editor's play-state handler is invoked directly.
    if (! processor.isPlaying() && player->getPlayState() == Player::playing)
    {
        player->stop();
    }
    else if (processor.isPlaying() && player->getPlayState() != Player::playing)
    {
        player->setPlayState (Player::playing);
        if (player->onPlayStateChanged)
            player->onPlayStateChanged();
    }
}

void MorvaneVSTEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &vScrollBar)
    {
        // The vertical bar's range counts track rows, so its start becomes the top row.
        setTopRow ((int) newRangeStart);
        return;
    }

    // The horizontal bar works in pixels. resized lays the clips out again at the new scroll
    // position before the repaint.
    scrollX = (int) newRangeStart;
    resized();
    repaint();
}

//==============================================================================
DocumentModel& MorvaneVSTEditor::model() const noexcept
{
    // The document model lives in the processor; the editor holds no copy of it.
    return processor.getDocumentModel();
}

int MorvaneVSTEditor::indexOf (const ScoreComponent* clip) const noexcept
{
    // A linear search by pointer; a pointer not among the clips, including nullptr, gives -1.
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip)
            return (int) i;

    return -1;
}
void MorvaneVSTEditor::updateOutputWarning()
{
    auto* engine = processor.getEngine();
    // Without an engine, the warning stays hidden.
    const bool none = engine != nullptr && ! engine->hasAnyOpenOutput();

    // setVisible is called only when the visibility actually changes.
    if (noOutputLabel.isVisible() != none)
        noOutputLabel.setVisible (none);
}
} // namespace morvane
