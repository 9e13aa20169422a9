/*
 * Tests the header shown for one track: a channel label, an instrument box filled by a function
 * passed to the constructor, and register, arpeggiator and octave controls that stay hidden until
 * the orchestrator controls are shown. Most tests use the TrackHeader fixture, which records every
 * callback. That lets a test separate user actions, which report, from the set methods, which only
 * change the display. The header for track number 3 reports index 2 in each callback. Other checks
 * pin down text, colours, clamping and child bounds at a fixed size.
 */
#include "gui/editor/TrackComponent.h"
#include "core/music/OrchestraInstruments.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using morvane::TrackComponent;

namespace
{
// Reads back the colour a component resolves for the id as a packed ARGB value, so expected
// colours can be written as hex constants.
juce::uint32 argbOf (juce::Component& c, int colourId)
{
    return c.findColour (colourId).getARGB();
}

juce::uint32 labelColour (juce::Label& label)
{
    return argbOf (label, juce::Label::textColourId);
}

juce::uint32 boxTextColour (juce::ComboBox& box)
{
    return argbOf (box, juce::ComboBox::textColourId);
}

juce::uint32 buttonColour (juce::TextButton& button)
{
    return argbOf (button, juce::TextButton::buttonColourId);
}

/** A header built like the editor builds one, recording every callback. */
struct TrackHeader : public ::testing::Test
{
    // The constructor runs the filler to give the box the orchestra list. The callbacks are
    // assigned only afterwards, so nothing the constructor might report would be recorded.
    explicit TrackHeader (int trackNumber = 3)
        : header (trackNumber, [] (juce::ComboBox& box) { morvane::populateInstrumentBox (box); })
    {
        header.onRegisterChanged = [this] (int i, int r) { registerCalls.push_back ({ i, r }); };
        header.onOctaveChanged = [this] (int i, int o) { octaveCalls.push_back ({ i, o }); };
        header.onInstrumentChanged = [this] (int i, int n) { instrumentCalls.push_back ({ i, n }); };
        header.onArpeggiatorClicked = [this] (int i) { arpeggiatorClicks.push_back (i); };
    }

    TrackComponent header;
    // Each pair is the reported track index and the new value, in call order.
    std::vector<std::pair<int, int>> registerCalls, octaveCalls, instrumentCalls;
    std::vector<int> arpeggiatorClicks;
};
} // namespace

// A fresh header stores instrument 0, register 0, octave offset 0 and arpeggiator off. The
// register, arpeggiator and octave controls already carry their starting text and colours while
// hidden.
TEST_F (TrackHeader, NewHeaderShowsNumberAndInstrumentOnly)
{
    EXPECT_EQ (header.getTrackNumber(), 3);
    EXPECT_EQ (header.getNameLabel().getText(), "Ch 3");
    EXPECT_EQ (labelColour (header.getNameLabel()), 0xffffffffu);
    EXPECT_TRUE (header.getNameLabel().isVisible());

    auto& box = header.getInstrumentBox();
    EXPECT_TRUE (box.isVisible());
    // The thirty-three orchestra names, with Custom last.
    EXPECT_EQ (box.getNumItems(), 33);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "1st Violins");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select instrument");
    EXPECT_EQ (boxTextColour (box), 0xffffffffu);
    EXPECT_EQ (argbOf (box, juce::ComboBox::backgroundColourId), 0xff0f1a1fu);
    EXPECT_EQ (argbOf (box, juce::ComboBox::outlineColourId), 0xff2f4f4fu);

    EXPECT_FALSE (header.getRegisterBox().isVisible());
    EXPECT_FALSE (header.getArpeggiatorButton().isVisible());
    EXPECT_FALSE (header.getOctaveDownButton().isVisible());
    EXPECT_FALSE (header.getOctaveUpButton().isVisible());
    EXPECT_FALSE (header.getOctaveLabel().isVisible());

    // Register id 1 maps to register 0; ids run one above the stored register throughout these
    // tests.
    EXPECT_EQ (header.getRegisterBox().getSelectedId(), 1);
    EXPECT_EQ (header.getRegisterBox().getText(), "S");
    EXPECT_EQ (header.getArpeggiatorButton().getButtonText(), "--");
    EXPECT_EQ (buttonColour (header.getArpeggiatorButton()), 0xff3a3a4au);
    EXPECT_EQ (header.getOctaveDownButton().getButtonText(), "<");
    EXPECT_EQ (header.getOctaveUpButton().getButtonText(), ">");
    EXPECT_EQ (header.getOctaveLabel().getText(), "+0");
    EXPECT_EQ (labelColour (header.getOctaveLabel()), 0xffd3d3d3u);

    EXPECT_EQ (header.getRegister(), 0);
    EXPECT_EQ (header.getOctaveOffset(), 0);
    EXPECT_EQ (header.getInstrument(), 0);
    EXPECT_EQ (header.getArpeggiator().getMode(), morvane::ArpeggiatorMode::off);

    // Construction itself reports nothing.
    EXPECT_TRUE (registerCalls.empty());
    EXPECT_TRUE (octaveCalls.empty());
    EXPECT_TRUE (instrumentCalls.empty());
}

// populateInstrumentBox replaces whatever the box held: the stale item with id 7 is gone
// afterwards, no change notification fires, and the first item ends up selected.
TEST (TrackComponent, InstrumentBoxListsTheInstrumentNamesInOrder)
{
    juce::ComboBox box;
    box.addItem ("stale", 7);
    box.setSelectedId (7, juce::dontSendNotification);

    int changes = 0;
    box.onChange = [&] { ++changes; };
    morvane::populateInstrumentBox (box);

    EXPECT_EQ (changes, 0);
    ASSERT_EQ (box.getNumItems(), 33);

    // Ids are the instrument index plus one, since JUCE reserves id 0 for nothing selected.
    for (int i = 0; i < 33; ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), morvane::instrumentName (i)) << i;
    }

    EXPECT_EQ (box.getItemText (0), "1st Violins");
    EXPECT_EQ (box.getItemText (13), "Cb Clarinet");
    EXPECT_EQ (box.getItemText (32), "Custom");
    EXPECT_EQ (box.getSelectedId(), 1);
}

// The filler is called exactly once during construction, and its items are kept as given,
// including the id 5 it chose.
TEST (TrackComponent, FillerRunsOnceOnTheInstrumentBox)
{
    int calls = 0;
    TrackComponent header (1, [&] (juce::ComboBox& box)
                           {
                               ++calls;
                               box.addItem ("Only", 5);
                           });

    EXPECT_EQ (calls, 1);
    ASSERT_EQ (header.getInstrumentBox().getNumItems(), 1);
    EXPECT_EQ (header.getInstrumentBox().getItemText (0), "Only");
    EXPECT_EQ (header.getNameLabel().getText(), "Ch 1");
}

// Each click raises the offset by one up to 4. The fifth click leaves +4 and reports nothing, so
// only four calls are recorded; every positive offset keeps one label colour.
TEST_F (TrackHeader, OctaveUpStopsAtPlusFour)
{
    const char* const expected[] = { "+1", "+2", "+3", "+4", "+4" };

    for (auto* text : expected)
    {
        header.getOctaveUpButton().onClick();
        EXPECT_EQ (header.getOctaveLabel().getText(), text);
        EXPECT_EQ (labelColour (header.getOctaveLabel()), 0xff90ee90u);
    }

    EXPECT_EQ (header.getOctaveOffset(), 4);
    const std::vector<std::pair<int, int>> expectedCalls { { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 } };
    EXPECT_EQ (octaveCalls, expectedCalls);
}

// One click down gives -1 and the negative colour. Four more clicks reach -4 with only three
// further reports, because the last click is refused at the limit. Four clicks back up add four
// reports, eight in all.
TEST_F (TrackHeader, OctaveDownStopsAtMinusFour)
{
    header.getOctaveDownButton().onClick();
    EXPECT_EQ (header.getOctaveLabel().getText(), "-1");
    EXPECT_EQ (labelColour (header.getOctaveLabel()), 0xffffa07au);

    for (int i = 0; i < 4; ++i)
        header.getOctaveDownButton().onClick();

    EXPECT_EQ (header.getOctaveOffset(), -4);
    EXPECT_EQ (header.getOctaveLabel().getText(), "-4");
    ASSERT_EQ (octaveCalls.size(), 4u);
    EXPECT_EQ (octaveCalls.back(), std::make_pair (2, -4));

    // Back to zero the label turns grey again.
    for (int i = 0; i < 4; ++i)
        header.getOctaveUpButton().onClick();

    EXPECT_EQ (header.getOctaveLabel().getText(), "+0");
    EXPECT_EQ (labelColour (header.getOctaveLabel()), 0xffd3d3d3u);
    EXPECT_EQ (octaveCalls.size(), 8u);
}

// setOctaveOffset clamps to -4..4, updates the label text and colour, and never calls
// onOctaveChanged; for example 9 stores 4 and shows +4.
TEST_F (TrackHeader, SetOctaveOffsetClampsWithoutReporting)
{
    struct Case
    {
        int offset, stored;
        const char* text;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { 9, 4, "+4", 0xff90ee90 },
        { -9, -4, "-4", 0xffffa07a },
        { 2, 2, "+2", 0xff90ee90 },
        { 0, 0, "+0", 0xffd3d3d3 },
    };

    for (const auto& c : cases)
    {
        header.setOctaveOffset (c.offset);
        EXPECT_EQ (header.getOctaveOffset(), c.stored) << c.offset;
        EXPECT_EQ (header.getOctaveLabel().getText(), c.text) << c.offset;
        EXPECT_EQ (labelColour (header.getOctaveLabel()), c.colour) << c.offset;
    }

    EXPECT_TRUE (octaveCalls.empty());

    // The buttons respect the clamped value: at +4 ">" is refused.
    header.setOctaveOffset (100);
    // With 100 clamped to a stored 4, the up button's handler has nothing to raise and stays
    // silent.
    header.getOctaveUpButton().onClick();
    EXPECT_EQ (header.getOctaveOffset(), 4);
    EXPECT_TRUE (octaveCalls.empty());
}

// A synchronous selection runs the header's change handler at once. It recolours the box text for
// the chosen register and reports index 2 with the id minus one, once per selection.
TEST_F (TrackHeader, ChoosingARegisterRecoloursAndReports)
{
    struct Case
    {
        int id;
        const char* text;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { 3, "T", 0xff4caf50 },
        { 4, "B", 0xff2196f3 },
        { 2, "A", 0xffff9800 },
        { 1, "S", 0xffe53935 },
    };

    auto& box = header.getRegisterBox();

    for (const auto& c : cases)
    {
        box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (boxTextColour (box), c.colour) << c.text;
        ASSERT_FALSE (registerCalls.empty());
        EXPECT_EQ (registerCalls.back(), std::make_pair (2, c.id - 1)) << c.text;
        EXPECT_EQ (header.getRegister(), c.id - 1) << c.text;
    }

    EXPECT_EQ (registerCalls.size(), std::size (cases));
}

// setRegister stores the value and selects id register plus one without reporting. Register 7 has
// no item 8, so the box shows nothing selected (id 0) in its fallback colour, yet getRegister
// still returns 7.
TEST_F (TrackHeader, SetRegisterSelectsSilently)
{
    struct Case
    {
        int voiceRegister, selectedId;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { 2, 3, 0xff4caf50 },
        { 3, 4, 0xff2196f3 },
        { 7, 0, 0xff808080 }, // no such item: nothing selected, grey
        { 0, 1, 0xffe53935 },
    };

    for (const auto& c : cases)
    {
        header.setRegister (c.voiceRegister);
        EXPECT_EQ (header.getRegister(), c.voiceRegister);
        EXPECT_EQ (header.getRegisterBox().getSelectedId(), c.selectedId) << c.voiceRegister;
        EXPECT_EQ (boxTextColour (header.getRegisterBox()), c.colour) << c.voiceRegister;
    }

    EXPECT_TRUE (registerCalls.empty());
}

// setInstrument stores the index and selects the item whose text is that instrument's name, firing
// neither the box's onChange nor onInstrumentChanged.
TEST_F (TrackHeader, SetInstrumentSelectsByName)
{
    auto& box = header.getInstrumentBox();
    int boxChanges = 0;
    box.onChange = [&] { ++boxChanges; };

    header.setInstrument (morvane::OrchestraInstrument::tuba);
    EXPECT_EQ (header.getInstrument(), morvane::OrchestraInstrument::tuba);
    EXPECT_EQ (box.getText(), "Tuba");
    EXPECT_EQ (box.getSelectedId(), morvane::OrchestraInstrument::tuba + 1);

    // Out-of-range values are named "Custom", which the box has.
    header.setInstrument (99);
    // The stored value is not clamped; only the displayed name falls back.
    EXPECT_EQ (header.getInstrument(), 99);
    EXPECT_EQ (box.getText(), "Custom");

    EXPECT_EQ (boxChanges, 0);
    EXPECT_TRUE (instrumentCalls.empty());
}

// Matching is by item text, not by id: the filler's ids 1 and 2 bear no relation to the instrument
// indexes.
TEST (TrackComponent, SetInstrumentWithoutMatchingItemKeepsSelection)
{
    TrackComponent header (1, [] (juce::ComboBox& box)
                           {
                               box.addItem ("Violas", 1);
                               box.addItem ("Tuba", 2);
                               box.setSelectedId (2, juce::dontSendNotification);
                           });

    // Harp has no item here, so the earlier selection, id 2, remains while the stored instrument
    // still changes.
    header.setInstrument (morvane::OrchestraInstrument::harp);
    EXPECT_EQ (header.getInstrument(), morvane::OrchestraInstrument::harp);
    EXPECT_EQ (header.getInstrumentBox().getSelectedId(), 2);

    // A match further down the list is still found.
    header.setInstrument (morvane::OrchestraInstrument::violas);
    EXPECT_EQ (header.getInstrumentBox().getSelectedId(), 1);
}

// setModeDirect alone does not touch the button; refreshArpeggiatorButton must be called to update
// it. Modes 1 to 6 share one colour and mode 0 has another.
TEST_F (TrackHeader, ArpeggiatorButtonFollowsTheMode)
{
    struct Case
    {
        int mode;
        const char* text;
        juce::uint32 colour;
    };

    // Mode 9 is unknown: the text stays as the previous mode left it.
    const Case cases[] = {
        { 1, "Up", 0xff2a6a6a }, { 2, "Dn", 0xff2a6a6a }, { 3, "UD", 0xff2a6a6a },
        { 4, "DU", 0xff2a6a6a }, { 5, "Rn", 0xff2a6a6a }, { 6, "Cu", 0xff2a6a6a },
        { 9, "Cu", 0xff2a6a6a }, { 0, "--", 0xff3a3a4a },
    };

    auto& button = header.getArpeggiatorButton();

    for (const auto& c : cases)
    {
        header.getArpeggiator().setModeDirect (c.mode);
        header.refreshArpeggiatorButton();
        EXPECT_EQ (button.getButtonText(), c.text) << c.mode;
        EXPECT_EQ (buttonColour (button), c.colour) << c.mode;
    }

    // The on and off text colours stay fixed whatever the mode.
    EXPECT_EQ (argbOf (button, juce::TextButton::textColourOnId), 0xff00ffffu);
    EXPECT_EQ (argbOf (button, juce::TextButton::textColourOffId), 0xffd3d3d3u);
}

// Each click reports only the track index, here 2 for track number 3.
TEST_F (TrackHeader, ArpeggiatorButtonReportsTrackIndex)
{
    header.getArpeggiatorButton().onClick();
    header.getArpeggiatorButton().onClick();
    EXPECT_EQ (arpeggiatorClicks, (std::vector<int> { 2, 2 }));
}

// The header starts at 200 by 50. At width 180 the top row packs six small controls left to right
// with 2-pixel gaps: the register box starts at 40 + 2 = 42 and, 38 wide, ends at 80. The row
// stops at 170, and the instrument box spans the full width on a second row at y = 22.
TEST_F (TrackHeader, ChildBounds)
{
    EXPECT_EQ (header.getWidth(), 200);
    EXPECT_EQ (header.getHeight(), 50);

    header.setSize (180, 50);

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &header.getNameLabel(), { 0, 0, 40, 20 } },
        { &header.getRegisterBox(), { 42, 0, 38, 20 } },
        { &header.getArpeggiatorButton(), { 82, 0, 30, 20 } },
        { &header.getOctaveDownButton(), { 114, 0, 16, 20 } },
        { &header.getOctaveLabel(), { 130, 0, 24, 20 } },
        { &header.getOctaveUpButton(), { 154, 0, 16, 20 } },
        { &header.getInstrumentBox(), { 0, 22, 180, 20 } },
    };

    for (const auto& [child, bounds] : expected)
    {
        EXPECT_EQ (child->getParentComponent(), &header);
        EXPECT_EQ (child->getBounds(), bounds) << child->getBounds().toString();
    }
}

// Showing or hiding the orchestrator controls affects only the five small controls; the name label
// and instrument box stay visible either way.
TEST_F (TrackHeader, OrchestratorControlsVisibility)
{
    juce::Component* const orchestratorControls[] = { &header.getRegisterBox(), &header.getArpeggiatorButton(),
                                                      &header.getOctaveDownButton(), &header.getOctaveUpButton(),
                                                      &header.getOctaveLabel() };

    for (bool shown : { true, false })
    {
        header.setOrchestratorControlsVisible (shown);

        for (auto* c : orchestratorControls)
            EXPECT_EQ (c->isVisible(), shown);

        EXPECT_TRUE (header.getNameLabel().isVisible());
        EXPECT_TRUE (header.getInstrumentBox().isVisible());
    }
}

// With no callbacks assigned, the handlers skip reporting but still change state: one click up and
// two down leave -1.
TEST (TrackComponent, UnsetCallbacksAreSkipped)
{
    TrackComponent header (2, morvane::populateInstrumentBox);

    header.getOctaveUpButton().onClick();
    header.getOctaveDownButton().onClick();
    header.getOctaveDownButton().onClick();
    header.getArpeggiatorButton().onClick();
    header.getRegisterBox().setSelectedId (3, juce::sendNotificationSync);

    EXPECT_EQ (header.getOctaveOffset(), -1);
    // The register handler still recolours without a callback.
    EXPECT_EQ (boxTextColour (header.getRegisterBox()), 0xff4caf50u);
}

// A null filler is accepted and leaves the box empty, while the name still comes from the track
// number.
TEST (TrackComponent, EmptyFillerLeavesAnEmptyBox)
{
    TrackComponent header (16, nullptr);
    EXPECT_EQ (header.getInstrumentBox().getNumItems(), 0);
    EXPECT_EQ (header.getNameLabel().getText(), "Ch 16");
}
