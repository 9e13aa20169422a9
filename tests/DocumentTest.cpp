/*
 * Checks how a Document is written to XML, text and binary blobs and read back, including states
 * in the older layout that lack the newer fields. It also tests that DocumentModel commands undo
 * and redo exactly, that it refuses invalid edits, and that a gesture becomes a single undo step.
 * The processor and editor are checked to follow the document: playback without an editor, state
 * set while a window is open, and routing and tempo. Two helpers build documents: one with every
 * field away from its default for exact round trips, and one with random values for fuzzing. Two
 * stress tests run state calls or block rendering on a second thread while the message thread
 * edits.
 */
#include "EditorFixture.h"
#include "core/document/DocumentModel.h"
#include "core/document/DocumentState.h"
#include "core/formats/SavedState.h"
#include "core/formats/StateBlob.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace morvane;
using namespace morvane::test;

namespace
{
// The text form is used as a comparable snapshot: round-trip and undo tests compare strings rather
// than Document objects.
juce::String textOf (const Document& d) { return DocumentState::toText (d); }

/** A document with every field away from its default. */
Document everythingSet()
{
    // Every value here differs from its default, so a field dropped by either the writer or the
    // reader shows up as a mismatch in the byte-for-byte and equality checks.
    Document d;
    d.tracks.resize (6);
    for (int i = 0; i < 6; ++i)
    {
        auto& t = d.tracks[(size_t) i];
        // Shifted by one from the default for each place: track 4 gets 1 where its default is 0,
        // and track 5 gets 2 where its default is 1.
        t.voiceRegister = (i + 1) % 4;
        t.instrument = 3 + i;
        t.octaveOffset = i - 2;
        t.arpeggiator.mode = 6;
        t.arpeggiator.patternLength = 3 + i;
        t.arpeggiator.fixedVoice = 2;
        t.arpeggiator.steps[1] = { 3, -1 };
        // Even tracks get a device name and odd tracks stay empty, so both cases are written and
        // read.
        t.outputDevice = i % 2 == 0 ? "loopMIDI Port " + juce::String (i) : juce::String();
    }
    // This clip has notes, CC1 and CC11 points. The second note's velocity of 1 tests the low end
    // of the velocity range.
    d.clips.push_back ({ 2, 4, 4, { { 64, 960, 480, 90 }, { 64, 960, 240, 1 } }, { { 480, 10 } }, { { 0, 70 }, { 3000, 127 } } });
    // A clip with empty note and controller lists, so empty children must also survive the round
    // trip.
    d.clips.push_back ({ 6, 100, 32, {}, {}, {} });
    d.mode = 1;
    d.rootNote = 7;
    d.scaleMode = 9;
    d.loopEnabled = true;
    d.loopStartQ = 4.5;
    d.loopEndQ = 36.25;
    d.tempoBpm = 93.5;
    d.timeSigNumerator = 6;
    d.timeSigDenominator = 8;
    d.gridId = 6;
    d.visibleBars = 12;
    d.midiFolderPath = "/home/composer/MIDI";
    return d;
}

// Draws each field inside a range that includes its edge values. For example, octaveOffset is
// nextInt (9) - 4, which gives -4..4, and the track count is 1..16.
Document randomDocument (juce::Random& r)
{
    Document d;
    d.tracks.resize ((size_t) (1 + r.nextInt (16)));
    for (size_t i = 0; i < d.tracks.size(); ++i)
    {
        auto& t = d.tracks[i];
        t.voiceRegister = r.nextInt (4);
        t.instrument = r.nextInt (33);
        t.octaveOffset = r.nextInt (9) - 4;
        t.arpeggiator.mode = r.nextInt (7);
        t.arpeggiator.patternLength = 1 + r.nextInt (32);
        t.arpeggiator.fixedVoice = 1 + r.nextInt (6);
        for (auto& s : t.arpeggiator.steps)
            s = { 1 + r.nextInt (8), r.nextInt (5) - 2 };
        if (r.nextBool())
            t.outputDevice = "Device " + juce::String (r.nextInt (100)) + (r.nextBool() ? " <&\"é>" : "");
    }
    // The loop pre-decrements c, so it runs exactly c times: 0..11 clips. The same pattern sets
    // the note and point counts below.
    for (int c = r.nextInt (12); --c >= 0;)
    {
        Clip clip{ 1 + r.nextInt (16), r.nextInt (130), 1 + r.nextInt (20), {}, {}, {} };
        for (int n = r.nextInt (20); --n >= 0;)
            clip.notes.push_back ({ r.nextInt (128), r.nextInt (20000), 1 + r.nextInt (4000), 1 + r.nextInt (127) });
        for (int n = r.nextInt (6); --n >= 0;)
            clip.cc1Points.push_back ({ r.nextInt (20000), r.nextInt (128) });
        for (int n = r.nextInt (6); --n >= 0;)
            clip.cc11Points.push_back ({ r.nextInt (20000), r.nextInt (128) });
        d.clips.push_back (clip);
    }
    d.mode = r.nextInt (2);
    d.rootNote = r.nextInt (12);
    d.scaleMode = r.nextInt (10);
    d.loopEnabled = r.nextBool();
    // The start falls in quarter steps from 0 to 15.75. The end lies 1/8 to 50 quarters after it,
    // so the end is always past the start.
    d.loopStartQ = r.nextInt (64) / 4.0;
    d.loopEndQ = d.loopStartQ + (1 + r.nextInt (400)) / 8.0;
    // nextInt (28001) / 100 gives 0.00..280.00, so the tempo lies between 20.00 and 300.00 BPM in
    // steps of hundredths.
    d.tempoBpm = 20.0 + r.nextInt (28001) / 100.0;
    d.timeSigNumerator = 1 + r.nextInt (16);
    // Shifting 1 by 0..4 gives a denominator of 1, 2, 4, 8 or 16.
    d.timeSigDenominator = 1 << r.nextInt (5);
    d.gridId = 1 + r.nextInt (7);
    d.visibleBars = 1 + r.nextInt (33);
    if (r.nextBool())
        d.midiFolderPath = "/tmp/folder " + juce::String (r.nextInt (1000));
    return d;
}
} // namespace

// A state in the older layout must still load. Fields it names are read, values out of range are
// clamped, and anything it lacks takes the Document defaults.
TEST (Document, WaveOneStatesReadWithDefaultsForTheNewData)
{
    // Written by the first version: only the elements of that format.
    const auto xml = juce::parseXML (
        "<MorvaneVSTState numTracks=\"3\" midiFolderPath=\"/m\">"
        "<Clip track=\"2\" startQ=\"4\" lengthQ=\"8\"><Note pitch=\"64\" startTick=\"0\" lengthTicks=\"480\" velocity=\"90\"/>"
        "<CC1 tick=\"0\" value=\"20\"/><CC11 tick=\"960\" value=\"100\"/></Clip>"
        "<Orchestrator mode=\"1\" rootNote=\"2\" scaleMode=\"3\" numTracks=\"3\">"
        "<Track index=\"0\" register=\"3\" octaveOffset=\"-1\" instrument=\"12\"/>"
        "<Track index=\"2\" register=\"1\" octaveOffset=\"9\" instrument=\"5\"/></Orchestrator>"
        "<Arpeggiators><Arpeggiator mode=\"6\" patternLength=\"3\" fixedVoice=\"1\" voices=\"3 1 2\" octaves=\"0 1 -1\" trackIndex=\"1\"/></Arpeggiators>"
        "</MorvaneVSTState>");
    const auto d = DocumentState::fromXml (*xml);
    ASSERT_TRUE (d.has_value());

    EXPECT_EQ (d->numTracks(), 3);
    EXPECT_EQ (d->midiFolderPath, "/m");
    ASSERT_EQ (d->clips.size(), 1u);
    EXPECT_EQ (d->clips[0], (Clip{ 2, 4, 8, { { 64, 0, 480, 90 } }, { { 0, 20 } }, { { 960, 100 } } }));
    EXPECT_EQ (d->mode, 1);
    EXPECT_EQ (d->rootNote, 2);
    EXPECT_EQ (d->scaleMode, 3);
    EXPECT_EQ (d->tracks[0].voiceRegister, 3);
    EXPECT_EQ (d->tracks[0].octaveOffset, -1);
    EXPECT_EQ (d->tracks[0].instrument, 12);
    // Track 1 has no Track element, so it keeps the register that belongs to its position rather
    // than taking a neighbour's.
    EXPECT_EQ (d->tracks[1].voiceRegister, 1); // not mentioned: the default for its place
    // The stored octaveOffset of 9 comes back as 4, which is the top of the offset range.
    EXPECT_EQ (d->tracks[2].octaveOffset, 4);  // clamped
    EXPECT_EQ (d->tracks[1].arpeggiator.mode, 6);
    // The voices and octaves lists are paired by position into steps: "3 1 2" with "0 1 -1" gives
    // step 0 = {3, 0} and step 2 = {2, -1}.
    EXPECT_EQ (d->tracks[1].arpeggiator.steps[0], (ArpeggiatorStep{ 3, 0 }));
    EXPECT_EQ (d->tracks[1].arpeggiator.steps[2], (ArpeggiatorStep{ 2, -1 }));

    // The newer data takes the defaults.
    const Document defaults;
    EXPECT_EQ (d->tempoBpm, defaults.tempoBpm);
    EXPECT_EQ (d->timeSigNumerator, 4);
    EXPECT_EQ (d->timeSigDenominator, 4);
    EXPECT_EQ (d->loopEnabled, false);
    EXPECT_EQ (d->gridId, 3);
    EXPECT_EQ (d->visibleBars, 32);
    EXPECT_TRUE (d->tracks[0].outputDevice.isEmpty());

    // An empty state: four tracks, SEQUENCER, the "Free" scale.
    const auto empty = DocumentState::fromXml (*juce::parseXML ("<MorvaneVSTState/>"));
    ASSERT_TRUE (empty.has_value());
    // A root element with no content yields exactly a default-constructed Document.
    EXPECT_EQ (*empty, Document());
    // Any other root tag is rejected with an empty optional rather than a default document.
    EXPECT_FALSE (DocumentState::fromXml (*juce::parseXML ("<Other/>")).has_value());
}

// The writer must put the older layout's attributes and children first and in their original
// order, with the newer data after them, so the older reader still finds what it expects.
TEST (Document, TheOldFormatComesFirstUnchanged)
{
    const auto xml = DocumentState::toXml (everythingSet());
    // The attributes and children that every reader knows, in their order.
    EXPECT_EQ (xml->getAttributeName (0), "numTracks");
    EXPECT_EQ (xml->getAttributeName (1), "midiFolderPath");
    juce::StringArray tags;
    for (auto* c : xml->getChildIterator())
        tags.add (c->getTagName());
    EXPECT_EQ (tags.joinIntoString (" "), "Clip Clip Orchestrator Arpeggiators MidiRouting");

    // What the first version's reader takes from it.
    const auto old = SavedState::read (*xml);
    ASSERT_TRUE (old.has_value());
    EXPECT_EQ (old->numTracks, 6);
    EXPECT_EQ (old->clips, everythingSet().clips);
    EXPECT_EQ (old->arpeggiators.size(), 6u);
}

// Save, read and save again must give identical bytes. This catches lost fields and any ordering
// in the writer that is not deterministic.
TEST (Document, EveryFieldSurvivesSaveReadSaveByteForByte)
{
    const auto d = everythingSet();
    juce::MemoryBlock first, second;
    DocumentState::toBlob (d, first);
    const auto back = DocumentState::fromBlob (first.getData(), (int) first.getSize());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, d);
    DocumentState::toBlob (*back, second);
    EXPECT_EQ (first, second);

    // The blob is JUCE's own layout.
    juce::MemoryBlock reference;
    // The blob must equal JUCE's copyXmlToBinary output for the same XML, so hosts receive the
    // standard XML-in-binary layout.
    juce::AudioProcessor::copyXmlToBinary (*DocumentState::toXml (d), reference);
    EXPECT_EQ (first, reference);
}

TEST (Document, RandomDocumentsRoundTrip)
{
    // The seed is printed with every failure, so a failing case can be replayed with juce::Random
    // (seed).
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random r (seed);

    for (int i = 0; i < 3000; ++i)
    {
        const auto d = randomDocument (r);
        const auto text = textOf (d);
        const auto back = DocumentState::fromText (text);
        ASSERT_TRUE (back.has_value()) << "seed " << seed << " case " << i;
        // Writing the read-back document must reproduce the first text exactly; comparing text
        // covers every field at once.
        ASSERT_EQ (textOf (*back), text) << "seed " << seed << " case " << i;
    }
}

// Each command must change the document, and undo must restore the previous text exactly. Redo
// must bring back the changed text, after which the next command runs on that redone state.
TEST (DocumentModel, CommandsUndoAndRedoExactly)
{
    DocumentModel m;
    m.load (everythingSet());
    const auto commands = std::vector<std::function<bool()>>{
        [&]
        { return m.addTrack(); },
        [&]
        { return m.removeLastTrack(); },
        [&]
        { return m.setTrackRegister (2, 0); },
        [&]
        { return m.setTrackOctave (1, 3); },
        [&]
        { return m.setTrackInstrument (0, 30); },
        [&]
        { ArpeggiatorSettings a; a.mode = 2; return m.setArpeggiator (3, a); },
        [&]
        { return m.setMode (0); },
        [&]
        { return m.setScale (4, 2); },
        [&]
        { return m.addClip ({ 1, 0, 4, {}, {}, {} }) >= 0; },
        [&]
        { auto c = m.get().clips[0]; c.startQ = 40; return m.setClip (0, c, "Move clip"); },
        [&]
        { return m.removeClips ({ 1 }); },
        [&]
        { return m.replaceClips ({ { 9, 0, 2, {}, {}, {} } }, 9, "Convert to MIDI"); },
    };

    for (size_t i = 0; i < commands.size(); ++i)
    {
        const auto before = textOf (m.get());
        ASSERT_TRUE (commands[i]()) << i;
        const auto after = textOf (m.get());
        // A command that returned true but changed nothing would fail here, since the before and
        // after text would match.
        EXPECT_NE (before, after) << i;
        ASSERT_TRUE (m.getUndoManager().undo()) << i;
        EXPECT_EQ (textOf (m.get()), before) << i;
        ASSERT_TRUE (m.getUndoManager().redo()) << i;
        EXPECT_EQ (textOf (m.get()), after) << i;
    }
}

TEST (DocumentModel, RulesRefuseAndAGestureIsOneStep)
{
    DocumentModel m;
    EXPECT_GE (m.addClip ({ 1, 0, 4, {}, {}, {} }), 0);
    // The first clip on track 1 covers quarters 0..4, so a clip spanning 2..6 overlaps it and
    // addClip returns -1.
    EXPECT_EQ (m.addClip ({ 1, 2, 4, {}, {}, {} }), -1);   // overlaps
    // A start of 130 plus a length of 4 ends at 134, which is past the end of the arrangement, so
    // it is refused.
    EXPECT_EQ (m.addClip ({ 2, 130, 4, {}, {}, {} }), -1); // past the end
    // This clip starts at 4, exactly where the first one ends. Clip ends are exclusive, so
    // touching is accepted.
    EXPECT_GE (m.addClip ({ 1, 4, 4, {}, {}, {} }), 0);    // touching is fine

    // Between beginGesture and endGesture the twelve setClip calls merge into one undo step. A
    // single undo therefore goes from 20 straight back to 0, not to 19.
    m.beginGesture ("Move clip");
    for (int q = 9; q <= 20; ++q)
        m.setClip (0, { 1, q, 4, {}, {}, {} }, "Move clip");
    m.endGesture();
    EXPECT_EQ (m.get().clips[0].startQ, 20);
    EXPECT_EQ (m.getUndoManager().getUndoDescription(), "Move clip");
    m.getUndoManager().undo();
    EXPECT_EQ (m.get().clips[0].startQ, 0);

    // Session settings have no step and stay when edits are undone.
    m.setTempo (90.0);
    m.getUndoManager().undo(); // the second "Draw clip"
    EXPECT_EQ (m.get().clips.size(), 1u);
    EXPECT_EQ (m.get().tempoBpm, 90.0);
    // A 3/5 time signature is refused and setTimeSignature returns false.
    EXPECT_FALSE (m.setTimeSignature (3, 5));
}

// Registers belong to tracks: adding or removing other tracks leaves existing registers alone. New
// tracks get the default for their position (track 4 gets 0, track 5 gets 1).
TEST (DocumentModel, TracksKeepTheirRegistersWhenOthersComeAndGo)
{
    DocumentModel m;
    m.setTrackRegister (0, 3);
    m.setTrackRegister (1, 2);
    m.addTrack();
    m.addTrack();
    EXPECT_EQ (m.get().tracks[0].voiceRegister, 3);
    EXPECT_EQ (m.get().tracks[1].voiceRegister, 2);
    EXPECT_EQ (m.get().tracks[4].voiceRegister, 0); // the default for its place
    EXPECT_EQ (m.get().tracks[5].voiceRegister, 1);
    m.removeLastTrack();
    EXPECT_EQ (m.get().tracks[0].voiceRegister, 3);
    EXPECT_EQ (m.get().tracks[1].voiceRegister, 2);
}

TEST (DocumentEditor, AFreshEditorShowsTheScaleTheOrchestratorApplies)
{
    EditorFixture f;
    EXPECT_EQ (f.ed().getScaleBox().getText(), "Free");
    EXPECT_EQ (f.orchestrator().getScaleMode(), 0);
    EXPECT_EQ (f.orchestrator().getRootNote(), 0);
    // Register combo IDs are the register plus one, so ID 4 selects register 3. Adding a track
    // afterwards must not reset it.
    f.ed().getTrack (0).getRegisterBox().setSelectedId (4, juce::sendNotificationSync);
    f.ed().addTrack();
    EXPECT_EQ (f.ed().getTrack (0).getRegister(), 3);
    EXPECT_EQ (f.orchestrator().getRegister (0), 3);
}

namespace
{
/** Note-ons per channel in rendered events. */
std::vector<std::pair<int, int>> noteOns (const std::vector<Event>& events)
{
    // A note-on has 0x9n status with a nonzero velocity; a velocity-0 note-on counts as a note-off
    // in MIDI. The channel is the low nibble plus one, giving a 1-based channel number.
    std::vector<std::pair<int, int>> out;
    for (const auto& e : events)
        if ((e.status() & 0xf0) == 0x90 && e.data2() > 0)
            out.push_back ({ (e.status() & 0x0f) + 1, e.data1() });
    return out;
}
} // namespace

// The document alone must drive the arpeggiator: no editor exists, and loading and flushing the
// model is enough for playback to start.
TEST (DocumentPlayback, ArpeggiatorsPlayAndRevoiceWithoutAnEditor)
{
    ProcessorFixture f (loopMidiNames(), 48000.0, 480);
    Document d;
    d.tracks.resize (1);
    d.tracks[0].voiceRegister = 0;
    d.tracks[0].instrument = 0;
    d.tracks[0].arpeggiator.mode = 1; // Up
    d.tracks[0].arpeggiator.patternLength = 3;
    // Four eighth notes.
    d.clips.push_back ({ 1, 0, 2, { { 60, 0, 400, 100 }, { 60, 480, 400, 100 }, { 60, 960, 400, 100 }, { 60, 1440, 400, 100 } }, {}, {} });
    d.mode = 1;
    d.loopEnabled = true;
    d.loopStartQ = 0.0;
    d.loopEndQ = 2.0;
    f.processor->getDocumentModel().load (d);
    // The audio side receives the loaded document here directly, without waiting for a
    // message-loop turn.
    f.processor->flushDocumentChanges();

    // 120 BPM at 48 kHz: a quarter is 24000 samples, an eighth 12000.
    std::vector<Event> out;
    // Three held input notes, one per sample offset, give the arpeggiator its chord.
    auto block = f.render (480, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) }, { 1, juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100) }, { 2, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100) } }));
    out.insert (out.end(), block.begin(), block.end());
    // 101 blocks of 480 samples make 48480 samples, covering the 48000 samples of two quarters at
    // 120 BPM.
    for (int i = 0; i < 100; ++i) // to 48000 samples: the whole loop
    {
        block = f.render (480);
        out.insert (out.end(), block.begin(), block.end());
    }

    const auto ons = noteOns (out);
    ASSERT_GE (ons.size(), 4u);
    std::vector<int> channelOne;
    for (const auto& [channel, pitch] : ons)
        if (channel == 1)
            channelOne.push_back (pitch);
    ASSERT_GE (channelOne.size(), 4u);
    // Every played pitch is a held pitch class moved into the track's range,
    // and the pattern walks upwards: not one pitch repeated.
    std::set<int> distinct (channelOne.begin(), channelOne.end());
    // An Up pattern over three held pitch classes must produce at least three distinct pitches.
    EXPECT_GE (distinct.size(), 3u);

    // A new chord re-voices: the next notes come from it.
    block = f.render (480, midiIn ({ { 0, juce::MidiMessage::noteOff (1, 48) }, { 0, juce::MidiMessage::noteOff (1, 52) }, { 0, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100) } }));
    std::vector<Event> later (block.begin(), block.end());
    for (int i = 0; i < 100; ++i)
    {
        block = f.render (480);
        later.insert (later.end(), block.begin(), block.end());
    }
    std::set<int> classes;
    for (const auto& [channel, pitch] : noteOns (later))
        if (channel == 1)
            classes.insert (pitch % 12);
    EXPECT_TRUE (classes.count (50 % 12) > 0 || classes.count (55 % 12) > 0);
    EXPECT_EQ (classes.count (48 % 12), 0u);
    EXPECT_EQ (classes.count (52 % 12), 0u);
}

TEST (DocumentPlayback, AKeyPlaysTheCurrentClipsWithoutPlayEverPressed)
{
    ProcessorFixture f (loopMidiNames(), 48000.0, 480);
    auto& m = f.processor->getDocumentModel();
    m.addClip ({ 1, 0, 1, { { 60, 0, 480, 100 } }, {}, {} });
    m.setMode (1);
    // The document changes reach the audio side within one message-loop turn.
    pumpMessages (20);

    auto out = f.render (480, midiIn ({ { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) } }));
    EXPECT_FALSE (noteOns (out).empty());

    // An edit made while it plays is heard after one turn of the loop.
    m.addClip ({ 2, 0, 1, { { 60, 0, 480, 100 } }, {}, {} });
    pumpMessages (20);
    bool trackTwo = false;
    // Renders up to 60 blocks, which is 28800 samples, and stops as soon as a note-on appears on
    // channel 2, the new clip's track.
    for (int i = 0; i < 60 && ! trackTwo; ++i)
        for (const auto& [channel, pitch] : noteOns (f.render (480)))
            trackTwo = trackTwo || channel == 2;
    EXPECT_TRUE (trackTwo);
}

// An edit made in the piano roll goes straight into the document model. It must therefore still be
// in the processor's state after the editor is destroyed with the roll still open.
TEST (DocumentEditor, PianoRollEditsAreInTheStateAfterTheWindowCloses)
{
    EditorFixture f;
    auto& e = f.ed();
    const auto index = e.model().addClip ({ 1, 0, 4, { { 60, 0, 960, 100 } }, { { 0, 10 } }, {} });
    ASSERT_EQ (index, 0);
    e.openPianoRoll (&e.getClip (0));
    auto* roll = e.getPianoRoll();
    ASSERT_NE (roll, nullptr);

    // Draw a note, change the first note's velocity and the CC1 point, as a
    // user would: through the roll's own edits, each finished by a release.
    auto edited = roll->currentClip();
    edited.notes.push_back ({ 67, 1920, 480, 100 });
    edited.notes[0].velocity = 33;
    edited.cc1Points[0].value = 99;
    // onEdit hands the whole edited clip to the roll's edit handler, the same path the roll's
    // mouse edits use.
    roll->onEdit (edited);

    f.editor.reset(); // the roll is still open

    const auto xml = f.processor->getStateXml();
    const auto saved = DocumentState::fromXml (*xml);
    ASSERT_TRUE (saved.has_value());
    ASSERT_EQ (saved->clips.size(), 1u);
    EXPECT_EQ (saved->clips[0].notes.size(), 2u);
    EXPECT_EQ (saved->clips[0].notes[0].velocity, 33);
    EXPECT_EQ (saved->clips[0].cc1Points[0].value, 99);
}

// Setting state on the processor while an editor is open must update the editor's tracks, clips,
// combo boxes and arpeggiator panels.
TEST (DocumentEditor, TheViewFollowsStatesSetWhileItIsOpen)
{
    EditorFixture f;
    auto d = everythingSet();
    setState (*f.processor, *DocumentState::toXml (d));
    EXPECT_EQ (f.ed().getNumTracks(), 6);
    EXPECT_EQ (f.ed().getNumClips(), 2);
    // Combo IDs are the stored value plus one: mode 1 shows as ID 2, and scaleMode 9 shows as ID
    // 10.
    EXPECT_EQ (f.ed().getModeBox().getSelectedId(), 2);
    EXPECT_EQ (f.ed().getScaleBox().getSelectedId(), 10);
    EXPECT_EQ (f.ed().getTrack (3).getArpeggiator().getSettings(), d.tracks[3].arpeggiator);
}

// A host thread reads and sometimes restores state while the message thread keeps editing. Every
// blob it reads must parse as a document.
TEST (ConcurrencyStress, StateCallsOnAnotherThreadWhileTheEditorEdits)
{
    EditorFixture f;
    auto& e = f.ed();
    juce::MemoryBlock initial;
    f.processor->getStateInformation (initial);

    std::atomic<bool> stop{ false };
    std::atomic<int> rounds{ 0 };
    std::thread host ([&]
                      {
                          juce::MemoryBlock blob;
                          while (! stop.load())
                          {
                              f.processor->getStateInformation (blob);
                              const auto d = DocumentState::fromBlob (blob.getData(), (int) blob.getSize());
                              EXPECT_TRUE (d.has_value());
                              // fetch_add returns the previous count, so rounds 0, 50, 100 and so
                              // on restore the initial blob.
                              if (rounds.fetch_add (1) % 50 == 0)
                                  f.processor->setStateInformation (initial.getData(), (int) initial.getSize());
                          } });

    for (int i = 0; i < 300; ++i)
    {
        e.model().addClip ({ 1 + i % 4, (i * 4) % 128, 4, { { 60 + i % 12, 0, 480, 100 } }, {}, {} });
        e.getTrack (i % e.getNumTracks()).getOctaveUpButton().onClick();
        if (i % 7 == 0)
            e.addTrack();
        if (i % 11 == 0)
            e.removeLastTrack();
        // One message pump per iteration lets queued document changes interleave with the host
        // thread's calls.
        pumpMessages (1);
    }

    stop = true;
    host.join();
    pumpMessages (20);
    // More than ten rounds shows that the host thread actually ran during the edits rather than
    // only after them.
    EXPECT_GT (rounds.load(), 10);
}

TEST (DocumentEditor, TempoBoxOutputWarningAndRoutingGoThroughTheDocument)
{
    EditorFixture f;
    auto& e = f.ed();

    // The tempo box changes the document, and so what plays.
    e.getTempoSlider().setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (f.processor->getDocument().tempoBpm, 90.0);
    EXPECT_EQ (f.processor->getDocumentTempoBpm(), 90.0);
    f.processor->getDocumentModel().setTempo (140.0);
    EXPECT_EQ (e.getTempoSlider().getValue(), 140.0);

    // The loopMIDI cables are open: no warning.
    e.updateOutputWarning();
    EXPECT_FALSE (e.getNoOutputLabel().isVisible());

    // Every track disabled: the warning shows, and the choice is saved.
    auto& panel = e.getSettingsPanel();
    // Replacing the message box with a no-op lets applyRouting run without a modal dialog blocking
    // the test.
    panel.messageBoxHook = [] (const juce::MessageBoxOptions&) {};
    for (int i = 0; i < MidiSettingsPanel::numRows; ++i)
        panel.getComboBox (i).setSelectedId (1, juce::sendNotificationSync); // "(Disabled)"
    panel.applyRouting();
    e.updateOutputWarning();
    EXPECT_TRUE (e.getNoOutputLabel().isVisible());
    EXPECT_EQ (f.processor->getDocument().tracks[0].outputDevice, "(Disabled)");

    // A document routing track 1 to "loopMIDI Port 3" opens that device for it.
    auto d = f.processor->getDocument();
    d.tracks[0].outputDevice = "loopMIDI Port 3";
    // Routing set through the state, not the panel, must open the named port for track 1's channel
    // and leave channel 2's port closed.
    setState (*f.processor, *DocumentState::toXml (d));
    e.updateOutputWarning();
    EXPECT_FALSE (e.getNoOutputLabel().isVisible());
    ASSERT_NE (f.engine().portForChannel (1), nullptr);
    EXPECT_TRUE (f.engine().portForChannel (1)->isOpen());
    EXPECT_FALSE (f.engine().portForChannel (2)->isOpen());
}

TEST (DocumentEditor, UndoRedoAndPlayingKeys)
{
    EditorFixture f;
    auto& e = f.ed();
    const auto ctrl = juce::ModifierKeys::commandModifier;

    // Draw a clip; Ctrl+Z takes it away, Ctrl+Shift+Z and Ctrl+Y bring it back.
    f.useTool (MorvaneVSTEditor::drawButton);
    // Dragging from quarter 4 to quarter 7 on row 1 with the draw tool creates one clip.
    f.gesture (f.at (4, 1), f.at (7, 1));
    ASSERT_EQ (e.getNumClips(), 1);
    EXPECT_EQ (e.model().getUndoManager().getUndoDescription(), "Draw clip");
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (e.getNumClips(), 0);
    // Ctrl+Shift+Z redoes; Ctrl+Y also redoes, after the undo on the next line.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (e.getNumClips(), 1);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('y', ctrl, 0)));
    EXPECT_EQ (e.getNumClips(), 1);

    // The history lives with the document: a new window undoes the clip too.
    f.editor.reset();
    f.editor = std::make_unique<MorvaneVSTEditor> (*f.processor);
    EXPECT_TRUE (f.ed().keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (f.ed().getNumClips(), 0);

    // Space plays and stops, L switches the loop, Home goes to the start.
    auto& ed = f.ed();
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (f.processor->isPlaying());
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (f.processor->isPlaying());
    const auto looping = f.processor->isLoopEnabled();
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress ('l')));
    EXPECT_NE (f.processor->isLoopEnabled(), looping);
    // The L key writes the loop switch into the document as well as into the processor.
    EXPECT_EQ (f.processor->getDocument().loopEnabled, f.processor->isLoopEnabled());
    f.processor->setPositionQ (8.0);
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (f.processor->getPositionQ(), 0.0);
}
