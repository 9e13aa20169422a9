#include "gui/editor/MorvaneVSTEditor.h"

#include "gui/panels/ArpeggiatorEditor.h"
#include "core/model/Arrangement.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Scale.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "gui/pianoroll/PianoRollComponent.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/panels/Parser.h"

namespace morvane
{
namespace
{
    const juce::Colour panelGrey (0xff2f4f4f);

    struct ButtonStyle
    {
        const char* text;
        juce::uint32 colour;
        juce::uint32 onColour;
        juce::uint32 textColour;
    };

    // In ButtonId order.
    const ButtonStyle buttonStyles[] = {
        { "+ Track", 0xff2f4f4f, 0, 0xffffffff },
        { "- Track", 0xff2f4f4f, 0, 0xffffffff },
        { "Select", 0xff2f4f4f, 0xff20b2aa, 0xffffffff },
        { "Draw", 0xff2f4f4f, 0xff20b2aa, 0xffffffff },
        { "Resize", 0xff2f4f4f, 0xff20b2aa, 0xffffffff },
        { "Delete", 0xff8b0000, 0, 0xffffffff },
        { "DRAG MIDI", 0xffffa500, 0, 0xff000000 },
        { "+", 0xff2f4f4f, 0, 0xffffffff },
        { "-", 0xff2f4f4f, 0, 0xffffffff },
        { "Save MIDI", 0xffff8c00, 0, 0xffffffff },
        { "Load MIDI", 0xffff8c00, 0, 0xffffffff },
        { "MIDI Settings", 0xff00008b, 0, 0xffffffff },
    };
} // namespace

//==============================================================================
MorvaneVSTEditor::MorvaneVSTEditor (MorvaneVSTProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&lookAndFeel);
    setResizable (true, true);
    setResizeLimits (800, 400, 2000, 1200);
    setSize (1100, 600);

    addAndMakeVisible (clipLayer);
    clipLayer.setInterceptsMouseClicks (false, false);
    tracks.reserve (maxTracks);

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

    getButton (addTrackButton).onClick = [this] { addTrack(); };
    getButton (removeTrackButton).onClick = [this] { removeLastTrack(); };
    getButton (selectButton).onClick = [this] { setTool (selectTool); };
    getButton (drawButton).onClick = [this] { setTool (drawTool); };
    getButton (resizeButton).onClick = [this] { setTool (resizeTool); };
    getButton (deleteButton).onClick = [this] { deleteSelectedClip(); };
    getButton (zoomInButton).onClick = [this] { zoom (-1); };
    getButton (zoomOutButton).onClick = [this] { zoom (1); };
    getButton (saveMidiButton).onClick = [this] { saveMidi(); };
    getButton (loadMidiButton).onClick = [this] { loadMidi(); };
    getButton (midiSettingsButton).onClick = [this]
    {
        if (settingsPanel == nullptr)
            return;

        settingsPanel->setVisible (! settingsPanel->isVisible());

        if (settingsPanel->isVisible())
        {
            settingsPanel->refreshDevices();
            settingsPanel->toFront (false);
        }
    };

    for (auto id : { selectButton, drawButton, resizeButton })
        getButton (id).setClickingTogglesState (true);

    getButton (selectButton).setToggleState (true, juce::dontSendNotification);

    // Presses on "DRAG MIDI" reach mouseDown, which starts the export drag.
    getButton (dragMidiButton).setInterceptsMouseClicks (false, false);

    addAndMakeVisible (gridLabel);
    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    addAndMakeVisible (gridBox);
    for (int id = 1; id <= Arrangement::numGridChoices; ++id)
        gridBox.addItem (Arrangement::gridName (id), id);
    gridBox.setSelectedId (3, juce::dontSendNotification);
    gridBox.onChange = [this] { model().setGrid (gridBox.getSelectedId()); };

    addAndMakeVisible (scrollBar);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);

    midiFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    parser = std::make_unique<Parser> (this);
    addAndMakeVisible (*parser);

    player = std::make_unique<Player> (this);
    addAndMakeVisible (*player);
    player->onPlayStateChanged = [this]
    {
        if (player->getPlayState() == Player::playing)
        {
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

    buildHeader();

    model().addListener (this);
    syncFromDocument();

    setWantsKeyboardFocus (true);
    resized();
    startTimer (33);
}

MorvaneVSTEditor::~MorvaneVSTEditor()
{
    stopTimer();
    model().removeListener (this);

    // Piano-roll edits are in the document already; a gesture still open
    // ends here.
    model().endGesture();

    // The piano roll points at a clip.
    pianoRoll.reset();
    // The arpeggiator panel points into a track.
    arpeggiatorPanel.reset();
    settingsPanel.reset();
    transport.reset();
    player.reset();
    drawnClip.reset();
    tracks.clear();
    clips.clear();
    setLookAndFeel (nullptr);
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
    modeBox.onChange = [this] { modeChanged(); };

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
        model().setScale (rootBox.getSelectedId() - 1, scaleBox.getSelectedId() - 1);
        updateInputDisplay();
    };
    rootBox.onChange = scaleChanged;
    scaleBox.onChange = scaleChanged;

    addAndMakeVisible (inputLabel);
    inputLabel.setText ("Input: ---", juce::dontSendNotification);
    inputLabel.setColour (juce::Label::textColourId, juce::Colour (0xff90ee90));
    inputLabel.setFont (juce::Font (14.0f, juce::Font::bold));

    addAndMakeVisible (lampLabel);
    lampLabel.setText ("MIDI IN", juce::dontSendNotification);
    lampLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    lampLabel.setFont (juce::Font (10.0f, juce::Font::plain));

    updateOrchestratorControls();
}

void MorvaneVSTEditor::setTool (EditTool newTool)
{
    tool = newTool;
    getButton (selectButton).setToggleState (newTool == selectTool, juce::dontSendNotification);
    getButton (drawButton).setToggleState (newTool == drawTool, juce::dontSendNotification);
    getButton (resizeButton).setToggleState (newTool == resizeTool, juce::dontSendNotification);
}

void MorvaneVSTEditor::zoom (int deltaBars)
{
    model().setVisibleBars (visibleBars + deltaBars);
}

//==============================================================================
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
    const auto index = (int) tracks.size();
    auto track = std::make_unique<TrackComponent> (index + 1, [] (juce::ComboBox& box) { populateInstrumentBox (box); });
    auto* t = track.get();

    t->onRegisterChanged = [this] (int i, int r) { model().setTrackRegister (i, r); };
    t->onOctaveChanged = [this] (int i, int offset) { model().setTrackOctave (i, offset); };
    t->onInstrumentChanged = [this] (int i, int n) { model().setTrackInstrument (i, n); };
    t->onArpeggiatorClicked = [this] (int i) { openArpeggiatorEditor (i); };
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
    if (arpeggiatorTrack == getNumTracks() - 1)
    {
        // The panel must not outlive the arpeggiator it edits.
        arpeggiatorTrack = -1;

        if (arpeggiatorPanel != nullptr)
        {
            arpeggiatorPanel->setArpeggiator (nullptr, arpeggiatorPanel->getTrackNumber());
            arpeggiatorPanel->setVisible (false);
        }
    }

    auto removed = std::move (tracks.back());
    tracks.pop_back();
    removeChildComponent (removed.get());
}

bool MorvaneVSTEditor::clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const
{
    return Arrangement::clipOverlaps (clipPointers(), track, startQ, lengthQ, ignore != nullptr ? &ignore->clip : nullptr);
}

ScoreComponent* MorvaneVSTEditor::clipAt (juce::Point<int> p) const
{
    const auto local = clipLayer.getLocalPoint (this, p);

    for (const auto& c : clips)
        if (c->getBounds().contains (local))
            return c.get();

    return nullptr;
}

int MorvaneVSTEditor::snapToGrid (int ticks) const
{
    return Arrangement::snapToGrid (ticks, Arrangement::gridTicksForId (gridBox.getSelectedId()));
}

int MorvaneVSTEditor::snapQuarter (int quarter) const noexcept
{
    return snapToGrid (quarter * ticksPerQuarter) / ticksPerQuarter;
}

void MorvaneVSTEditor::deleteSelectedClip()
{
    if (selectedIndex < 0)
        return;

    closePianoRoll();
    resizing = moving = false;
    model().removeClips ({ selectedIndex }, "Delete clip");
    selectedIndex = -1;
    repaint();
}

std::vector<const Clip*> MorvaneVSTEditor::clipPointers() const
{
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
                         return true;
                     });
    return *clips.back();
}

void MorvaneVSTEditor::clearClips()
{
    closePianoRoll();
    model().perform ("Clear clips", [] (Document& d)
                     {
                         d.clips.clear();
                         return true;
                     });
}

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

    while (getNumTracks() < d.numTracks())
        addTrackComponent();

    while (getNumTracks() > d.numTracks())
        removeLastTrackComponent();

    const bool orchestrating = d.mode == 1;

    for (int i = 0; i < getNumTracks(); ++i)
    {
        auto& t = *tracks[(size_t) i];
        const auto& value = d.tracks[(size_t) i];
        t.setRegister (value.voiceRegister);
        t.setOctaveOffset (value.octaveOffset);
        t.setInstrument (value.instrument);
        t.setOrchestratorControlsVisible (orchestrating);

        if (t.getArpeggiator().getSettings() != value.arpeggiator)
            t.getArpeggiator().setSettings (value.arpeggiator);

        t.refreshArpeggiatorButton();
    }

    if (arpeggiatorPanel != nullptr && arpeggiatorPanel->isVisible())
        arpeggiatorPanel->refresh();

    modeBox.setSelectedId (orchestrating ? 2 : 1, juce::dontSendNotification);
    rootBox.setSelectedId (d.rootNote + 1, juce::dontSendNotification);
    scaleBox.setSelectedId (d.scaleMode + 1, juce::dontSendNotification);
    gridBox.setSelectedId (d.gridId, juce::dontSendNotification);
    visibleBars = d.visibleBars;

    midiFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    if (d.midiFolderPath.isNotEmpty() && juce::File (d.midiFolderPath).isDirectory())
        midiFolder = juce::File (d.midiFolderPath);

    if (player != nullptr)
    {
        player->showLoop (d.loopEnabled, d.loopStartQ, d.loopEndQ);

        if (transport != nullptr)
            transport->refreshLoopButton();
    }

    while (clips.size() > d.clips.size())
    {
        clipLayer.removeChildComponent (clips.back().get());
        clips.pop_back();
    }

    while (clips.size() < d.clips.size())
    {
        clips.push_back (std::make_unique<ScoreComponent> (Clip()));
        clipLayer.addAndMakeVisible (*clips.back());
    }

    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (! (clips[i]->clip == d.clips[i]))
        {
            clips[i]->clip = d.clips[i];
            clips[i]->repaint();
        }
    }

    if (selectedIndex >= (int) clips.size())
        selectedIndex = -1;

    if (resizedIndex >= (int) clips.size())
        resizedIndex = -1, resizing = false;

    if (pianoRoll != nullptr)
    {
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
void MorvaneVSTEditor::openPianoRoll (ScoreComponent* clip)
{
    if (clip == nullptr)
        return;

    closePianoRoll();
    pianoRollIndex = -1;

    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip)
            pianoRollIndex = (int) i;

    if (pianoRollIndex < 0)
        return;

    pianoRollClipCount = clips.size();
    pianoRoll = std::make_unique<PianoRollComponent> (clip);
    // Every finished edit goes into the document at once: closing the roll,
    // the window or the host saving loses nothing.
    pianoRoll->onEdit = [this] (const Clip& edited)
    {
        if (pianoRollIndex >= 0)
            model().setClip (pianoRollIndex, edited, "Edit notes");
    };
    addAndMakeVisible (*pianoRoll);
    pianoRoll->setBounds (0, 0, getWidth(), getHeight());
    pianoRoll->toFront (true);
}

void MorvaneVSTEditor::closePianoRoll()
{
    // Also when hidden by its "X": it must not outlive the clip it points at.
    if (pianoRoll == nullptr)
        return;

    pianoRoll->setVisible (false);
    removeChildComponent (pianoRoll.get());
    pianoRoll.reset();
    pianoRollIndex = -1;
}

juce::String MorvaneVSTEditor::exportArrangement()
{
    exportFile = MidiFileWriter::exportArrangement (model().get().clipPointers(), getNumTracks());
    return exportFile;
}

namespace
{
    bool isMidiFileName (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
    }

    void showMessage (const MorvaneVSTEditor& editor, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        if (editor.onMessageBox)
        {
            editor.onMessageBox (icon, title, message);
            return;
        }

        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (icon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      std::function<void (int)>());
    }
} // namespace

void MorvaneVSTEditor::saveMidi()
{
    if (clips.empty())
    {
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "No Clips", "There are no clips to export. Create some clips with notes first!");
        return;
    }

    auto chooser = std::make_shared<juce::FileChooser> ("Save MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    juce::Component::SafePointer<MorvaneVSTEditor> editor (this);

    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, editor] (const juce::FileChooser& fc)
                          {
                              if (editor != nullptr)
                                  editor->saveMidiAs (fc.getResult());
                          });
}

void MorvaneVSTEditor::saveMidiAs (const juce::File& chosen)
{
    // The dialog gives no overwrite warning, so existing files are never
    // touched (a cancelled dialog gives no file at all).
    if (chosen == juce::File() || chosen.exists() || ! chosen.getParentDirectory().isDirectory())
        return;

    auto target = chosen;

    if (target.getFileExtension() != ".mid")
        target = target.withFileExtension (".mid");

    // Nor a file the user did not pick: "song" must not replace "song.mid".
    if (target != chosen && target.exists())
        return;

    if (MidiFileWriter::saveMidiFile (target, clipPointers()))
        showMessage (*this, juce::MessageBoxIconType::InfoIcon, "MIDI Saved", "Successfully saved to:\n" + target.getFullPathName());
    else
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Save Failed", "Failed to save MIDI file.");
}

void MorvaneVSTEditor::loadMidi()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Load MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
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
    if (file == juce::File() || file.isDirectory() || ! file.exists())
        return;

    std::vector<ImportedClip> imported;

    if (! readMidiFileClips (file, imported))
    {
        showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Load Failed", "Failed to load MIDI file: " + file.getFileName());
        return;
    }

    // Controller curves stay behind; no track is added and no overlap checked.
    std::vector<Clip> loaded;

    for (auto& c : imported)
        loaded.push_back (Clip { c.track, 0, c.lengthQ, std::move (c.notes), {}, {} });

    replaceClips (std::move (loaded), 0, "Load MIDI");
    showMessage (*this, juce::MessageBoxIconType::InfoIcon, "MIDI Loaded", "Successfully loaded: " + file.getFileName());
}

void MorvaneVSTEditor::openArpeggiatorEditor (int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= getNumTracks())
        return;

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
            arpeggiatorTrack = -1;
        };
    }

    arpeggiatorTrack = trackIndex;
    arpeggiatorPanel->setArpeggiator (&tracks[(size_t) trackIndex]->getArpeggiator(), trackIndex + 1);

    // Centred on the arrangement, but wide enough for the whole step grid and
    // kept inside the editor.
    const auto area = arrangementArea;
    const auto w = juce::jmin ((int) ArpeggiatorEditor::preferredWidth, getWidth());
    const auto h = juce::jmin ((int) ArpeggiatorEditor::preferredHeight, getHeight());
    const auto x = juce::jlimit (0, getWidth() - w, area.getX() + (area.getWidth() - w) / 2);
    const auto y = juce::jlimit (0, getHeight() - h, area.getY() + (area.getHeight() - h) / 2);
    arpeggiatorPanel->setBounds (x, y, w, h);
    arpeggiatorPanel->setVisible (true);
    arpeggiatorPanel->toFront (true);
}

juce::String MorvaneVSTEditor::inputDisplayText (const std::vector<int>& held)
{
    if (held.empty())
        return "Input: ---";

    const auto names = Scale::rootNames();
    juce::StringArray parts;

    for (auto n : held)
        parts.add (names[n % 12] + juce::String (n / 12 - 1));

    return "Input: " + parts.joinIntoString (" ");
}

void MorvaneVSTEditor::updateInputDisplay()
{
    auto* o = processor.getOrchestrator();
    const bool show = o != nullptr && model().get().mode == 1;
    inputLabel.setText (inputDisplayText (show ? o->getHeldNotes() : std::vector<int>()), juce::dontSendNotification);
}

void MorvaneVSTEditor::updateOrchestratorControls()
{
    const bool shown = model().get().mode == 1;

    for (auto* c : { (juce::Component*) &scaleLabel, (juce::Component*) &rootBox, (juce::Component*) &scaleBox, (juce::Component*) &inputLabel })
        c->setVisible (shown);

    modeLabel.setVisible (true);
    modeBox.setVisible (true);

    for (auto& t : tracks)
        t->setOrchestratorControlsVisible (shown);
}

void MorvaneVSTEditor::modeChanged()
{
    model().setMode (modeBox.getSelectedId() == 2 ? 1 : 0);
    updateInputDisplay();
    updateOrchestratorControls();
    repaint();
}

//==============================================================================
void MorvaneVSTEditor::timerCallback()
{
    if (processor.isMidiInputActive() != midiInputActive)
    {
        midiInputActive = processor.isMidiInputActive();
        repaint();
    }

    const bool changed = processor.takeInputChanged();

    if (changed || model().get().mode == 1)
        updateInputDisplay();

    if (player == nullptr)
        return;

    if (processor.isPlaying())
    {
        player->setPositionForDisplay (processor.getPositionQ());
        repaint();
    }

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

void MorvaneVSTEditor::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    scrollX = (int) newRangeStart;
    resized();
    repaint();
}

//==============================================================================
int MorvaneVSTEditor::quarterToX (int quarter) const noexcept
{
    return areaWidth() * quarter / quartersInView() - scrollX;
}

int MorvaneVSTEditor::xToQuarter (int x) const noexcept
{
    return areaWidth() > 0 ? (x + scrollX) * quartersInView() / areaWidth() : 0;
}

juce::Rectangle<int> MorvaneVSTEditor::clipBounds (const Clip& c) const noexcept
{
    // In 64 bits: a restored state may place clips anywhere in the int range.
    // Positions far off screen are limited so that JUCE's own sums of
    // component coordinates cannot overflow either.
    const auto w = (juce::int64) areaWidth();
    const auto q = (juce::int64) quartersInView();
    const auto toInt = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) -(1 << 24), (juce::int64) (1 << 24), v); };
    const auto x = toInt (w * c.startQ / q - scrollX);
    const auto width = juce::jmax (1, toInt (w * ((juce::int64) c.startQ + c.lengthQ) / q - w * c.startQ / q));
    const auto y = c.track < 1 ? 6 : (juce::jmin (c.track, getNumTracks()) - 1) * rowHeight + 6;
    return { x, y, width, 38 };
}

bool MorvaneVSTEditor::inResizeStrip (const ScoreComponent& c, juce::Point<int> p) const noexcept
{
    const auto b = c.getBounds();
    const auto left = b.getRight() - b.getWidth() * 15 / 100;
    return p.x >= left && p.x <= b.getRight() && p.y >= b.getY() && p.y <= b.getBottom();
}

void MorvaneVSTEditor::layoutClips()
{
    for (auto& c : clips)
        c->setBounds (clipBounds (c->clip));
}

void MorvaneVSTEditor::resized()
{
    if (buttons[0] == nullptr)
        return; // the base class sizes us before the controls exist

    const auto h = getNumTracks() * rowHeight;

    if (getHeight() < h + 380)
    {
        setSize (getWidth(), h + 380);
        return; // setSize calls resized again
    }

    const auto W = getWidth();
    const auto H = getHeight();
    arrangementArea = { areaLeft, areaTop, juce::jmax (W - 220, 0), h };
    clipLayer.setBounds (arrangementArea);

    getButton (addTrackButton).setBounds (10, 15, 90, 30);
    getButton (removeTrackButton).setBounds (110, 15, 90, 30);

    if (transport != nullptr)
        transport->setBounds (210, 15, 120, 30);

    modeLabel.setBounds (340, 15, 50, 30);
    modeBox.setBounds (395, 15, 120, 30);
    scaleLabel.setBounds (525, 15, 55, 30);
    rootBox.setBounds (585, 15, 55, 30);
    scaleBox.setBounds (645, 15, 110, 30);
    inputLabel.setBounds (395, 50, 360, 20);
    lampLabel.setBounds (115, 52, 60, 18);

    const auto ax = arrangementArea.getX();
    getButton (selectButton).setBounds (ax + 10, 80, 70, 30);
    getButton (drawButton).setBounds (ax + 95, 80, 70, 30);
    getButton (resizeButton).setBounds (ax + 180, 80, 70, 30);
    getButton (deleteButton).setBounds (ax + 265, 80, 70, 30);
    getButton (dragMidiButton).setBounds (ax + 350, 80, 90, 30);
    gridLabel.setBounds (ax + 450, 80, 25, 30);
    gridBox.setBounds (ax + 480, 80, 85, 30);

    getButton (zoomOutButton).setBounds (W - 350, 10, 30, 30);
    getButton (zoomInButton).setBounds (W - 310, 10, 30, 30);
    getButton (saveMidiButton).setBounds (W - 270, 10, 100, 30);
    getButton (loadMidiButton).setBounds (W - 160, 10, 100, 30);
    getButton (midiSettingsButton).setBounds (W - 160, 45, 120, 30);

    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds ((W - 500) / 2, (H - 340) / 2, 500, 340);

        // Tracks added since it opened must not cover it.
        if (settingsPanel->isVisible())
            settingsPanel->toFront (false);
    }

    for (int i = 0; i < getNumTracks(); ++i)
        tracks[(size_t) i]->setBounds (10, areaTop + rowHeight * i, 180, rowHeight);

    scrollBar.setBounds (ax, arrangementArea.getBottom(), arrangementArea.getWidth(), 15);

    if (parser != nullptr)
        parser->setBounds (ax, arrangementArea.getBottom() + 45, arrangementArea.getWidth(), 200);

    if (player != nullptr)
    {
        player->setBounds (ax, arrangementArea.getY() - 25, arrangementArea.getWidth(), juce::jmax (arrangementArea.getHeight() + 25, 0));
        player->setGridRect ({ 0, 25, arrangementArea.getWidth(), arrangementArea.getHeight() });
    }

    auto A = arrangementArea.getWidth();
    if (A <= 0)
        A = W - 230;
    A = juce::jmax (A, 100);
    const auto p = juce::jmax (A / quartersInView(), 4);
    const auto total = arrangementQuarters * p;
    scrollBar.setRangeLimits (0.0, (double) total, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollX, (double) juce::jmax (0, juce::jmin (total - scrollX, arrangementArea.getWidth())), juce::dontSendNotification);
    scrollBar.setSingleStepSize ((double) p);

    layoutClips();

    // The piano roll covers the whole window, also after the window is resized.
    if (pianoRoll != nullptr)
        pianoRoll->setBounds (getLocalBounds());
}

//==============================================================================
void MorvaneVSTEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff303030));
    g.fillRect (0, 0, 200, 130);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.drawText ("Tracks", 10, 10, 80, 25, juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xff555555));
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
    g.fillRect (0, 130, 200, getNumTracks() * rowHeight);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (200, 0, 1, getHeight());

    paintArrangement (g);
}

void MorvaneVSTEditor::paintArrangement (juce::Graphics& g)
{
    arrangementArea = { areaLeft, areaTop, juce::jmax (getWidth() - 220, 0), getNumTracks() * rowHeight };
    const auto area = arrangementArea;

    g.setColour (juce::Colour (0xff474747));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRect (area, 2);

    const juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (area);

    const auto numTracks = getNumTracks();

    for (int i = 0; i <= numTracks; ++i)
    {
        const auto y = area.getY() + rowHeight * i;
        if (y > area.getBottom())
            break;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (i == 0 || i == numTracks ? 0x40 : 0x1f)));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }

    const auto W = area.getWidth();
    const auto Q = quartersInView();

    for (int b = 0; b <= 32; ++b)
    {
        const auto x = area.getX() + W * b / visibleBars - scrollX;
        const auto nextX = area.getX() + W * (b + 1) / visibleBars - scrollX;

        if (x > area.getRight())
            break;
        if (nextX < area.getX())
            continue;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.fillRect (x, area.getY(), 2, area.getHeight());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

        for (int k = 1; k <= 3; ++k)
        {
            const auto bx = area.getX() + W * (4 * b + k) / Q - scrollX;
            if (bx >= area.getX() && bx <= area.getRight())
                g.fillRect (bx, area.getY(), 1, area.getHeight());
        }
    }

    if (auto* selected = getSelectedClip())
    {
        g.setColour (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 0x80));
        g.drawRect (getLocalArea (&clipLayer, selected->getBounds()).expanded (2), 3);
    }

    if (dropHover && dropHoverTrack >= 0 && dropHoverQuarter >= 0)
    {
        const juce::Colour blue (0xffadd8e6);
        g.setColour (blue.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (dropRect);
        g.setColour (blue);
        g.drawRect (dropRect, 2);
        g.setColour (juce::Colours::white);
        g.drawText ("Track " + juce::String (dropHoverTrack + 1) + ", Bar " + juce::String (dropHoverQuarter / 4) + "."
                        + juce::String (dropHoverQuarter % 4 + 1),
                    dropRect.withHeight (20), juce::Justification::centred);
    }
}

//==============================================================================
void MorvaneVSTEditor::startExternalDrag (const juce::String& path)
{
    if (onExternalDrag)
        onExternalDrag (path);

    // The platform drag picks its source from the mouse gesture in progress.
    performExternalDragDropOfFiles ({ path }, false, nullptr);
}

void MorvaneVSTEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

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

        for (size_t i = 0; i < clips.size(); ++i)
        {
            if (inResizeStrip (*clips[i], local))
            {
                resizing = true;
                resizedIndex = selectedIndex = (int) i;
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

        const auto row = (p.y - areaTop) / rowHeight;
        if (row >= getNumTracks())
            return;

        const auto q = snapQuarter (juce::jmax (0, xToQuarter (p.x - arrangementArea.getX())));
        if (q >= arrangementQuarters || clipOverlaps (row + 1, q, 1, nullptr))
            return;

        drawing = true;
        drawnRow = row;
        drawnClip = std::make_unique<ScoreComponent> (Clip { row + 1, q, 1, {}, {}, {} });
        clipLayer.addAndMakeVisible (*drawnClip);
        const auto x = quarterToX (q);
        drawnClip->setBounds (x, rowHeight * row + 6, areaWidth() * (q + 1) / quartersInView() - areaWidth() * q / quartersInView(), 38);
        return;
    }

    selectedIndex = indexOf (clipAt (p));

    if (auto* selected = getSelectedClip())
    {
        moving = true;
        dragOutStarted = false;
        grabOffset = clipLayer.getLocalPoint (this, p) - selected->getPosition();
        model().beginGesture ("Move clip");
    }

    repaint();
}

void MorvaneVSTEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto W = areaWidth();
    const auto Q = quartersInView();

    if (tool == resizeTool && resizing && juce::isPositiveAndBelow (resizedIndex, getNumClips()))
    {
        auto c = clips[(size_t) resizedIndex]->clip;
        const auto x = clipLayer.getLocalPoint (this, p).x;
        const auto d = x + scrollX - W * c.startQ / Q;
        const auto P = W / Q;
        auto n = juce::jmax (d, 1) / juce::jmax (P, 1);
        n = juce::jmax (1, snapQuarter (n));
        n = juce::jmin (n, arrangementQuarters - c.startQ);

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
        if (! dragOutStarted && ! arrangementArea.contains (p))
        {
            // Once per gesture: a clip that cannot be written (no notes)
            // stays where it is until the button is released.
            dragOutStarted = true;
            const auto path = MidiFileWriter::writeClipDragFile (&getSelectedClip()->clip);

            if (path.isNotEmpty() && ! juce::File (path).isDirectory())
            {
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
            auto q = W > 0 ? visibleBars * (local.x + scrollX - grabOffset.x) * 4 / W : 0;
            q = snapQuarter (juce::jlimit (0, arrangementQuarters - 1, q));
            auto row = (local.y - grabOffset.y) / rowHeight;
            row = juce::jlimit (0, juce::jmax (0, getNumTracks() - 1), row);
            const auto t = row + 1;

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
        const auto x = juce::jlimit (arrangementArea.getX(), arrangementArea.getRight(), p.x);
        const auto m = W > 0 ? (x - arrangementArea.getX() + scrollX) * Q / W - c.startQ : 0;
        auto n = juce::jmax (1, snapQuarter (juce::jmax (m, 1)));
        n = juce::jmin (n, arrangementQuarters - c.startQ);

        for (int length = n; length >= 1; --length)
        {
            if (! clipOverlaps (c.track, c.startQ, length, drawnClip.get()))
            {
                n = length;
                break;
            }
        }

        c.lengthQ = n;
        const auto bx = quarterToX (c.startQ);
        drawnClip->setBounds (bx, rowHeight * drawnRow + 6, W * (c.startQ + n) / Q - scrollX - bx, 38);
        repaint();
    }
}

void MorvaneVSTEditor::mouseUp (const juce::MouseEvent&)
{
    if (tool == resizeTool && resizing)
    {
        resizing = false;
        resizedIndex = -1;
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
        clipLayer.removeChildComponent (drawnClip.get());
        drawnClip.reset();
        drawing = false;

        model().addClip (Clip { drawn.track, drawn.startQ, drawn.lengthQ, {}, {}, {} }, "Draw clip");

        repaint();
    }
}

void MorvaneVSTEditor::mouseDoubleClick (const juce::MouseEvent&)
{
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

        for (auto& c : clips)
            if (inResizeStrip (*c, local))
                cursor = juce::MouseCursor::LeftRightResizeCursor;
    }

    setMouseCursor (cursor);
}

bool MorvaneVSTEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;

    if (deleteKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && getSelectedClip() != nullptr && tool == selectTool)
    {
        deleteSelectedClip();
        return true;
    }

    return false;
}

//==============================================================================
bool MorvaneVSTEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (isMidiFileName (f))
            return true;

    return false;
}

void MorvaneVSTEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    dropHover = true;
    fileDragMove (files, x, y);
}

void MorvaneVSTEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto area = arrangementArea;

    if (! area.contains (x, y) || getNumTracks() == 0)
    {
        dropHoverTrack = dropHoverQuarter = -1;
        repaint();
        return;
    }

    const auto W = area.getWidth();
    const auto Q = quartersInView();
    dropHoverTrack = juce::jmin ((y - area.getY()) / rowHeight, getNumTracks() - 1);
    const auto q = juce::jlimit (0, arrangementQuarters - 1, (x + scrollX - area.getX()) * Q / W);
    dropHoverQuarter = snapQuarter (q);

    const auto offset = W * dropHoverQuarter / Q;
    dropRect = { area.getX() + offset - scrollX, area.getY() + dropHoverTrack * rowHeight + 6, W * (dropHoverQuarter + 4) / Q - offset, 38 };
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

        if (! isMidiFileName (path) || ! file.existsAsFile() || ! readMidiFileClips (file, imported))
            continue;

        // Cut at the arrangement's end (compared, not added: lengthQ may be huge).
        const auto length = juce::jmin (juce::jmax (1, imported.front().lengthQ), arrangementQuarters - quarter);

        if (clipOverlaps (track, quarter, length, nullptr))
        {
            showMessage (*this, juce::MessageBoxIconType::WarningIcon, "Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip.");
            break;
        }

        selectedIndex = model().addClip (Clip { track, quarter, length, std::move (imported.front().notes), {}, {} }, "Drop MIDI file");
        break;
    }

    repaint();
}
} // namespace morvane

namespace morvane
{
DocumentModel& MorvaneVSTEditor::model() const noexcept
{
    return processor.getDocumentModel();
}

int MorvaneVSTEditor::indexOf (const ScoreComponent* clip) const noexcept
{
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip)
            return (int) i;

    return -1;
}
} // namespace morvane
