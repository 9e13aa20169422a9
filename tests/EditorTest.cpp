/*
 * Tests the editor window on a real processor. It covers default layout and controls, the limits
 * on track count and zoom, clip overlap and grid snapping, and how orchestrator mode drives the
 * loop and control visibility. It also checks that header controls reach the orchestrator, the
 * note and controller snapshot sent to the engine, state kept across a new editor, and track
 * removal while another thread renders blocks. Each test builds its own EditorFixture, so no state
 * carries over between tests.
 */
#include "EditorFixture.h"
#include "core/model/Arrangement.h"
#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace morvane;
using namespace morvane::test;

TEST (Editor, FreshEditorDefaults)
{
    EditorFixture f;
    auto& e = f.ed();
    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_EQ (e.getNumTracks(), 4);
    EXPECT_EQ (e.getNumClips(), 0);
    EXPECT_EQ (e.getGridBox().getText(), "1/16");
    EXPECT_EQ (e.getTool(), MorvaneVSTEditor::selectTool);
    EXPECT_TRUE (e.getButton (MorvaneVSTEditor::selectButton).getToggleState());
    EXPECT_EQ (e.getModeBox().getText(), "SEQUENCER");
    EXPECT_EQ (f.orchestrator().getNumTracks(), 4);
    EXPECT_EQ (e.getArrangementArea(), juce::Rectangle<int> (210, 130, 880, 200));
    EXPECT_EQ (f.processor->getDocument().numTracks(), 4);
}

// Twenty clicks each way show the limits: the add button stops at 16 tracks and the remove button
// stops at 1.
TEST (Editor, TrackLimits)
{
    EditorFixture f;
    auto& e = f.ed();
    for (int i = 0; i < 20; ++i)
        e.getButton (MorvaneVSTEditor::addTrackButton).onClick();
    EXPECT_EQ (e.getNumTracks(), 16);
    // The window keeps its size; the tracks scroll instead.
    EXPECT_EQ (e.getHeight(), 600);
    EXPECT_EQ (f.orchestrator().getNumTracks(), 16);

    for (int i = 0; i < 20; ++i)
        e.getButton (MorvaneVSTEditor::removeTrackButton).onClick();
    EXPECT_EQ (e.getNumTracks(), 1);
    EXPECT_EQ (f.orchestrator().getNumTracks(), 1);
}

// Removing track 4 keeps its clip. The clip is drawn on the last remaining row: row 2 × 50 px + 6
// = 106.
TEST (Editor, RemovingATrackKeepsItsClips)
{
    EditorFixture f;
    auto& e = f.ed();
    e.addClip ({ 4, 0, 4, {}, {}, {} });
    e.removeLastTrack();
    ASSERT_EQ (e.getNumClips(), 1);
    EXPECT_EQ (e.getClip (0).clip.track, 4);
    // Drawn on the last row.
    EXPECT_EQ (e.getClip (0).getY(), 2 * 50 + 6);
}

TEST (Editor, OverlapAndSnapRules)
{
    EditorFixture f;
    auto& e = f.ed();
    e.addClip ({ 1, 4, 4, {}, {}, {} });
    // The clip covers 4..8 with an exclusive end, so 8..12 and 0..4 only touch it, while 7..9 and
    // 2..12 overlap it.
    EXPECT_FALSE (e.clipOverlaps (1, 8, 4, nullptr)); // touching
    EXPECT_FALSE (e.clipOverlaps (1, 0, 4, nullptr));
    EXPECT_TRUE (e.clipOverlaps (1, 7, 2, nullptr));
    EXPECT_TRUE (e.clipOverlaps (1, 2, 10, nullptr));
    EXPECT_FALSE (e.clipOverlaps (2, 4, 4, nullptr)); // other track
    // Passing the clip itself as the excluded one lets it be checked against its own position
    // without counting as an overlap.
    EXPECT_FALSE (e.clipOverlaps (1, 4, 4, &e.getClip (0)));

    struct Case { int grid, ticks, expected; };
    // Snapping rounds to the nearest step, with halves going up. On grid 3 (240 ticks), 100 is
    // 0.42 of a step and gives 0, while 120 is exactly half and gives 240. On grid 1, 479 gives 0
    // and 480 gives 960. Negative ticks give 0, and the unknown ID 99 gives the same result as
    // grid 3.
    for (auto c : { Case { 3, 100, 0 }, Case { 3, 120, 240 }, Case { 5, 1280, 1280 }, Case { 1, 479, 0 }, Case { 1, 480, 960 },
                    Case { 7, -100, 0 }, Case { 99, 120, 240 } })
    {
        e.getGridBox().setSelectedId (c.grid, juce::dontSendNotification);
        // For ID 99 the static Arrangement functions are called directly instead of the editor's
        // snap, which reads the grid box.
        if (c.grid == 99)
            EXPECT_EQ (Arrangement::snapToGrid (c.ticks, Arrangement::gridTicksForId (c.grid)), c.expected);
        else
            EXPECT_EQ (e.snapToGrid (c.ticks), c.expected) << c.grid << " " << c.ticks;
    }

    // A whole quarter snaps back to itself under every grid.
    for (int id = 1; id <= 7; ++id)
        for (int q = 0; q < 132; ++q)
            ASSERT_EQ (Arrangement::snapToGrid (q * 960, Arrangement::gridTicksForId (id)) / 960, q);
}

TEST (Editor, ZoomLimits)
{
    EditorFixture f;
    auto& e = f.ed();
    // Forty clicks each way reach the zoom limits: 1 bar when zoomed in and 33 bars when zoomed
    // out.
    for (int i = 0; i < 40; ++i)
        e.getButton (MorvaneVSTEditor::zoomInButton).onClick();
    EXPECT_EQ (e.getVisibleBars(), 1);
    for (int i = 0; i < 40; ++i)
        e.getButton (MorvaneVSTEditor::zoomOutButton).onClick();
    EXPECT_EQ (e.getVisibleBars(), 33);
}

// Switching to orchestrator mode sets the loop to span the clips, from the earliest start to the
// latest end. With no clips, the loop is left as it was.
TEST (Editor, OrchestratorModeSetsLoopFromClips)
{
    {
        EditorFixture f;
        f.processor->getDocumentModel().setLoop (false, 2.0, 16.0);
        f.ed().getModeBox().setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (f.orchestrator().getMode(), Orchestrator::orchestrator);
        EXPECT_FALSE (f.processor->isLoopEnabled()); // no clips: loop untouched
        EXPECT_EQ (f.processor->getLoopStartQ(), 2.0);
    }
    {
        EditorFixture f;
        f.ed().addClip ({ 1, 8, 4, {}, {}, {} });
        f.ed().addClip ({ 3, 20, 8, {}, {}, {} });
        f.ed().getModeBox().setSelectedId (2, juce::sendNotificationSync);
        EXPECT_TRUE (f.processor->isLoopEnabled());
        EXPECT_EQ (f.processor->getLoopStartQ(), 8.0);
        // The clips start at 8 and at 20 with length 8, so the loop runs from 8 to 20 + 8 = 28.
        EXPECT_EQ (f.processor->getLoopEndQ(), 28.0);
        EXPECT_TRUE (f.ed().getPlayer().isLooping());
        EXPECT_EQ (f.ed().getTransport().getLoopButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff8c00));
    }
}

TEST (Editor, InputDisplayAndModeSwitch)
{
    EditorFixture f;
    auto& e = f.ed();
    e.getModeBox().setSelectedId (2, juce::sendNotificationSync);

    for (int n : { 60, 64, 67 })
        f.render (32, midiIn ({ { 0, juce::MidiMessage::noteOn (1, n, (juce::uint8) 100) } }));
    // The label is refreshed by the timer, so the callback is called directly after the notes are
    // rendered.
    e.timerCallback();
    EXPECT_EQ (e.getInputLabel().getText(), "Input: C4 E4 G4");
    // Note names put 60 at C4, so 0 is C-1 and 127 is G9.
    EXPECT_EQ (MorvaneVSTEditor::inputDisplayText ({ 61, 0, 127 }), "Input: C#4 C-1 G9");

    // Going back to SEQUENCER clears the held notes and resets the label.
    e.getModeBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (f.orchestrator().getHeldNotes().empty());
    EXPECT_EQ (e.getInputLabel().getText(), "Input: ---");
}

TEST (Editor, SequencerModeHidesOrchestrationControls)
{
    EditorFixture f;
    auto& e = f.ed();

    // Collects the visibility of the scale and input controls and of each track's orchestration
    // controls; all must be hidden in SEQUENCER mode and all shown in orchestrator mode.
    auto visibility = [&]
    {
        std::vector<bool> v { e.getScaleLabel().isVisible(), e.getRootBox().isVisible(), e.getScaleBox().isVisible(), e.getInputLabel().isVisible() };
        for (int i = 0; i < e.getNumTracks(); ++i)
        {
            auto& t = e.getTrack (i);
            for (juce::Component* c : { (juce::Component*) &t.getRegisterBox(), (juce::Component*) &t.getArpeggiatorButton(),
                                        (juce::Component*) &t.getOctaveDownButton(), (juce::Component*) &t.getOctaveUpButton(),
                                        (juce::Component*) &t.getOctaveLabel() })
                v.push_back (c->isVisible());
        }
        return v;
    };

    for (bool shown : visibility())
        EXPECT_FALSE (shown);
    EXPECT_TRUE (e.getModeBox().isVisible());

    e.getModeBox().setSelectedId (2, juce::sendNotificationSync);
    for (bool shown : visibility())
        EXPECT_TRUE (shown);
}

TEST (Editor, TrackHeaderControlsDriveTheOrchestrator)
{
    EditorFixture f;
    auto& e = f.ed();
    e.getModeBox().setSelectedId (2, juce::sendNotificationSync);
    auto& t = e.getTrack (1);

    // Six octave-up clicks stop at +4 and ten octave-down clicks stop at -4, so the offset is
    // clamped to -4..4.
    for (int i = 0; i < 6; ++i)
        t.getOctaveUpButton().onClick();
    EXPECT_EQ (f.orchestrator().getOctaveOffset (1), 4);
    EXPECT_EQ (t.getOctaveLabel().getText(), "+4");
    EXPECT_EQ (t.getOctaveLabel().findColour (juce::Label::textColourId), juce::Colour (0xff90ee90));

    for (int i = 0; i < 10; ++i)
        t.getOctaveDownButton().onClick();
    EXPECT_EQ (f.orchestrator().getOctaveOffset (1), -4);
    EXPECT_EQ (t.getOctaveLabel().getText(), "-4");

    // Register, root and scale combo IDs are the value plus one: register ID 4 gives 3, root ID 3
    // gives 2, and scale ID 4 gives 3.
    t.getRegisterBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.orchestrator().getRegister (1), 3);

    t.getInstrumentBox().setText ("Horn", juce::sendNotificationSync);
    EXPECT_EQ (f.orchestrator().getInstrument (1), 17);

    e.getRootBox().setSelectedId (3, juce::sendNotificationSync);
    e.getScaleBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.orchestrator().getRootNote(), 2);
    EXPECT_EQ (f.orchestrator().getScaleMode(), 3);
}

TEST (Editor, PlaybackSnapshotOfTwoClips)
{
    EditorFixture f;
    auto& e = f.ed();
    Clip a { 2, 4, 4, { { 64, 960, 480, 90 }, { 60, 0, 960, 100 } }, { { 480, 10 } }, { { 0, 70 } } };
    Clip b { 1, 0, 8, { { 67, 1920, 240, 80 } }, {}, { { 960, 20 } } };
    e.addClip (a);
    e.addClip (b);
    e.sendArrangementToEngine();

    // Scheduled notes are ordered by start time, not by clip or by order within a clip. Clip b's
    // note at tick 1920 comes first: start 0 + 1920 / 960 = 2.0 quarters, ending 240 ticks later
    // at 2.25. trackIndex is 0-based, so track 1 has index 0, while trackNumber is 1-based.
    const auto& notes = f.engine().getScheduledNotes();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].pitch, 67);
    EXPECT_DOUBLE_EQ (notes[0].startQ, 2.0);
    EXPECT_DOUBLE_EQ (notes[0].endQ, 2.25);
    EXPECT_EQ (notes[0].trackIndex, 0);
    EXPECT_EQ (notes[1].pitch, 60);
    EXPECT_DOUBLE_EQ (notes[1].startQ, 4.0);
    EXPECT_EQ (notes[1].trackNumber, 2);
    // Clip a's note at tick 960 starts at 4 + 1 = 5.0 and ends at 5.5, after the tick-0 note at
    // 4.0, even though it was listed first.
    EXPECT_EQ (notes[2].pitch, 64);
    EXPECT_DOUBLE_EQ (notes[2].startQ, 5.0);
    EXPECT_DOUBLE_EQ (notes[2].endQ, 5.5);

    const auto& ccs = f.engine().getScheduledControllers();
    ASSERT_EQ (ccs.size(), 3u);
    // Controllers are also ordered by time: b's CC11 at 960 is 1.0, a's CC11 at 0 is 4.0, and a's
    // CC1 at 480 is 4.5.
    EXPECT_DOUBLE_EQ (ccs[0].timeQ, 1.0);
    EXPECT_EQ (ccs[0].controller, 11);
    EXPECT_DOUBLE_EQ (ccs[1].timeQ, 4.0);
    EXPECT_EQ (ccs[1].controller, 11);
    EXPECT_DOUBLE_EQ (ccs[2].timeQ, 4.5);
    EXPECT_EQ (ccs[2].controller, 1);
}

TEST (Editor, StateSurvivesANewEditor)
{
    EditorFixture f;
    f.ed().addTrack();
    f.ed().addClip ({ 2, 4, 4, { { 64, 960, 480, 90 } }, { { 480, 10 } }, { { 0, 70 } } });
    f.ed().addClip ({ 9, 0, 2, {}, {}, {} });
    f.ed().getModeBox().setSelectedId (2, juce::sendNotificationSync);
    f.ed().getTrack (2).getOctaveUpButton().onClick();
    f.editArpeggiator (4, [] (Arpeggiator& a) { a.setCustomPattern ("3 1 2"); });
    const auto clips = f.ed().getClipValues();

    // Destroying and recreating the editor must restore tracks, clips, mode, octaves and
    // arpeggiator patterns from the processor. A custom pattern shows "Cu" on its button.
    f.editor.reset(); // the document lives in the processor
    f.editor = std::make_unique<MorvaneVSTEditor> (*f.processor);
    auto& e = f.ed();
    EXPECT_EQ (e.getNumTracks(), 5);
    EXPECT_EQ (e.getClipValues(), clips);
    EXPECT_EQ (e.getModeBox().getSelectedId(), 2);
    EXPECT_EQ (e.getTrack (2).getOctaveOffset(), 1);
    EXPECT_EQ (e.getTrack (4).getArpeggiator().patternText(), "3 1 2");
    EXPECT_EQ (e.getTrack (4).getArpeggiatorButton().getButtonText(), "Cu");
}

// An audio thread calls processBlock repeatedly while the message thread shrinks the track count
// to 1 and grows it back to 16, twenty times.
TEST (ConcurrencyStress, EditorRemovesTracksWhileBlocksRender)
{
    EditorFixture f;
    auto& e = f.ed();
    e.getModeBox().setSelectedId (2, juce::sendNotificationSync);
    for (int i = 0; i < 12; ++i)
        e.addTrack();
    for (int t = 0; t < 16; ++t)
    {
        f.editArpeggiator (t, [] (Arpeggiator& a) { a.setMode (1); });
        e.addClip ({ t + 1, 0, 16, { { 60, 0, 120, 100 }, { 62, 240, 120, 100 }, { 64, 480, 120, 100 } }, {}, {} });
    }
    e.sendArrangementToEngine();
    f.processor->setLoopEnabled (true);
    f.processor->setLoopEndQ (1.0);
    // A held note gives the sixteen arpeggiators input, and the one-quarter loop keeps their notes
    // repeating during the stress rounds.
    f.render (16, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }));

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           while (! stop.load())
                           {
                               juce::MidiBuffer midi;
                               f.processor->processBlock (buffer, midi);
                           }
                       });

    for (int round = 0; round < 20; ++round)
    {
        while (e.getNumTracks() > 1)
            e.removeLastTrack();
        while (e.getNumTracks() < 16)
        {
            e.addTrack();
            // Each re-added track gets a new arpeggiator mode while blocks are still rendering.
            f.editArpeggiator (e.getNumTracks() - 1, [] (Arpeggiator& a) { a.setMode (2); });
        }
    }

    stop = true;
    audio.join();
    EXPECT_EQ (e.getNumTracks(), 16);
}
