/*
 * Tests how controller lanes become events and how notes are edited. Lanes::controllerEvents sends
 * the points sorted in steps mode and adds the drawn line in linear mode; random curves check it
 * against Lanes::curveValueAt. Arrangement::buildSnapshot must send the same controllers that
 * placeControllers writes to files, clampNoteStart keeps notes inside their clip, and the velocity
 * lane reaches every note sounding at a tick. SafeFile::replaceWithText must replace a file whole
 * or fail.
 */
#include "MidiFileHelpers.h"
#include "core/base/SafeFile.h"
#include "core/model/Arrangement.h"
#include "core/model/ControllerLane.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

TEST (CurveEvents, StepsSendThePointsLinearSendsTheLine)
{
    // The points are out of order and two share tick 960, so both sorting and the order of equal
    // ticks are checked.
    const std::vector<ControllerPoint> points { { 960, 127 }, { 0, 0 }, { 960, 100 } };

    // Steps: the points in tick order, equal ticks in list order.
    EXPECT_EQ (Lanes::controllerEvents (points, CurveMode::steps),
               (std::vector<ControllerPoint> { { 0, 0 }, { 960, 127 }, { 960, 100 } }));

    // Linear: also the line every 60 ticks, each value once.
    const auto line = Lanes::controllerEvents (points, CurveMode::linear);
    EXPECT_EQ (line.front(), (ControllerPoint { 0, 0 }));
    // The step after tick 0 is at 60: 127 × 60 / 960 ≈ 7.94, expected as 7.
    EXPECT_EQ (line[1], (ControllerPoint { 60, 7 }));
    EXPECT_EQ (line[line.size() - 2], (ControllerPoint { 960, 127 }));
    EXPECT_EQ (line.back(), (ControllerPoint { 960, 100 }));
    // The 60-tick steps at 60, 120, … 900 give 15 values between the points, plus the three points
    // themselves.
    EXPECT_EQ (line.size(), 15u + 3u);

    // A flat segment sends nothing between its points; one point is itself.
    EXPECT_EQ (Lanes::controllerEvents ({ { 0, 50 }, { 3840, 50 } }, CurveMode::linear),
               (std::vector<ControllerPoint> { { 0, 50 }, { 3840, 50 } }));
    EXPECT_EQ (Lanes::controllerEvents ({ { 100, 5 } }, CurveMode::linear), (std::vector<ControllerPoint> { { 100, 5 } }));

    // A far-apart pair spreads a bounded number of steps.
    const auto far = Lanes::controllerEvents ({ { 0, 0 }, { std::numeric_limits<int>::max(), 127 } }, CurveMode::linear);
    EXPECT_LE (far.size(), 130u);
    EXPECT_EQ (far.back().value, 127);
}

// Over random curves: every point is sent with its value, times never go
// back, and every value between two points is the value the lane draws there.
TEST (CurveEvents, RandomCurvesSendWhatTheLaneShows)
{
    const auto seed = juce::Random::getSystemRandom().nextInt (1000000);
    juce::Random r (seed);

    for (int round = 0; round < 2000; ++round)
    {
        std::vector<ControllerPoint> points;
        // Zero to five points on a 120-tick grid up to 4680, half of them moved inside their cell,
        // so equal ticks and unsorted lists both occur.
        const auto n = r.nextInt (6);
        for (int i = 0; i < n; ++i)
            points.push_back ({ r.nextInt (40) * 120 + (r.nextBool() ? r.nextInt (120) : 0), r.nextInt (128) });

        auto sorted = points;
        // stable_sort keeps list order for equal ticks, the order steps mode must produce.
        std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });

        for (const auto mode : { CurveMode::linear, CurveMode::steps })
        {
            const auto sent = Lanes::controllerEvents (points, mode);
            ASSERT_TRUE (std::is_sorted (sent.begin(), sent.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; }))
                << "seed " << seed;

            for (const auto& p : points)
                ASSERT_NE (std::find (sent.begin(), sent.end(), p), sent.end()) << "seed " << seed;

            if (mode == CurveMode::steps)
                ASSERT_EQ (sent, sorted) << "seed " << seed;
            else
                for (const auto& s : sent)
                    if (std::find (points.begin(), points.end(), s) == points.end())
                        ASSERT_EQ (s.value, Lanes::curveValueAt (sorted, s.tick, CurveMode::linear)) << "seed " << seed;
        }
    }
}

TEST (CurveEvents, PlaybackSendsWhatTheFilesHold)
{
    Clip clip { 2, 4, 4, {}, { { 0, 0 }, { 480, 16 } }, { { 240, 90 } } };
    const auto snapshot = Arrangement::buildSnapshot ({ &clip });
    const auto placed = Arrangement::placeControllers ({ &clip }, Arrangement::TimeOrigin::arrangementStart);

    ASSERT_EQ (snapshot.controllers.size(), placed.size());
    // The two-point lane gives its points plus 7 steps at 60 to 420 ticks (480 / 60 − 1); the
    // one-point lane gives 1.
    ASSERT_EQ (placed.size(), 2u + 7u + 1u);
    for (const auto& c : snapshot.controllers)
    {
        const auto match = std::find_if (placed.begin(), placed.end(), [&] (const auto& p)
                                         { return p.controller == c.controller && p.value == c.value && (double) p.tick / 960.0 == c.timeQ; });
        EXPECT_NE (match, placed.end());
        EXPECT_EQ (c.trackNumber, 2);
        EXPECT_EQ (c.trackIndex, 1);
    }

    // Steps mode drops the 7 line values, leaving only the 3 points.
    clip.curveMode = CurveMode::steps;
    EXPECT_EQ (Arrangement::buildSnapshot ({ &clip }).controllers.size(), 3u);
}

TEST (NoteEditing, ANoteNeverStartsAtOrAfterItsClipsEnd)
{
    struct Case
    {
        int tick, clipTicks, grid, expected;
    };
    // 3840 in a 3840-tick clip falls back to the last grid line before the end, 2880; 3900 on a
    // 640 grid gives 3840 − 640 = 3200; 3839 is inside and stays; with no grid line inside a
    // 960-tick clip, a negative tick, or an empty clip, the start is 0.
    for (const auto& c : { Case { 3840, 3840, 960, 2880 }, Case { 3900, 3840, 640, 3200 }, Case { 3839, 3840, 960, 3839 },
                           Case { 1000, 960, 3840, 0 }, Case { -5, 960, 240, 0 }, Case { 480, 960, 240, 480 }, Case { 960, 0, 240, 0 } })
        EXPECT_EQ (Arrangement::clampNoteStart (c.tick, c.clipTicks, c.grid), c.expected) << c.tick << " in " << c.clipTicks;
}

TEST (NoteEditing, TheVelocityLaneReachesEveryNoteOfAChord)
{
    NoteList notes;
    for (const auto& n : { Note { 60, 960, 480, 10 }, Note { 64, 960, 480, 20 }, Note { 67, 1920, 480, 30 }, Note { 72, 960, 240, 40 } })
        notes.push_back (std::make_unique<Note> (n));

    // Notes starting at 960 and lasting 480 or 240 ticks sound at tick 1000; the note at 1920 does
    // not.
    EXPECT_EQ (Lanes::notesForVelocity (notes, 1000), (std::vector<Note*> { notes[0].get(), notes[1].get(), notes[3].get() }));
    EXPECT_EQ (Lanes::setVelocities (notes, 1000, 0), 3);
    EXPECT_EQ (notes[0]->velocity, 1); // the lane's lowest velocity
    EXPECT_EQ (notes[1]->velocity, 1);
    EXPECT_EQ (notes[2]->velocity, 30);
    // A tick just before the note at 1920 reaches that note alone; 5000, past every note, reaches
    // none.
    EXPECT_EQ (Lanes::setVelocities (notes, 1900, 127), 1);
    EXPECT_EQ (notes[2]->velocity, 127);
    EXPECT_EQ (Lanes::setVelocities (notes, 5000, 50), 0);
}

TEST (SafeFileWrite, ReplacesWholeOrNotAtAll)
{
    ScratchFolder folder;
    const auto target = folder.file ("project.morvane");

    // Text with a UTF-8 é must read back unchanged.
    EXPECT_TRUE (SafeFile::replaceWithText (target, juce::String::fromUTF8 ("<MorvaneVSTState name=\"Caf\xc3\xa9\"/>")));
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("<MorvaneVSTState name=\"Caf\xc3\xa9\"/>"));
    EXPECT_TRUE (SafeFile::replaceWithText (target, "short"));
    EXPECT_EQ (target.loadFileAsString(), "short"); // replaced, not appended
    // Only the target is left in the folder: no second file beside it.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);

    // A folder in the way, or a missing parent folder: nothing written.
    folder.file ("dir").createDirectory();
    EXPECT_FALSE (SafeFile::replaceWithText (folder.file ("dir"), "x"));
    EXPECT_FALSE (SafeFile::replaceWithText (folder.file ("missing/x.morvane"), "x"));
    // A file with no path also fails.
    EXPECT_FALSE (SafeFile::replaceWithText (juce::File(), "x"));
}
