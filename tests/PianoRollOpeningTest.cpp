/*
 * Tests how a freshly opened piano roll places its rows, how wheel notches scroll and zoom, and
 * that note names read back. Opened builds a one-clip ScoreComponent with a PianoRollComponent on
 * it at a given size. Its helpers read the roll's view mapping and send it synthesised wheel
 * events.
 */
#include "core/music/NoteNames.h"
#include "core/score/ScoreParser.h"
#include "gui/editor/ScoreComponent.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

#include <random>

using namespace morvane;

namespace
{
struct Opened
{
    explicit Opened (std::vector<Note> notes, int w = 1100, int h = 600)
        : clip (Clip{ 1, 0, 8, std::move (notes), {}, {} }), roll (&clip)
    {
        roll.setSize (w, h);
    }

    const PianoRollView& view() { return roll.getView(); }
    float rowCentre (int pitch) { return view().rowTop (pitch) + view().keyHeight() / 2; }
    // True only when the pitch's whole row lies inside the note area.
    bool rowShown (int pitch)
    {
        const auto& a = view().noteArea;
        return view().rowTop (pitch) >= (float) a.getY() && view().rowTop (pitch) + view().keyHeight() <= (float) a.getBottom();
    }

    // Calls mouseWheelMove directly with a one-click event at p, which defaults to 500, 200.
    void wheel (float deltaY, juce::ModifierKeys mods = {}, juce::Point<int> p = { 500, 200 })
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e{ juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll, now, p.toFloat(), now, 1, false };
        juce::MouseWheelDetails d{};
        d.deltaY = deltaY;
        roll.mouseWheelMove (e, d);
    }

    ScoreComponent clip;
    PianoRollComponent roll;
};

// The wheel delta of one notch. The tests below expect one such notch to scroll three rows.
constexpr float notch = 50.0f / 256.0f;
} // namespace

// With no notes the view centres middle C. Notes from 72 to 84 centre 78, their midpoint, within
// one row. Near the top the scroll clamps at 0 and row 108 stays fully shown.
TEST (PianoRollOpening, CentresOnTheNotesOrOnMiddleC)
{
    {
        Opened empty ({});
        EXPECT_NEAR (empty.rowCentre (60), (float) empty.view().noteArea.getCentreY(), empty.view().keyHeight());
    }
    {
        Opened high ({ { 72, 0, 480, 100 }, { 79, 480, 480, 100 }, { 84, 960, 480, 100 } });
        EXPECT_NEAR (high.rowCentre (78), (float) high.view().noteArea.getCentreY(), high.view().keyHeight());
    }
    {
        // Near the top: the view stops at the top row and still shows them all.
        Opened top ({ { 108, 0, 480, 100 }, { 100, 0, 480, 100 } });
        EXPECT_FLOAT_EQ (top.view().scrollY, 0.0f);
        EXPECT_TRUE (top.rowShown (108));
    }
}

TEST (PianoRollOpening, EveryNoteOfANarrowRangeIsInViewAtEverySize)
{
    // A fixed seed, so a failing run repeats and the message can name it.
    const auto seed = 20261214u;
    std::mt19937 rng (seed);

    for (int run = 0; run < 300; ++run)
    {
        const int w = std::uniform_int_distribution<int> (800, 2000) (rng);
        const int h = std::uniform_int_distribution<int> (400, 1200) (rng);
        const auto low = std::uniform_int_distribution<int> (21, 108) (rng);
        const auto span = std::uniform_int_distribution<int> (0, 10) (rng);
        // Caps the upper note at 108, the top row.
        const auto high = juce::jmin (108, low + span);
        Opened o ({ { low, 0, 240, 90 }, { high, 240, 240, 90 } }, w, h);

        // Rows that fit into the area all show.
        if ((float) (high - low + 2) * o.view().keyHeight() <= (float) o.view().noteArea.getHeight())
        {
            ASSERT_TRUE (o.rowShown (low)) << "seed " << seed << " run " << run << " " << w << "x" << h << " " << low << "-" << high;
            ASSERT_TRUE (o.rowShown (high)) << "seed " << seed << " run " << run;
        }
    }
}

TEST (PianoRollOpening, AWheelNotchMovesThreeRows)
{
    Opened o ({});
    const auto start = o.view().scrollY;
    o.wheel (-notch);
    // At the default row height of 12 px, one notch down adds 36 to scrollY. Two notches up then
    // go 36 above the start.
    EXPECT_FLOAT_EQ (o.view().scrollY, start + 3 * 12.0f);
    o.wheel (notch * 2);
    EXPECT_FLOAT_EQ (o.view().scrollY, start - 3 * 12.0f);

    // Middle C to the top of the keyboard takes a handful of notches, not dozens.
    int notches = 0;
    // The loop is capped at 100 notches so that a scroll that never reaches 0 fails instead of
    // hanging.
    while (o.view().scrollY > 0.0f && notches < 100)
        o.wheel (notch), ++notches;
    EXPECT_LE (notches, 16);
}

TEST (PianoRollOpening, CtrlWheelZoomsAroundThePointer)
{
    Opened o ({});
    for (int x : { 100, 500, 900 })
    {
        const auto tick = o.view().xToTick ((float) x);
        o.wheel (notch, juce::ModifierKeys::ctrlModifier, { x, 200 });
        // Zooming keeps the tick under the pointer. The tolerance of 121 allows for xToTick
        // cutting to steps of 120 ticks.
        EXPECT_NEAR (o.view().xToTick ((float) x), tick, 120 + 1) << x;
    }
}

// Names use middle C as C4. Every name from 0 to 127 must parse back to its note in the score
// format and match the keyboard label.
TEST (NoteNames, MiddleCIsC4Everywhere)
{
    EXPECT_EQ (NoteNames::name (60), "C4");
    EXPECT_EQ (NoteNames::name (61), "C#4");
    EXPECT_EQ (NoteNames::name (59), "B3");
    EXPECT_EQ (NoteNames::name (21), "A0");
    EXPECT_EQ (NoteNames::name (0), "C-1");
    EXPECT_EQ (NoteNames::name (127), "G9");

    // Every name reads back as the same note in the score format.
    for (int n = 0; n < 128; ++n)
    {
        EXPECT_EQ (ScoreParser::noteNameToMidi (NoteNames::name (n)), n) << NoteNames::name (n);
        EXPECT_EQ (PianoRollComponent::keyLabel (n), NoteNames::name (n));
    }
}
