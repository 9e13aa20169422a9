/*
 * Drives the Parser panel inside the editor fixture: set score text, click Convert to MIDI, and
 * read the lines it appended to the log. The tests check the panel's placement and layout, the log
 * messages for empty, failing and successful input, and that failed conversions keep the existing
 * clip and tracks. A successful one replaces the clips, adds tracks up to 16 and updates the
 * processor's saved state. Each test points the panel at its own temporary output folder.
 */
#include "EditorFixture.h"
#include "core/formats/SavedState.h"
#include "gui/panels/Parser.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
const char* const exampleScore = "tempo: 96\ntime_signature: 4/4\ntotal_bars: 2\n\n"
                                 "instrument: Cellos\ncell: 1/1\nstart_bar: 0\nend_bar: 2\nvoice: 1\n| C3 G3 |\n| - |\n"
                                 "velocity1\n| 70 |\n| - |\nexpression\n| 40 |\n| 90 |\n\n"
                                 "instrument: Flute\ncell: 1/1\nstart_bar: 1\nend_bar: 2\nvoice: 1\n| E5 |\nmodulation\n| 30 |\n";

const juce::StringArray openingLines { "=== MIDI Score Parser ===",
                                       "Paste orchestral score in the text format, then click 'Convert to MIDI'" };

// Builds count one-bar quarter-cell parts named P1, P2 and so on, each with the given row.
juce::String parts (int count, const juce::String& cells = "| C4 |")
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << "instrument: P" << (i + 1) << "\ncell: 1/4\nstart_bar: 0\nend_bar: 1\nvoice: 1\n" << cells << "\n\n";
    return text;
}

struct ParserPanel : ::testing::Test, EditorFixture
{
    // Tests may run in parallel processes: same-millisecond file names must not meet.
    void SetUp() override
    {
        // TemporaryFile only reserves a path, so the folder is created here and removed
        // recursively in TearDown.
        folder.getFile().createDirectory();
        panel().setOutputFolder (folder.getFile());
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    Parser& panel() { return ed().getParser(); }

    juce::StringArray log() { return juce::StringArray::fromLines (panel().getLogOutput().getText()); }

    /** Types text and clicks "Convert to MIDI"; returns the lines it logged. */
    juce::StringArray convert (const juce::String& text)
    {
        // Lines already in the log are removed afterwards, so only this click's lines come back.
        const auto before = log().size();
        panel().getScoreInput().setText (text, false);
        // Calls the button's handler directly, with no mouse event.
        panel().getConvertButton().onClick();
        auto lines = log();
        lines.removeRange (0, before);
        return lines;
    }

    void addExistingClip()
    {
        // One clip on track 3; the failure cases check that it is still there afterwards.
        ed().addClip (Clip { 3, 4, 2, { Note { 72, 0, 960, 90 } }, {}, {} });
    }

    juce::TemporaryFile folder;
};
} // namespace

TEST_F (ParserPanel, SitsBelowTheArrangementAndOpensWithTwoLines)
{
    const auto area = ed().getArrangementArea();
    // The panel sits 45 pixels below the arrangement area, as wide as it and 200 high.
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (area.getX(), area.getBottom() + 45, area.getWidth(), 200));
    EXPECT_TRUE (panel().isVisible());
    EXPECT_EQ (log(), openingLines);
}

TEST_F (ParserPanel, EmptyInputAndClear)
{
    // Empty input: exactly one line under the opening two.
    EXPECT_EQ (convert (""), juce::StringArray ("ERROR: No text to parse"));
    EXPECT_EQ (log().size(), 3);

    // Clear empties both boxes; the next line starts the log with no blank line.
    panel().getScoreInput().setText ("tempo: 90", false);
    panel().getClearButton().onClick();
    EXPECT_TRUE (panel().getScoreInput().isEmpty());
    EXPECT_TRUE (panel().getLogOutput().isEmpty());
    convert ("");
    EXPECT_EQ (panel().getLogOutput().getText(), "ERROR: No text to parse");
}

TEST_F (ParserPanel, FailedConversionsLeaveTheArrangementAlone)
{
    addExistingClip();

    // "*" stands for the line naming the written file, whose name varies; a blank line between
    // instrument and cell makes parsing fail.
    const std::pair<juce::String, juce::StringArray> cases[] = {
        { "   \n\t", { "Parsing score...", "ERROR: Failed to parse score. Check format." } },
        { "instrument: Horns\n\ncell: 1/8\n", { "Parsing score...", "ERROR: Failed to parse score. Check format." } },
        // A score of rests writes a file whose only track holds its name.
        { parts (1, "| _ | _ |"),
          { "Parsing score...", "Score parsed successfully:", "  Tempo: 120", "  Time Signature: ", "  Total Bars: 1",
            "  Instruments: 1", "Converting to MIDI...", "*", "Loading into VST...", "ERROR: Failed to import MIDI" } },
    };

    for (const auto& [text, expected] : cases)
    {
        auto lines = convert (text);
        // The placeholder is substituted only when the line counts match, so a count mismatch
        // still prints the real lines.
        if (lines.size() == expected.size() && expected.contains ("*"))
            lines.set (expected.indexOf ("*"), "*");
        EXPECT_EQ (lines, expected) << text;
        ASSERT_EQ (ed().getNumClips(), 1);
        EXPECT_EQ (ed().getClip (0).clip.track, 3);
        EXPECT_EQ (ed().getNumTracks(), 4);
    }
}

TEST_F (ParserPanel, ExampleScoreReplacesTheClips)
{
    addExistingClip();
    ed().openPianoRoll (&ed().getClip (0));

    const auto lines = convert (exampleScore);

    ASSERT_EQ (lines.size(), 13) << lines.joinIntoString ("\n");
    EXPECT_EQ (juce::StringArray (lines.begin(), 7),
               juce::StringArray ({ "Parsing score...", "Score parsed successfully:", "  Tempo: 96", "  Time Signature: 4/4",
                                    "  Total Bars: 2", "  Instruments: 2", "Converting to MIDI..." }));
    EXPECT_TRUE (lines[7].startsWith ("MIDI file created: parsed_score_"));
    EXPECT_TRUE (lines[7].fromFirstOccurrenceOf ("parsed_score_", false, false).upToLastOccurrenceOf (".mid", false, false).containsOnly ("0123456789"));
    EXPECT_TRUE (lines[7].endsWith (".mid"));
    // CC11=194 is the one-bar glide from 40 to 90: 193 ramp points after the single first point.
    EXPECT_EQ (juce::StringArray (lines.begin() + 8, 5),
               juce::StringArray ({ "Loading into VST...", "Creating clips from loaded data:",
                                    "  Clip: track=1, start=0, length=8, notes=2, CC1=0, CC11=194",
                                    "  Clip: track=2, start=0, length=4, notes=1, CC1=1, CC11=0",
                                    "SUCCESS: Score loaded into VST (2 clips, 3 tracks)" }));

    // The cellos' C3+G3 is held through both bars at velocity 70, their
    // expression glides from 40 to 90; the flute starts its clip at 0.
    ASSERT_EQ (ed().getNumClips(), 2);
    EXPECT_EQ (ed().getPianoRoll(), nullptr);
    EXPECT_EQ (ed().getSelectedClip(), nullptr);
    EXPECT_EQ (ed().getNumTracks(), 4);

    const auto& cellos = ed().getClip (0).clip;
    EXPECT_EQ (cellos.track, 1);
    EXPECT_EQ (cellos.lengthQ, 8);
    // C3 and G3 are 48 and 55, held by "-" for two 4/4 bars, 7680 ticks, at the row's velocity 70.
    EXPECT_EQ (cellos.notes, (std::vector<Note> { { 48, 0, 7680, 70 }, { 55, 0, 7680, 70 } }));
    ASSERT_EQ (cellos.cc11Points.size(), 194u);
    EXPECT_EQ (cellos.cc11Points.front(), (ControllerPoint { 0, 40 }));
    // Index 100 is ramp step 99 because the first two points repeat tick 0: 99 * 20 = 1980, and 40
    // + 50 * 99 / 192 truncates to 65.
    EXPECT_EQ (cellos.cc11Points[100], (ControllerPoint { 1980, 65 }));
    EXPECT_EQ (cellos.cc11Points.back(), (ControllerPoint { 3840, 90 }));

    const auto& flute = ed().getClip (1).clip;
    EXPECT_EQ (flute.track, 2);
    EXPECT_EQ (flute.lengthQ, 4);
    // The flute starts at bar 1, yet its note sits at tick 0, so note times are relative to the
    // clip start; lengthQ 4 is one 4/4 bar in quarters.
    EXPECT_EQ (flute.notes, (std::vector<Note> { { 76, 0, 3840, 100 } }));
    EXPECT_EQ (flute.cc1Points, (std::vector<ControllerPoint> { { 0, 30 } }));

    // The state in the processor already holds the new clips.
    const auto saved = SavedState::read (*processor->getStateXml());
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->clips, ed().getClipValues());

    // The score text stays and the log keeps growing.
    EXPECT_EQ (panel().getScoreInput().getText(), exampleScore);
    EXPECT_EQ (log().size(), 2 + 13);
}

TEST_F (ParserPanel, TracksAreAddedUpToSixteen)
{
    struct Case
    {
        int parts;
        const char* success;
        int tracks;
    };

    // With 20 parts the message still counts 21 tracks while the editor stops at 16.
    const Case cases[] = { { 5, "SUCCESS: Score loaded into VST (5 clips, 6 tracks)", 6 },
                           { 20, "SUCCESS: Score loaded into VST (20 clips, 21 tracks)", 16 } };

    for (const auto& c : cases)
    {
        const auto lines = convert (parts (c.parts));
        EXPECT_EQ (lines[lines.size() - 1], c.success);
        EXPECT_EQ (ed().getNumTracks(), c.tracks);
        ASSERT_EQ (ed().getNumClips(), c.parts);
        // A clip's track number follows its part number even past the last existing track.
        EXPECT_EQ (ed().getClip (c.parts - 1).clip.track, c.parts); // kept past the last track
    }
}

TEST_F (ParserPanel, Layout)
{
    Parser panel (nullptr);
    panel.setSize (600, 200);
    // At 600 by 200 the buttons sit at the top right in a 31-pixel row, the input below them and
    // the log filling the rest.
    EXPECT_EQ (panel.getClearButton().getBounds(), juce::Rectangle<int> (497, 7, 96, 31));
    EXPECT_EQ (panel.getConvertButton().getBounds(), juce::Rectangle<int> (347, 7, 146, 31));
    EXPECT_EQ (panel.getScoreInput().getBounds(), juce::Rectangle<int> (5, 45, 590, 90));
    EXPECT_EQ (panel.getLogOutput().getBounds(), juce::Rectangle<int> (5, 140, 590, 55));

    panel.setSize (100, 200);
    EXPECT_EQ (panel.getClearButton().getWidth(), 86);
    // At 100 wide the Clear button keeps its width minus margins and Convert shrinks to nothing.
    EXPECT_EQ (panel.getConvertButton().getWidth(), 0);

    panel.setSize (8, 8);
    EXPECT_TRUE (panel.getLogOutput().getBounds().isEmpty());
}

TEST_F (ParserPanel, WithoutAnEditorItConvertsAndStops)
{
    // A panel with no editor still parses and writes the file, then stops after "Loading into
    // VST...".
    Parser panel (nullptr);
    panel.setOutputFolder (folder.getFile());
    panel.getScoreInput().setText (parts (1), false);
    panel.convertScore();
    const auto lines = juce::StringArray::fromLines (panel.getLogOutput().getText());
    EXPECT_EQ (lines[lines.size() - 1], "Loading into VST...");
    EXPECT_EQ (panel.getLastFile().getParentDirectory(), folder.getFile());
    EXPECT_TRUE (panel.getLastFile().existsAsFile());
}
