/*
 * Tests that copy, place, paste, duplicate and nudge of clip groups keep every clip inside the
 * arrangement and apart from the others, and that each resulting edit is one undo step with a
 * readable name. Fixed case tables trace exact placements and refusals. Command tests compare the
 * document's full text before, after, on undo and on redo. Randomized tests run seeded edit
 * sequences and random pastes, and print the seed on failure so the same run can be repeated.
 */
#include "core/document/ClipClipboard.h"
#include "core/document/DocumentState.h"
#include "core/model/Arrangement.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
// A clip with no notes and no CC points; the remaining fields keep their defaults.
Clip clipAt (int track, int startQ, int lengthQ) { return { track, startQ, lengthQ, {}, {}, {} }; }

// Comparing the serialized text compares the whole document at once, so any field an edit, undo or
// redo gets wrong shows up as a difference.
juce::String textOf (const Document& d) { return DocumentState::toText (d); }

/** The document's bytes with the session settings (which undo keeps as
    they are) taken from reference. */
juce::String contentText (Document d, const Document& reference)
{
    // Undo leaves loop and tempo as they are, and randomEdit changes tempo without a step, so
    // these are copied from reference before comparing content.
    d.loopEnabled = reference.loopEnabled;
    d.loopStartQ = reference.loopStartQ;
    d.loopEndQ = reference.loopEndQ;
    d.tempoBpm = reference.tempoBpm;
    return textOf (d);
}

// True when every clip starts at or after 0, ends by arrangementQuarters and meets no other clip
// on its track; c is passed so a clip is not counted against itself.
bool noOverlapInside (const Document& d)
{
    const auto all = d.clipPointers();

    for (const auto* c : all)
        if (c->startQ < 0 || c->endQ() > arrangementQuarters
            || Arrangement::clipOverlaps (all, c->track, c->startQ, c->lengthQ, c))
            return false;

    return true;
}
} // namespace

TEST (ClipClipboard, PastePlacesTheGroupOrSaysWhyNot)
{
    // Clips on tracks 1 and 2 (the track 3 of none), copied and pasted with
    // the group's top track at the given track.
    struct Case
    {
        const char* what;
        int track, startQ;
        std::vector<Clip> expected; // empty: refused
        const char* errorPart;
    };

    // The group spans quarters 0..6 on two tracks. At track 1, quarter 6, its first clip would be
    // (1,8,4), which meets (1,0,10); quarter 7 fails the same way, and quarter 8 gives (1,10,4)
    // and (2,8,2). At 126 the group ends exactly at 132; at 127 and every later quarter it would
    // run past the end.
    const std::vector<Case> cases = {
        { "a free place keeps the relative places", 2, 20, { clipAt (2, 22, 4), clipAt (3, 20, 2) }, "" },
        { "an overlap goes to the next free place", 1, 6, { clipAt (1, 10, 4), clipAt (2, 8, 2) }, "" },
        { "the group ends with the arrangement", 1, 126, { clipAt (1, 128, 4), clipAt (2, 126, 2) }, "" },
        { "no place before the end", 1, 127, {}, "no free place" },
        { "too few tracks", 4, 0, {}, "tracks" },
    };

    Document d;
    d.clips = { clipAt (2, 2, 4), clipAt (3, 0, 2), clipAt (1, 0, 10) };
    // Copies (2,2,4) and (3,0,2); the group's tracks count from 1 and its length runs from the
    // earliest start to the latest end.
    const auto group = ClipClipboard::copy (d, { 0, 1 });
    ASSERT_EQ (group.clips.size(), 2u);
    EXPECT_EQ (group.lengthQ(), 6);
    EXPECT_EQ (group.numTracks(), 2);

    for (const auto& c : cases)
    {
        // place only computes the result; d is unchanged, so every case starts from the same
        // clips.
        const auto p = ClipClipboard::place (d, group, c.track, c.startQ);
        EXPECT_EQ (p.ok(), ! c.expected.empty()) << c.what;
        EXPECT_EQ (p.clips, c.expected) << c.what;
        EXPECT_TRUE (p.error.containsIgnoreCase (c.errorPart)) << c.what << ": " << p.error;
    }
}

TEST (ClipClipboard, NudgeMovesAllOrNothing)
{
    Document d;
    // (2,124,4) touches (2,128,4), which already ends at quarter 132, and (4,10,2) sits on the
    // last track.
    d.clips = { clipAt (1, 0, 4), clipAt (2, 124, 4), clipAt (2, 128, 4), clipAt (4, 10, 2) };

    struct Case
    {
        const char* what;
        std::vector<int> indices;
        int quarters, tracks;
        bool ok;
    };

    // Clip 1 alone moved right would cover 125..129 and meet clip 2 at 128; moved together one
    // quarter left they become 123..127 and 127..131, which only touch.
    const std::vector<Case> cases = {
        { "right by one", { 0, 3 }, 1, 0, true },
        { "past the arrangement end", { 2 }, 1, 0, false },
        { "before the start", { 0, 1 }, -1, 0, false },
        { "onto a clip that does not move", { 1 }, 1, 0, false },
        { "two touching clips together", { 1, 2 }, -1, 0, true },
        { "above the first track", { 0 }, 0, -1, false },
        { "below the last track", { 3 }, 0, 1, false },
        { "down a track", { 0 }, 0, 1, true },
    };

    for (const auto& c : cases)
    {
        // A fresh model per case, so one case's nudge never shifts the next case's starting clips.
        DocumentModel m;
        m.load (d);
        EXPECT_EQ (ClipClipboard::nudgeClips (m, c.indices, c.quarters, c.tracks), c.ok) << c.what;

        for (size_t i = 0; i < d.clips.size(); ++i)
        {
            // A refused nudge must leave every clip where it was, including the ones it was asked
            // to move.
            const bool moved = c.ok && std::find (c.indices.begin(), c.indices.end(), (int) i) != c.indices.end();
            auto expected = d.clips[i];
            if (moved)
                expected.startQ += c.quarters, expected.track += c.tracks;
            EXPECT_EQ (m.get().clips[i], expected) << c.what << " clip " << i;
        }
    }
}

TEST (ClipClipboard, CommandsUndoAndRedoExactlyWithReadableNames)
{
    Document start;
    start.clips = { clipAt (1, 0, 4), clipAt (2, 4, 4), clipAt (3, 40, 8) };
    start.clips[0].notes = { { 60, 0, 480, 90 } };

    struct Command
    {
        const char* name;
        std::function<bool (DocumentModel&)> run;
    };

    // The group is copied once from start, so the paste command pastes the same clips whichever
    // model it runs on.
    const auto group = ClipClipboard::copy (start, { 0, 1 });
    juce::String error;
    const std::vector<Command> commands = {
        { "Paste 2 clips", [&] (DocumentModel& m)
          { return ! ClipClipboard::paste (m, group, 1, 2, error).empty(); } },
        { "Duplicate clip", [&] (DocumentModel& m)
          { return ! ClipClipboard::duplicate (m, { 2 }, error).empty(); } },
        { "Move 2 clips", [&] (DocumentModel& m)
          { return ClipClipboard::nudgeClips (m, { 0, 1 }, 3, 0); } },
        { "Cut 2 clips", [&] (DocumentModel& m)
          { return m.removeClips ({ 0, 2 }, ClipClipboard::stepName ("Cut", 2)); } },
    };

    for (const auto& c : commands)
    {
        DocumentModel m;
        m.load (start);
        const auto before = textOf (m.get());
        ASSERT_TRUE (c.run (m)) << c.name;
        EXPECT_TRUE (noOverlapInside (m.get())) << c.name;
        EXPECT_EQ (m.getUndoManager().getUndoDescription(), c.name);
        const auto after = textOf (m.get());
        ASSERT_TRUE (m.getUndoManager().undo());
        EXPECT_EQ (textOf (m.get()), before) << c.name;
        ASSERT_TRUE (m.getUndoManager().redo());
        EXPECT_EQ (textOf (m.get()), after) << c.name;
    }
}

namespace
{
/** One random edit of any kind through the document's commands, as the
    editor, the panels and the piano roll make them. */
void randomEdit (DocumentModel& m, juce::Random& r)
{
    // d refers to the model's current document and is read before the edit is made.
    const auto& d = m.get();
    const auto numClips = (int) d.clips.size();
    // jmax keeps the bound of nextInt at least 1 when there are no clips; the cases that index
    // clips still return early when numClips is 0.
    const auto anyClip = [&]
    { return r.nextInt (juce::jmax (1, numClips)); };
    const auto someClips = [&]
    {
        std::vector<int> out;
        for (int i = 0; i < numClips; ++i)
            if (r.nextInt (3) == 0)
                out.push_back (i);
        return out;
    };
    juce::String error;

    // Cases 0 to 18 are edits; 19 and 20 fall to the default tempo change.
    switch (r.nextInt (21))
    {
        case 0:
            // Track, start and length are random and may collide with existing clips; the caller
            // then asserts that the rules still hold.
            m.addClip (clipAt (1 + r.nextInt (d.numTracks()), r.nextInt (132), 1 + r.nextInt (12)));
            break;
        case 1:
        {
            if (numClips == 0)
                break;
            const auto i = anyClip();
            auto c = d.clips[(size_t) i];
            c.startQ = r.nextInt (132);
            c.track = 1 + r.nextInt (d.numTracks());
            m.setClip (i, c, "Move clip");
            break;
        }
        case 2:
        {
            if (numClips == 0)
                break;
            const auto i = anyClip();
            // A resize drag: one step however many moves.
            m.beginGesture ("Resize clip");
            for (int k = r.nextInt (5); k >= 0; --k)
            {
                auto c = m.get().clips[(size_t) i];
                c.lengthQ = 1 + r.nextInt (16);
                m.setClip (i, c, "Resize clip");
            }
            m.endGesture();
            break;
        }
        case 3:
            m.removeClips (someClips());
            break;
        case 4:
            // The group is copied from d before paste changes the document.
            ClipClipboard::paste (m, ClipClipboard::copy (d, someClips()), 1 + r.nextInt (d.numTracks()), r.nextInt (132), error);
            break;
        case 5:
            ClipClipboard::duplicate (m, someClips(), error);
            break;
        case 6:
            ClipClipboard::nudgeClips (m, someClips(), r.nextInt (3) - 1, r.nextInt (3) - 1);
            break;
        case 7:
            m.addTrack();
            break;
        case 8:
            m.removeLastTrack();
            break;
        case 9:
            m.setTrackRegister (r.nextInt (d.numTracks()), r.nextInt (4));
            break;
        case 10:
            m.setTrackOctave (r.nextInt (d.numTracks()), r.nextInt (9) - 4);
            break;
        case 11:
            m.setTrackInstrument (r.nextInt (d.numTracks()), r.nextInt (33));
            break;
        case 12:
        {
            // The settings are taken from track 0 and then applied to a random track, so they may
            // also change a track's arpeggiator to another track's values.
            auto a = d.tracks[0].arpeggiator;
            a.mode = r.nextInt (7);
            a.patternLength = 1 + r.nextInt (32);
            a.fixedVoice = 1 + r.nextInt (6);
            a.steps[(size_t) r.nextInt (32)] = { 1 + r.nextInt (8), r.nextInt (5) - 2 };
            m.setArpeggiator (r.nextInt (d.numTracks()), a);
            break;
        }
        case 13:
            m.setMode (r.nextInt (2));
            break;
        case 14:
            m.setScale (r.nextInt (12), r.nextInt (10));
            break;
        case 15:
        case 16:
        case 17:
        {
            // Piano-roll edits: notes, velocities, CC points, curve mode.
            if (numClips == 0)
                break;
            const auto i = anyClip();
            auto c = d.clips[(size_t) i];
            // The clip's length in ticks, the bound for random note and CC positions.
            const auto ticks = c.lengthQ * ticksPerQuarter;
            if (r.nextBool() || c.notes.empty())
                c.notes.push_back ({ 21 + r.nextInt (88), r.nextInt (ticks), 1 + r.nextInt (960), 1 + r.nextInt (127) });
            else
                c.notes[(size_t) r.nextInt ((int) c.notes.size())].velocity = 1 + r.nextInt (127);
            (r.nextBool() ? c.cc1Points : c.cc11Points).push_back ({ r.nextInt (ticks), r.nextInt (128) });
            if (r.nextInt (4) == 0)
                c.curveMode = c.curveMode == CurveMode::linear ? CurveMode::steps : CurveMode::linear;
            m.setClip (i, c, "Edit notes");
            break;
        }
        case 18:
        {
            // Convert to MIDI and Load MIDI replace every clip.
            std::vector<Clip> clips;
            const auto tracks = 1 + r.nextInt (16);
            for (int t = 1; t <= tracks; ++t)
                if (r.nextBool())
                    clips.push_back ({ t, 0, 1 + r.nextInt (32), { { 60 + t, 0, 960, 100 } }, {}, {}, CurveMode::steps });
            m.replaceClips (clips, tracks, r.nextBool() ? "Convert to MIDI" : "Load MIDI");
            break;
        }
        default:
            // Session settings change between edits without a step.
            m.setTempo (40.0 + r.nextInt (200));
            break;
    }
}
} // namespace

TEST (ClipClipboard, RandomEditSequencesUndoToTheStartAndRedoToTheEnd)
{
    // The seed comes from the system generator and appears in every failure message, so the
    // failing run can be replayed with juce::Random (seed).
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random r (seed);

    for (int sequence = 0; sequence < 2500; ++sequence)
    {
        DocumentModel m;
        const auto initial = m.get();
        const auto initialText = textOf (initial);
        const auto steps = 1 + r.nextInt (30);

        for (int k = 0; k < steps; ++k)
            randomEdit (m, r);

        // The rules hold after every kind of edit (restored states aside).
        ASSERT_TRUE (noOverlapInside (m.get())) << "seed " << seed << " sequence " << sequence;

        const auto finalText = textOf (m.get());
        int undone = 0;

        // Undo until nothing is left, counting the steps so the same number can be redone.
        while (m.getUndoManager().undo())
            ++undone;

        ASSERT_EQ (contentText (m.get(), initial), initialText) << "seed " << seed << " sequence " << sequence;

        for (int k = 0; k < undone; ++k)
            ASSERT_TRUE (m.getUndoManager().redo()) << "seed " << seed << " sequence " << sequence;

        // Redoing exactly the undone steps must leave nothing further to redo.
        ASSERT_FALSE (m.getUndoManager().canRedo());
        ASSERT_EQ (textOf (m.get()), finalText) << "seed " << seed << " sequence " << sequence;
    }
}

TEST (ClipClipboard, RandomPastesKeepTheRulesAndTakeTheFirstFreePlace)
{
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random r (seed);

    for (int i = 0; i < 3000; ++i)
    {
        Document d;
        // A random track count from 1 to 16, so pastes at lower tracks can run out of tracks.
        d.growTracks (1 + r.nextInt (16));
        DocumentModel m;
        m.load (d);

        // Between 0 and 24 random clips.
        for (int k = r.nextInt (25); --k >= 0;)
            m.addClip (clipAt (1 + r.nextInt (d.numTracks()), r.nextInt (132), 1 + r.nextInt (16)));

        std::vector<int> chosen;
        for (int k = 0; k < (int) m.get().clips.size(); ++k)
            if (r.nextInt (3) == 0)
                chosen.push_back (k);

        const auto group = ClipClipboard::copy (m.get(), chosen);
        const auto track = 1 + r.nextInt (d.numTracks());
        const auto startQ = r.nextInt (132);
        const auto p = ClipClipboard::place (m.get(), group, track, startQ);
        const auto where = "seed " + juce::String (seed) + " case " + juce::String (i);

        if (! p.ok())
        {
            // Refused only with a reason.
            ASSERT_TRUE (p.error.isNotEmpty()) << where;
            continue;
        }

        ASSERT_EQ (p.clips.size(), group.clips.size()) << where;
        // The shift is measured on the first clip; every other clip must move by the same amount.
        const auto shift = p.clips[0].startQ - group.clips[0].startQ;
        // The search for a free place only moves later, never earlier than the asked quarter.
        ASSERT_GE (shift, startQ) << where;

        for (size_t k = 0; k < p.clips.size(); ++k)
        {
            ASSERT_EQ (p.clips[k].startQ - group.clips[k].startQ, shift) << where;
            // Group tracks count from 1, so placing at track moves every clip down by track - 1.
            ASSERT_EQ (p.clips[k].track - group.clips[k].track, track - 1) << where;
        }

        // The first free place: a search from one quarter earlier finds the same.
        if (shift > startQ)
            ASSERT_EQ (ClipClipboard::place (m.get(), group, track, shift - 1).clips, p.clips) << where;

        juce::String error;
        // A paste must succeed wherever place did and keep the rules in the model.
        ASSERT_FALSE (ClipClipboard::paste (m, group, track, startQ, error).empty()) << where;
        ASSERT_TRUE (noOverlapInside (m.get())) << where;
    }
}
