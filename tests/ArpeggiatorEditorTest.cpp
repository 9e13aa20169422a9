/*
 * Drives the arpeggiator panel through the editor fixture and checks its behaviour. The tests
 * cover opening the panel from a track header and reusing it for another track, its layout at
 * several editor widths, and how the mode box, steps slider and typed voices change the pattern.
 * They also cover grid clicks that set step octaves, closing the panel and removing tracks, and
 * the colours it paints. ArpFixture opens the second track's arpeggiator. Its helpers change
 * controls with synchronous notifications, so each effect can be checked straight after the call.
 */
#include "EditorFixture.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
// A mouse press at p with no modifiers and a click count of 1, with the component as both target
// and originator. It lets a test call mouseDown directly.
juce::MouseEvent pressOn (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p.toFloat(), now, 1, false };
}

/** An editor in ORCHESTRATOR mode with the arpeggiator of track 2 opened from
    its header button. */
struct ArpFixture : EditorFixture
{
    ArpFixture()
    {
        ed().getModeBox().setSelectedId (2, juce::sendNotificationSync);
        header().getArpeggiatorButton().onClick();
    }

    // Index 1 is the second track, which the panel shows as track 2.
    TrackComponent& header() { return ed().getTrack (1); }
    Arpeggiator& arp() { return header().getArpeggiator(); }
    ArpeggiatorEditor& panel() { return *ed().getArpeggiatorPanel(); }
    juce::String voicesText() { return panel().getVoicesEditor().getText(); }

    void chooseMode (int id) { panel().getModeBox().setSelectedId (id, juce::sendNotificationSync); }
    void setSteps (int n) { panel().getStepsSlider().setValue (n, juce::sendNotificationSync); }

    void typeAndApply (const juce::String& text)
    {
        // The text is set without a notification, so only the Apply button changes the
        // arpeggiator.
        panel().getVoicesEditor().setText (text, false);
        panel().getApplyButton().onClick();
    }

    void click (juce::Point<int> p) { panel().mouseDown (pressOn (panel(), p)); }
    void clickCell (int column, int row) { click (panel().getCellBounds (column, row).getCentre()); }
};

// The octaves of steps 0 to n-1, in order.
std::vector<int> octavesOf (const Arpeggiator& a, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back (a.getStepOctave (i));
    return out;
}

juce::Colour pixelAt (juce::Component& c, juce::Point<int> p)
{
    // A snapshot of the whole component, so the pixel includes anything its children paint.
    auto image = c.createComponentSnapshot (c.getLocalBounds());
    return image.getPixelAt (p.x, p.y);
}
} // namespace

TEST (ArpeggiatorEditor, OpensFromTheTrackHeaderOverTheArrangement)
{
    ArpFixture f;
    auto* panel = f.ed().getArpeggiatorPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getArpeggiator(), &f.arp());
    EXPECT_EQ (panel->getTrackNumber(), 2);
    // The editor reports the zero-based track index, while the panel shows the one-based number.
    EXPECT_EQ (f.ed().getArpeggiatorTrack(), 1);

    // Wide enough for the whole grid, centred on the 880 × 200 arrangement.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (235, 30, 830, 400));
    EXPECT_EQ (panel->getCellWidth(), 24);
    EXPECT_EQ (panel->getModeBox().getText(), "Off (Fixed Voice)");
    EXPECT_EQ (panel->getStepsSlider().getValue(), 8.0);
    EXPECT_EQ (f.voicesText(), "1 2 3 4 1 2 3 4");

    // The panel is reused for another track and loads that track's settings.
    f.editArpeggiator (3, [] (Arpeggiator& a) { a.setCustomPattern ("2 2 1"); });
    // Index 3 is shown as track 4. The panel loads that track's custom pattern, and its length
    // sets the steps.
    f.ed().openArpeggiatorEditor (3);
    EXPECT_EQ (f.ed().getArpeggiatorPanel(), panel);
    EXPECT_EQ (panel->getTrackNumber(), 4);
    EXPECT_EQ (f.voicesText(), "2 2 1");
    EXPECT_EQ (panel->getModeBox().getText(), "Custom");
    EXPECT_EQ (panel->getStepsSlider().getValue(), 3.0);

    // The fixture has four tracks, indices 0-3, so index 4 and -1 both leave index 3 open.
    f.ed().openArpeggiatorEditor (4);
    f.ed().openArpeggiatorEditor (-1);
    EXPECT_EQ (f.ed().getArpeggiatorTrack(), 3);
}

TEST (ArpeggiatorEditor, NarrowEditorShrinksTheGridInsteadOfCuttingIt)
{
    struct Case
    {
        int editorWidth;
        juce::Rectangle<int> bounds;
        int cellWidth;
    };

    // The grid starts 45 px in, and 32 cells of 24 px end at 813 within the 830 px panel. At 1100
    // the panel is centred. At 850 it is pinned to the right edge at x 20. At 800 it fills the
    // editor, and cells shrink to 23, so the grid ends at 781.
    const Case cases[] = {
        { 1100, { 235, 30, 830, 400 }, 24 },
        // Narrow windows have a fourth header row, so the tracks start lower.
        { 850, { 20, 65, 830, 400 }, 24 }, // centring would put it past the right edge
        { 800, { 0, 65, 800, 400 }, 23 },
    };

    for (const auto& c : cases)
    {
        ArpFixture f;
        f.ed().setSize (c.editorWidth, 600);
        f.ed().openArpeggiatorEditor (1);
        auto& panel = f.panel();
        EXPECT_EQ (panel.getBounds(), c.bounds) << c.editorWidth;
        EXPECT_EQ (panel.getCellWidth(), c.cellWidth) << c.editorWidth;
        // The grid never runs past the panel's right edge.
        EXPECT_LE (panel.getGridBounds().getRight(), panel.getWidth()) << c.editorWidth;
    }
}

TEST (ArpeggiatorEditor, ModeBoxRewritesOnlyPatternModes)
{
    ArpFixture f;

    // Mode ids are: 1 off, 2 up, 3 down, 4 up-down and 7 custom. Custom and off keep the voices
    // text as it stands, while the pattern modes rewrite it.
    f.chooseMode (4);
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::upDown);
    EXPECT_EQ (f.voicesText(), "1 2 3 4 3 2 1 2");
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "UD");

    f.chooseMode (7);
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::custom);
    EXPECT_EQ (f.voicesText(), "1 2 3 4 3 2 1 2");
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "Cu");

    f.chooseMode (1);
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::off);
    EXPECT_EQ (f.voicesText(), "1 2 3 4 3 2 1 2");
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "--");

    f.chooseMode (3);
    EXPECT_EQ (f.voicesText(), "4 3 2 1 4 3 2 1");
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "Dn");
}

TEST (ArpeggiatorEditor, ApplyTypedVoices)
{
    ArpFixture f;
    // Commas, semicolons and spaces all separate voices. Four voices give four steps and switch
    // the mode to Custom.
    f.typeAndApply ("3,1;2 4");

    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::custom);
    EXPECT_EQ (f.arp().getPatternLength(), 4);
    EXPECT_EQ (f.arp().patternText(), "3 1 2 4");
    EXPECT_EQ (f.panel().getStepsSlider().getValue(), 4.0);
    EXPECT_EQ (f.panel().getModeBox().getText(), "Custom");
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "Cu");

    // Text without a token changes nothing, and the controls say so.
    f.chooseMode (2);
    f.typeAndApply (" , ;");
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::up);
    EXPECT_EQ (f.arp().getPatternLength(), 4);
    EXPECT_EQ (f.panel().getModeBox().getText(), "Up");
    EXPECT_EQ (f.panel().getStepsSlider().getValue(), 4.0);
}

TEST (ArpeggiatorEditor, LongerPatternRegeneratesOnlyInPatternModes)
{
    {
        ArpFixture f;
        f.chooseMode (2);
        f.setSteps (12);
        EXPECT_EQ (f.arp().getPatternLength(), 12);
        EXPECT_EQ (f.voicesText(), "1 2 3 4 1 2 3 4 1 2 3 4");
    }

    {
        // Steps 9-12 hold Down voices and an octave from an earlier, longer pattern.
        ArpFixture f;
        f.chooseMode (3);
        f.setSteps (12);
        f.setSteps (8);
        // Step 9 lies beyond the 8-step pattern but keeps its octave. Growing back to 12 steps in
        // Custom mode brings back both the Down voices and that octave.
        f.arp().setStepOctave (9, 2);
        f.chooseMode (7);
        f.setSteps (12);
        EXPECT_EQ (f.voicesText(), "4 3 2 1 4 3 2 1 4 3 2 1");
        EXPECT_EQ (f.arp().getStepOctave (9), 2);
        EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::custom);
    }
}

TEST (ArpeggiatorEditor, GridClickSetsTheOctaveAndSwitchesToCustom)
{
    ArpFixture f;
    f.chooseMode (2);
    const auto voices = f.voicesText();

    // The grid's top-left cell starts at (45, 130). Cells are 24 px wide and 22 px high, and row r
    // sets octave 2 - r.
    f.click ({ 45 + 3 * 24 + 1, 130 + 1 }); // row 0 of column 3
    EXPECT_EQ (f.arp().getStepOctave (3), 2);
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::custom);
    EXPECT_EQ (f.panel().getModeBox().getText(), "Custom");
    EXPECT_EQ (f.voicesText(), voices);
    EXPECT_EQ (f.arp().patternText(), voices);
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "Cu");

    // Outside the pattern, or off the grid, nothing happens.
    f.chooseMode (2);
    const auto before = octavesOf (f.arp(), 32);
    // The points are column 10 past the 8 steps, 1 px left of the grid, 1 px above it, and 240,
    // the first row below its five rows.
    for (auto p : { juce::Point<int> (45 + 10 * 24 + 5, 140), { 44, 140 }, { 100, 129 }, { 100, 240 } })
        f.click (p);
    EXPECT_EQ (octavesOf (f.arp(), 32), before);
    EXPECT_EQ (f.arp().getMode(), ArpeggiatorMode::up);
    EXPECT_EQ (f.header().getArpeggiatorButton().getButtonText(), "Up");
}

TEST (ArpeggiatorEditor, EveryColumnIsClickable)
{
    for (const auto width : { 1100, 800 })
    {
        ArpFixture f;
        f.ed().setSize (width, 600);
        f.ed().setVisible (true); // hit-testing skips hidden components
        f.ed().openArpeggiatorEditor (1);
        f.setSteps (32);

        std::vector<int> expected;
        for (int column = 0; column < 32; ++column)
        {
            // The editor delivers a press on the cell to the panel, and the
            // panel maps it back to the cell.
            const auto row = column % 5;
            const auto centre = f.panel().getCellBounds (column, row).getCentre();
            // The editor's hit test sends a press at the cell to the panel, in editor coordinates.
            EXPECT_EQ (f.ed().getComponentAt (centre + f.panel().getPosition()), &f.panel()) << column;
            f.click (centre);
            expected.push_back (2 - row);
        }

        EXPECT_EQ (octavesOf (f.arp(), 32), expected) << "editor width " << width;
    }

    // At the nominal cell size a cell spans 24 pixels exactly.
    ArpFixture f;
    f.setSteps (32);
    for (const auto column : { 0, 26, 27, 31 })
    {
        // Row 4 starts at y 218, so its top-left pixel sets -2. The pixel one above, at the cell's
        // last x, is row 3 and sets -1.
        f.click ({ 45 + 24 * column, 130 + 4 * 22 }); // left edge, row 4
        EXPECT_EQ (f.arp().getStepOctave (column), -2) << column;
        f.click ({ 45 + 24 * column + 23, 130 + 4 * 22 - 1 }); // right edge, row 3
        EXPECT_EQ (f.arp().getStepOctave (column), -1) << column;
    }
}

TEST (ArpeggiatorEditor, WithoutAnArpeggiatorNothingChanges)
{
    // A panel with no arpeggiator ignores every control and never calls onSettingsChanged.
    ArpeggiatorEditor panel;
    panel.setSize (830, 400);
    int changes = 0;
    panel.onSettingsChanged = [&changes] { ++changes; };

    panel.mouseDown (pressOn (panel, { 50, 135 }));
    panel.getModeBox().setSelectedId (4, juce::sendNotificationSync);
    panel.getStepsSlider().setValue (12, juce::sendNotificationSync);
    panel.getVoicesEditor().setText ("1 1", false);
    panel.getApplyButton().onClick();

    EXPECT_EQ (changes, 0);
    EXPECT_EQ (panel.getArpeggiator(), nullptr);
}

TEST (ArpeggiatorEditor, CloseButtonAndRemovedTrack)
{
    ArpFixture f;
    f.panel().getCloseButton().onClick();
    EXPECT_FALSE (f.panel().isVisible());
    EXPECT_EQ (f.ed().getArpeggiatorTrack(), -1);

    // Removing another track leaves the panel alone.
    f.ed().openArpeggiatorEditor (1);
    // The last track is index 3, not the open one, so the panel stays.
    f.ed().removeLastTrack();
    EXPECT_TRUE (f.panel().isVisible());
    EXPECT_EQ (f.panel().getArpeggiator(), &f.arp());

    // Removing the shown track closes the panel and lets go of its arpeggiator.
    f.ed().openArpeggiatorEditor (2);
    // With three tracks left, index 2 is now the last, so removing it closes the panel.
    f.ed().removeLastTrack();
    EXPECT_FALSE (f.panel().isVisible());
    EXPECT_EQ (f.panel().getArpeggiator(), nullptr);
    EXPECT_EQ (f.ed().getArpeggiatorTrack(), -1);

    // Driving the closed panel afterwards leaves the remaining two tracks in place.
    f.clickCell (0, 0);
    f.panel().getStepsSlider().setValue (20, juce::sendNotificationSync);
    EXPECT_EQ (f.ed().getNumTracks(), 2);
}

TEST (ArpeggiatorEditor, PaintsStepsAndOctaves)
{
    ArpFixture f;
    f.setSteps (4);
    // Row 0 sets +2 and row 3 sets -1.
    f.clickCell (1, 0); // +2
    f.clickCell (2, 3); // -1
    auto& panel = f.panel();

    struct Case
    {
        int column, row;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { 0, 2, 0xff32cd32 }, // octave 0
        { 0, 0, 0xff3a3a3a }, // an empty cell of the pattern
        { 1, 0, 0xff00ffff },
        { 2, 3, 0xffffa500 },
        { 4, 2, 0xff252525 }, // beyond the pattern
        { 31, 2, 0xff252525 },
    };

    for (const auto& c : cases)
    {
        // Off the middle line that crosses the octave-0 row.
        const auto p = panel.getCellBounds (c.column, c.row).getCentre().translated (0, -5);
        EXPECT_EQ (pixelAt (panel, p).getARGB(), c.colour) << c.column << "," << c.row;
    }

    // At 800 px the cells shrink, and column 31 still lies inside the panel, painted in the
    // beyond-pattern colour.
    f.ed().setSize (800, 600);
    f.ed().openArpeggiatorEditor (1);
    const auto last = panel.getCellBounds (31, 1).getCentre();
    EXPECT_LT (last.x, panel.getWidth());
    EXPECT_EQ (pixelAt (panel, last).getARGB(), 0xff252525u);
}
