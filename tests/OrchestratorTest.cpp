/*
 * Tests the Orchestrator, which deals held MIDI notes out to tracks by voice register, moves each
 * note by octaves into its instrument's range and octave offset, and then snaps it to the scale.
 * It also tests the track layouts, the held-note list, the change callback and the XML state. Each
 * test builds a fresh Orchestrator and configures the scale and tracks through setters. It then
 * holds notes with noteOn and reads noteForTrack, which is expected to reflect every earlier call
 * at once.
 */
#include "core/music/OrchestraInstruments.h"
#include "core/music/Orchestrator.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace
{
// Short names for the four VoiceRegister values, so that a Track list such as { S }, { B } stays
// on one line.
enum
{
    S = VoiceRegister::soprano,
    A = VoiceRegister::alto,
    T = VoiceRegister::tenore,
    B = VoiceRegister::basso
};

// One track's settings. The defaults make { S } a first-violin soprano with no octave offset.
struct Track
{
    int voiceRegister;
    int instrument = OrchestraInstrument::firstViolins;
    int octave = 0;
};

// Sets up tracks 0, 1, 2… in list order and then holds the notes. A fresh Orchestrator has no
// tracks and each setter grows it, so the result has one noteForTrack entry per listed track, with
// -1 for a track that plays nothing.
std::vector<int> assign (Orchestrator& o, std::initializer_list<Track> tracks, std::initializer_list<int> held)
{
    int i = 0;
    for (const auto& t : tracks)
    {
        o.setRegister (i, t.voiceRegister);
        o.setInstrument (i, t.instrument);
        o.setOctaveOffset (i, t.octave);
        ++i;
    }
    for (auto n : held)
        o.noteOn (n, 0.5f);

    std::vector<int> out;
    for (int t = 0; t < o.getNumTracks(); ++t)
        out.push_back (o.noteForTrack (t));
    return out;
}
} // namespace

// Row n is the expected result for the first n notes of u. The eight columns run from high to low
// and line up with the slots S1 S2 S3 A1 A2 T1 T2 B that the assignment cases rely on. For two
// notes the upper five slots take 50 and the lower three take 48.
TEST (Orchestrator, DistributeVoicesTable)
{
    // The notes are ascending; distributeVoices is given only the first n of them.
    const int u[] = { 48, 50, 52, 53, 55, 57, 59, 60, 62 };
    const std::vector<std::array<int, 8>> expected {
        { -1, -1, -1, -1, -1, -1, -1, -1 },
        { 48, 48, 48, 48, 48, 48, 48, 48 },
        { 50, 50, 50, 50, 50, 48, 48, 48 },
        { 52, 52, 52, 50, 50, 48, 48, 48 },
        { 53, 53, 53, 52, 52, 50, 50, 48 },
        { 55, 53, 53, 52, 52, 50, 50, 48 },
        { 57, 55, 55, 53, 52, 50, 50, 48 },
        { 59, 57, 55, 53, 52, 50, 50, 48 },
        { 60, 59, 57, 55, 53, 52, 50, 48 },
        { 62, 60, 59, 57, 55, 53, 52, 48 }, // 9 notes: 50 is in no slot
    };
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ (Orchestrator::distributeVoices (u, n), expected[(size_t) n]) << n << " notes";
}

// Each case gives its tracks, held notes, root and scaleMode, and the note each track should play.
// Scale mode 1 is major and 0 leaves notes unsnapped.
TEST (Orchestrator, AssignmentCases)
{
    struct Case
    {
        const char* name;
        std::initializer_list<Track> tracks;
        std::initializer_list<int> held;
        int root, scaleMode;
        std::vector<int> expected;
    };

    // Traced through the table: C E G fill the slots with 67 67 67 64 64 60 60 60, so S, A, T and
    // B get 67, 64, 60 and 60. Five held notes give S1 67, S2 65 and S3 65. The piccolo's 100 plus
    // one octave is 112. A C# in C major snaps to 60, and register 7 yields -1.
    const Case cases[] = {
        { "C E G over SATB violins", { { S }, { A }, { T }, { B } }, { 60, 64, 67 }, 0, 1, { 67, 64, 60, 60 } },
        { "bass fitted into the basses' range", { { S }, { B, OrchestraInstrument::basses } }, { 60 }, 0, 1, { 60, 48 } },
        { "sopranos beyond two double S3", { { S }, { S }, { S }, { S }, { S } }, { 60, 64, 67, 72 }, 0, 0, { 72, 72, 72, 72, 72 } },
        { "second soprano takes S2", { { S }, { S }, { S } }, { 60, 62, 64, 65, 67 }, 0, 0, { 67, 65, 65 } },
        { "piccolo octave up stays above its range", { { S, OrchestraInstrument::piccolo, 1 } }, { 100 }, 0, 1, { 112 } },
        { "scale snap comes last", { { S } }, { 61 }, 0, 1, { 60 } },
        { "unknown register plays nothing", { { 7 }, { S } }, { 60 }, 0, 1, { -1, 60 } },
        { "no held notes", { { S }, { B } }, {}, 0, 1, { -1, -1 } },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to any failure message, because all cases share one loop.
        SCOPED_TRACE (c.name);
        Orchestrator o;
        o.setScale (c.root, c.scaleMode);
        EXPECT_EQ (assign (o, c.tracks, c.held), c.expected);
    }
}

// Eight tracks from resetTracks use the layout S A T B S A T B. Nine notes from 48 to 64 fill the
// slots with 64 62 60 58 56 54 52 48 and leave out 50. The tenor and bass slots hold 54, 52 and
// 48, which lie below the violins, so they sound an octave higher.
TEST (Orchestrator, NineHeldNotesLeaveOneOut)
{
    Orchestrator o;
    o.setScale (0, 0);
    o.resetTracks (8);
    // S A T B S A T B: slots S1 A1 T1 B S2 A2 T2 B
    for (int n = 48; n <= 64; n += 2)
        o.noteOn (n, 1.0f);
    std::vector<int> got;
    for (int t = 0; t < 8; ++t)
        got.push_back (o.noteForTrack (t));
    // Violins fit 48/50/52/54 up an octave.
    EXPECT_EQ (got, (std::vector<int> { 64, 58, 66, 60, 62, 56, 64, 60 }));
}

// The held list stays sorted and free of duplicates. A repeated noteOn only updates the velocity
// and does not call back, so three presses give two changes. Notes outside 0–127 are dropped.
TEST (Orchestrator, HeldNotesAndVelocity)
{
    Orchestrator o;
    int changes = 0;
    o.setOnChange ([&] { ++changes; });

    o.noteOn (64, 0.25f);
    o.noteOn (60, 0.5f);
    o.noteOn (64, 0.75f); // already held: velocity only
    EXPECT_EQ (o.getHeldNotes(), (std::vector<int> { 60, 64 }));
    EXPECT_FLOAT_EQ (o.getLastVelocity(), 0.75f);
    EXPECT_EQ (changes, 2);

    o.noteOff (61); // not held: nothing
    o.noteOff (60);
    EXPECT_EQ (o.getHeldNotes(), std::vector<int> { 64 });
    EXPECT_EQ (changes, 3);

    o.noteOn (0, 1.0f);
    o.noteOn (127, 1.0f);
    o.noteOn (128, 1.0f); // not a MIDI note
    o.noteOn (-1, 1.0f);
    EXPECT_EQ (o.getHeldNotes(), (std::vector<int> { 0, 64, 127 }));
}

// Only a switch into sequencer mode clears the held notes. Setting the mode that is already active
// does not call back, and neither does clearing an empty list.
TEST (Orchestrator, ModeChangesClearHeldNotesOnlyIntoSequencer)
{
    Orchestrator o;
    int changes = 0;
    o.setOnChange ([&] { ++changes; });

    o.noteOn (60, 1.0f);
    o.setMode (Orchestrator::orchestrator);
    EXPECT_EQ (o.getHeldNotes(), std::vector<int> { 60 });
    o.setMode (Orchestrator::orchestrator); // unchanged: nothing
    o.setMode (Orchestrator::sequencer);
    EXPECT_TRUE (o.getHeldNotes().empty());
    EXPECT_EQ (changes, 2);

    o.clearHeldNotes(); // nothing held: no change
    EXPECT_EQ (changes, 2);
}

// resetTracks(n) reassigns registers from the layout for n tracks, but keeps each surviving
// track's instrument and offset. Octave offsets are clamped, so 9 is stored as 4.
TEST (Orchestrator, TrackLayouts)
{
    Orchestrator o;
    EXPECT_EQ (o.getNumTracks(), 0);

    const std::vector<std::vector<int>> layouts { { S }, { S, B }, { S, A, B }, { S, A, T, B }, { S, A, T, B, S } };
    for (size_t n = 1; n <= layouts.size(); ++n)
    {
        o.resetTracks ((int) n);
        std::vector<int> regs;
        for (int t = 0; t < (int) n; ++t)
            regs.push_back (o.getRegister (t));
        EXPECT_EQ (regs, layouts[n - 1]) << n << " tracks";
    }

    // resetTracks keeps instruments and offsets of remaining tracks.
    o.resetTracks (4);
    o.setRegister (2, T);
    o.setInstrument (1, OrchestraInstrument::horn);
    o.setOctaveOffset (1, 9);
    EXPECT_EQ (o.getOctaveOffset (1), 4);
    o.resetTracks (3);
    EXPECT_EQ (o.getRegister (2), B);
    EXPECT_EQ (o.getInstrument (1), OrchestraInstrument::horn);
    EXPECT_EQ (o.getOctaveOffset (1), 4);

    // ensureTracks only grows, new track i gets register i mod 4.
    o.ensureTracks (6);
    EXPECT_EQ (o.getRegister (2), B);
    EXPECT_EQ (o.getRegister (4), S);
    EXPECT_EQ (o.getRegister (5), A);
    o.ensureTracks (2);
    EXPECT_EQ (o.getNumTracks(), 6);

    // Outside the tracks every getter reads 0 and a setter grows the tracks.
    EXPECT_EQ (o.getRegister (40), 0);
    o.setInstrument (9, 5);
    EXPECT_EQ (o.getNumTracks(), 10);
    EXPECT_EQ (o.getInstrument (9), 5);
}

// toXml writes attributes in a fixed order and one Track element per track. The two-track layout
// puts S on track 0 and B on track 1. A restored copy must serialise identically.
TEST (Orchestrator, XmlRoundTripAndAttributeOrder)
{
    Orchestrator o;
    o.setMode (Orchestrator::orchestrator);
    o.setScale (2, 3);
    o.resetTracks (2);
    o.setOctaveOffset (1, -2);
    o.setInstrument (0, 31);

    const auto xml = o.toXml();
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Orchestrator mode=\"1\" rootNote=\"2\" scaleMode=\"3\" numTracks=\"2\">"
               "<Track index=\"0\" register=\"0\" octaveOffset=\"0\" instrument=\"31\"/>"
               "<Track index=\"1\" register=\"3\" octaveOffset=\"-2\" instrument=\"0\"/>"
               "</Orchestrator>");

    Orchestrator restored;
    restored.fromXml (xml.get());
    EXPECT_EQ (restored.toXml()->toString(), xml->toString());
}

// fromXml parses numbers the way atoi does, so ' 1x' reads as 1. A root outside 0–11 or a scale
// mode out of range resets the scale to C major (root 0, mode 1). A Track element is skipped
// unless its index lies in [0, numTracks). A non-numeric instrument reads as 0 and an octave
// offset of -9 is clamped to -4.
TEST (Orchestrator, FromXmlReadsSloppyAndHostileValues)
{
    auto parse = [] (const char* text)
    {
        Orchestrator o;
        const auto xml = juce::parseXML (juce::String (text));
        o.fromXml (xml.get());
        return o.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };

    // Out-of-range scale values fall back to C Major; atoi-style numbers.
    EXPECT_EQ (parse ("<Orchestrator mode=' 1x' rootNote='12' scaleMode='10'/>"),
               "<Orchestrator mode=\"1\" rootNote=\"0\" scaleMode=\"1\" numTracks=\"0\"/>");
    EXPECT_EQ (parse ("<Orchestrator rootNote='-1' scaleMode='99999999999999999999'/>"),
               "<Orchestrator mode=\"0\" rootNote=\"0\" scaleMode=\"1\" numTracks=\"0\"/>");
    // A missing scaleMode reads as 0, "Free".
    EXPECT_EQ (parse ("<Orchestrator rootNote='4'/>"),
               "<Orchestrator mode=\"0\" rootNote=\"4\" scaleMode=\"0\" numTracks=\"0\"/>");

    // Tracks with index -1, index = numTracks, or no index are skipped.
    EXPECT_EQ (parse ("<Orchestrator numTracks='2'><Track index='-1' register='2'/><Track index='2' register='2'/>"
                      "<Track register='2'/><Track index='1' register='2' octaveOffset='-9' instrument='x'/></Orchestrator>"),
               "<Orchestrator mode=\"0\" rootNote=\"0\" scaleMode=\"0\" numTracks=\"2\">"
               "<Track index=\"0\" register=\"0\" octaveOffset=\"0\" instrument=\"0\"/>"
               "<Track index=\"1\" register=\"2\" octaveOffset=\"-4\" instrument=\"0\"/>"
               "</Orchestrator>");

    // A huge track count is capped instead of allocating without bound.
    Orchestrator o;
    // The count is clamped to maxTracks before any tracks are created.
    const auto xml = juce::parseXML ("<Orchestrator numTracks='2000000000'/>");
    o.fromXml (xml.get());
    EXPECT_EQ (o.getNumTracks(), Orchestrator::maxTracks);

    // Other tags and null are ignored.
    Orchestrator untouched;
    untouched.setScale (5, 2);
    const auto other = juce::parseXML ("<Other mode='1'/>");
    untouched.fromXml (other.get());
    untouched.fromXml (nullptr);
    EXPECT_EQ (untouched.getRootNote(), 5);
    EXPECT_EQ (untouched.getMode(), 0);
}

// No step calls anything but a setter before noteForTrack, so the assignment must be recomputed on
// every change. A track index of -1, or one past the last track, returns -1.
TEST (Orchestrator, AssignmentFollowsEveryChange)
{
    Orchestrator o;
    o.resetTracks (1);
    o.noteOn (60, 1.0f);
    EXPECT_EQ (o.noteForTrack (0), 60);
    o.setOctaveOffset (0, 1);
    EXPECT_EQ (o.noteForTrack (0), 72);
    o.setScale (1, 1); // C# major holds B#, so C stays
    EXPECT_EQ (o.noteForTrack (0), 72);
    o.setScale (2, 1); // D major: C -> C# (1 beats 11 on a tie)
    EXPECT_EQ (o.noteForTrack (0), 73);
    o.noteOff (60);
    EXPECT_EQ (o.noteForTrack (0), -1);
    EXPECT_EQ (o.noteForTrack (-1), -1);
    EXPECT_EQ (o.noteForTrack (5), -1);
}
