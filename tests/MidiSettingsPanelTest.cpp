/*
 * Tests the editor's MIDI settings panel against a fake device set supplied by ProcessorFixture:
 * which devices each row lists, default choices by exact name, what applying a routing opens on
 * the engine, the layout, and showing and hiding the panel. PanelFixture builds the editor on the
 * processor and sets the panel's message-box hook to record each dialog in boxes rather than show
 * it. choose sets a row with synchronous notification, so the panel's selection is updated before
 * the next line runs. A stress test applies routings from this thread while a second thread keeps
 * calling processBlock.
 */
#include "EditorFixture.h"
#include "gui/panels/MidiSettingsPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace morvane;
using namespace morvane::test;

namespace
{
/** An editor on the given devices, with its settings panel's message boxes
    caught instead of shown. */
struct PanelFixture : ProcessorFixture
{
    // Without arguments, the fixture uses the device names from loopMidiNames().
    explicit PanelFixture (juce::StringArray names = loopMidiNames())
        : ProcessorFixture (names)
    {
        editor = std::make_unique<MorvaneVSTEditor> (*processor);
        // The hook is set on the panel the editor owns, so the editor must exist first; any dialog
        // the panel raises later lands in boxes.
        panel().messageBoxHook = [this] (const juce::MessageBoxOptions& o) { boxes.push_back (o); };
    }

    MidiSettingsPanel& panel() { return editor->getSettingsPanel(); }

    // Returns the item texts of one row's combo box, including "(Disabled)".
    juce::StringArray itemsOf (int row)
    {
        juce::StringArray items;
        auto& box = panel().getComboBox (row);
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }

    /** Chooses a device in a row as a user would (the listener runs). */
    void choose (int row, int itemId) { panel().getComboBox (row).setSelectedId (itemId, juce::sendNotificationSync); }

    // Owns the editor built on the fixture's processor.
    std::unique_ptr<MorvaneVSTEditor> editor;
    std::vector<juce::MessageBoxOptions> boxes;
};
} // namespace

TEST (MidiSettingsPanel, WithoutDevicesEveryRowOffersOnlyDisabled)
{
    // An empty name list means no devices at all.
    PanelFixture f (juce::StringArray {});

    for (int row = 0; row < 16; ++row)
    {
        EXPECT_EQ (f.itemsOf (row), juce::StringArray ("(Disabled)")) << "row " << row;
        EXPECT_EQ (f.panel().getComboBox (row).getSelectedId(), 1);
        // A selection of -1 means the track is disabled, and item id 1 is "(Disabled)".
        EXPECT_EQ (f.panel().getSelection()[(size_t) row], -1);
    }
}

TEST (MidiSettingsPanel, ListsDevicesMarksCablesAndPicksDefaultsByName)
{
    // Six names, one of them empty and one differing only in case from the default name for track
    // 1.
    PanelFixture f ({ "Midi Through", "loopMIDI Port 3", "Morvane Out", "loopmidi port 1", "", "loopMIDI Port" });

    // The nameless device keeps its place in the list but gets no item.
    EXPECT_EQ (f.itemsOf (0), juce::StringArray ({ "(Disabled)", "Midi Through", "[*] loopMIDI Port 3", "[*] Morvane Out", "loopmidi port 1", "[*] loopMIDI Port" }));
    // Seven entries for six names, and the last carries deviceId 5, so device ids follow the input
    // order even though the nameless device gets no item.
    ASSERT_EQ (f.panel().getDevices().size(), 7u);
    EXPECT_EQ (f.panel().getDevices()[6].deviceId, 5);

    // Exact names only: track 1 takes "loopMIDI Port", track 4 "loopMIDI Port 3";
    // the lower-case "loopmidi port 1" is nobody's default.
    const std::array<int, 16> expected { 5, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    // The selection holds device ids per track, not item ids.
    EXPECT_EQ (f.panel().getSelection(), expected);
    EXPECT_EQ (f.panel().getComboBox (0).getText(), "[*] loopMIDI Port");
    EXPECT_EQ (f.panel().getComboBox (3).getText(), "[*] loopMIDI Port 3");
    EXPECT_EQ (f.panel().getComboBox (1).getText(), "(Disabled)");
}

TEST (MidiSettingsPanel, UnreadableDevicesAreLeftOut)
{
    PanelFixture f ({ "A", "B", "C" });
    // The device is marked unreadable before refreshDevices, so the refresh drops it from every
    // row.
    f.devices->setCapsUnreadable (1, true);
    f.panel().refreshDevices();

    // Every row lists the same devices; row 5 is simply one of them.
    EXPECT_EQ (f.itemsOf (5), juce::StringArray ({ "(Disabled)", "A", "C" }));

    // Item 3 is device 2 now that device 1 is missing.
    f.choose (5, 3);
    EXPECT_EQ (f.panel().getSelection()[5], 2);
}

TEST (MidiSettingsPanel, ApplyOpensTheChosenDevices)
{
    PanelFixture f;
    // The panel is opened through the editor's button before choices are made.
    f.editor->getButton (MorvaneVSTEditor::midiSettingsButton).onClick();
    f.choose (0, 6); // track 1 to device 4, "loopMIDI Port 4"
    f.choose (1, 1); // track 2 off
    f.panel().getApplyButton().onClick();

    // Applying raises exactly one dialog.
    ASSERT_EQ (f.boxes.size(), 1u);
    EXPECT_EQ (f.boxes[0].getTitle(), "Settings Applied");
    EXPECT_EQ (f.boxes[0].getMessage(), "MIDI output routing has been configured.\n\nMake sure loopMIDI ports are visible in Cubase's MIDI Input settings.");
    EXPECT_EQ (f.boxes[0].getIconType(), juce::MessageBoxIconType::InfoIcon);
    ASSERT_EQ (f.boxes[0].getNumButtons(), 1);
    EXPECT_EQ (f.boxes[0].getButtonText (0), "OK");
    // Apply leaves the panel open.
    EXPECT_TRUE (f.panel().isVisible());

    auto& engine = f.engine();
    EXPECT_TRUE (engine.arePortsReady());
    EXPECT_EQ (engine.portForChannel (1)->getDeviceId(), 4);
    EXPECT_FALSE (engine.portForChannel (2)->isOpen());
    // Track 3 was never chosen, so it keeps its default device 2.
    EXPECT_EQ (engine.portForChannel (3)->getDeviceId(), 2);
    // Device 1 was track 2's default; disabling track 2 and applying leaves it closed.
    EXPECT_FALSE (f.devices->isOpen (1));

    f.devices->clearMessages();
    engine.portForChannel (1)->sendNoteOn (60, 100);
    // A note-on on channel 1, pitch 60 (0x3c), velocity 100 (0x64), packed with the status byte
    // lowest, reaches device 4 only.
    EXPECT_EQ (f.devices->messagesFor (4), std::vector<juce::uint32> { 0x643c90 });
    EXPECT_TRUE (f.devices->messagesFor (0).empty());
}

TEST (MidiSettingsPanel, ApplyWithEveryTrackDisabledOpensNothingAndWarns)
{
    PanelFixture f;
    ASSERT_TRUE (f.devices->isOpen (0)); // connected by name at start-up

    for (int row = 0; row < 16; ++row)
        f.choose (row, 1);

    // applyRouting is called directly instead of through the Apply button.
    f.panel().applyRouting();

    ASSERT_EQ (f.boxes.size(), 1u);
    // Disabled by the user, not failed: the message says so.
    EXPECT_EQ (f.boxes[0].getTitle(), "Settings Applied");
    EXPECT_EQ (f.boxes[0].getMessage(), "All MIDI outputs are disabled: no track sends MIDI until a port is chosen.");
    EXPECT_EQ (f.boxes[0].getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (f.boxes[0].getButtonText (0), "OK");

    // With no track routed, the engine reports its ports as not ready and closes every device.
    EXPECT_FALSE (f.engine().arePortsReady());
    for (int d = 0; d < 16; ++d)
        EXPECT_FALSE (f.devices->isOpen (d)) << "device " << d;
}

TEST (MidiSettingsPanel, ApplyWarnsOnlyWhenNoPortOpened)
{
    PanelFixture f ({ "loopMIDI Port", "loopMIDI Port 1" });
    // Only device 0 refuses, so at least one port still opens and the result counts as applied.
    f.devices->setRefuseOpen (0, true);
    f.panel().applyRouting();
    ASSERT_EQ (f.boxes.size(), 1u);
    EXPECT_EQ (f.boxes.back().getTitle(), "Settings Applied");

    f.devices->setRefuseOpen (1, true);
    // With both devices refusing, no port opens, and this is what brings the warning.
    f.panel().applyRouting();
    ASSERT_EQ (f.boxes.size(), 2u);
    EXPECT_EQ (f.boxes.back().getTitle(), "Warning");
}

TEST (MidiSettingsPanel, LayoutPutsTrackNineAtTheTopOfTheSecondColumn)
{
    PanelFixture f;
    auto& p = f.panel();
    // The panel's bounds in the editor's default size.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (300, 130, 500, 340));
    EXPECT_EQ (p.getTitleLabel().getText(), "MIDI Output Settings");
    EXPECT_EQ (p.getRefreshButton().getBounds(), juce::Rectangle<int> (190, 10, 90, 25));
    EXPECT_EQ (p.getApplyButton().getBounds(), juce::Rectangle<int> (290, 10, 90, 25));
    EXPECT_EQ (p.getCloseButton().getBounds(), juce::Rectangle<int> (390, 10, 90, 25));

    struct Case
    {
        int row;
        const char* label;
        juce::Rectangle<int> labelBounds, boxBounds;
    };

    // Columns are (500 - 40) / 2 = 230 wide.
    const Case cases[] = {
        { 0, "Track 1:", { 20, 80, 70, 24 }, { 90, 80, 150, 24 } },
        { 7, "Track 8:", { 20, 276, 70, 24 }, { 90, 276, 150, 24 } },
        { 8, "Track 9:", { 250, 80, 70, 24 }, { 320, 80, 150, 24 } },
        { 15, "Track 16:", { 250, 276, 70, 24 }, { 320, 276, 150, 24 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (p.getRowLabel (c.row).getText(), c.label);
        EXPECT_EQ (p.getRowLabel (c.row).getBounds(), c.labelBounds) << "row " << c.row;
        EXPECT_EQ (p.getComboBox (c.row).getBounds(), c.boxBounds) << "row " << c.row;
    }
}

TEST (MidiSettingsPanel, EditorButtonTogglesAndReopeningKeepsTheChoices)
{
    PanelFixture f;
    auto& p = f.panel();
    auto& button = f.editor->getButton (MorvaneVSTEditor::midiSettingsButton);
    EXPECT_FALSE (p.isVisible());

    // The same button both opens and closes the panel.
    button.onClick();
    EXPECT_TRUE (p.isVisible());

    f.choose (1, 10); // track 2 to device 8
    f.choose (15, 1); // track 16 off
    // Closing does not apply, so the engine stays as it was.
    p.getCloseButton().onClick();
    EXPECT_FALSE (p.isVisible());

    button.onClick(); // refreshes the device list
    EXPECT_TRUE (p.isVisible());
    // Reopening refreshes the device list but keeps the choices made before closing.
    EXPECT_EQ (p.getSelection()[1], 8);
    EXPECT_EQ (p.getSelection()[15], -1);
    EXPECT_EQ (p.getComboBox (1).getText(), "[*] loopMIDI Port 8");
    EXPECT_EQ (p.getComboBox (15).getText(), "(Disabled)");
    EXPECT_EQ (p.getComboBox (0).getText(), "[*] loopMIDI Port");

    button.onClick();
    EXPECT_FALSE (p.isVisible());

    // Nothing was applied: the ports are still those connected at start-up.
    EXPECT_TRUE (f.boxes.empty());
    EXPECT_EQ (f.engine().portForChannel (2)->getDeviceId(), 1);
}

TEST (MidiSettingsPanel, StaysInTheMiddleAndOnTopOfTracksAddedLater)
{
    PanelFixture f;
    f.editor->getButton (MorvaneVSTEditor::midiSettingsButton).onClick();
    f.editor->setSize (800, 700);
    // At 800 by 700 the 500 by 340 panel is centred: (800 - 500) / 2 = 150 and (700 - 340) / 2 =
    // 180.
    EXPECT_EQ (f.panel().getBounds(), juce::Rectangle<int> (150, 180, 500, 340));

    f.editor->addTrack();
    auto& children = f.editor->getChildren();
    // A later child index means the panel is drawn above the new track.
    EXPECT_GT (children.indexOf (&f.panel()), children.indexOf (&f.editor->getTrack (4)));
}

//==============================================================================
namespace
{
// The run length comes from MORVANE_STRESS_SECONDS. A missing, zero, negative or non-numeric value
// (atof gives 0) falls back to one second.
std::chrono::milliseconds stressTime()
{
    double seconds = 1.0;

    if (const char* text = std::getenv ("MORVANE_STRESS_SECONDS"))
        if (const auto v = std::atof (text); v > 0.0)
            seconds = v;

    return std::chrono::milliseconds ((long long) (seconds * 1000.0));
}
} // namespace

// "Apply" swaps the port bank while the audio thread plays the arrangement
// through it. Run by tools/tsan-stress.sh under ThreadSanitizer.
TEST (ConcurrencyStress, SettingsApplyWhileRendering)
{
    PanelFixture f;
    auto& processor = *f.processor;
    auto& panel = f.panel();

    std::vector<PlaybackNote> notes;
    // Sixteen notes per track, half a quarter apart and 0.4 quarters long, all ending by quarter
    // 7.9 so they fit inside the 0 to 8 loop.
    for (int t = 0; t < 16; ++t)
        for (int q = 0; q < 16; ++q)
            notes.push_back ({ t, t + 1, 48 + t + q % 5, 100, q * 0.5, q * 0.5 + 0.4, true });
    f.engine().setSchedule (std::move (notes), {});
    processor.setLoopStartQ (0.0);
    processor.setLoopEndQ (8.0);
    processor.setLoopEnabled (true);
    processor.startPlayback();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio thread renders until it is told to stop, while this thread keeps changing the
    // routing.
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           // The MIDI buffer is sized once before the loop and only cleared
                           // between blocks.
                           midi.ensureSize (8192);

                           while (! stop.load())
                           {
                               midi.clear();
                               processor.processBlock (buffer, midi);
                               blocks.fetch_add (1);
                               // Yielding gives the settings thread turns on machines with few
                               // cores.
                               std::this_thread::yield();
                           }
                       });

    const auto deadline = std::chrono::steady_clock::now() + stressTime();
    int round = 0;

    while (std::chrono::steady_clock::now() < deadline)
    {
        ++round;

        // Rotate the tracks over the devices, now and then with every track off.
        for (int row = 0; row < 16; ++row)
            f.choose (row, round % 7 == 0 ? 1 : 2 + (row + round) % 16);

        if (round % 5 == 0)
            panel.refreshDevices();

        // Each apply raises one dialog, which the final check counts against the rounds.
        panel.applyRouting();
    }

    stop.store (true);
    // Joined before stopping playback, so no block is in progress when the transport changes.
    audio.join();
    processor.stopPlayback();

    EXPECT_GT (round, 5);
    EXPECT_GT (blocks.load(), 100);
    ASSERT_EQ ((int) f.boxes.size(), round);
    // Every track off is the user's choice, reported as applied, not as a failure.
    EXPECT_EQ (f.boxes.back().getTitle(), "Settings Applied");
    // The last dialog mentions disabled outputs only when the last round had every track off.
    EXPECT_EQ (f.boxes.back().getMessage().startsWith ("All MIDI outputs are disabled"), round % 7 == 0);

    // Afterwards the last choice is what plays.
    for (int row = 0; row < 16; ++row)
        f.choose (row, 2 + row);
    panel.applyRouting();
    f.devices->clearMessages();
    f.engine().portForChannel (9)->sendController (1, 64);
    // Controller 1 with value 64 (0x40) on channel 9, where status 0xb8 is a controller change on
    // that channel.
    EXPECT_EQ (f.devices->messagesFor (8), std::vector<juce::uint32> { 0x4001b8 });
}
