/*
 * Tests the saved-state format and how the plugin editor restores it. The SavedState tests write a
 * Content to XML, read it back and write it again, and compare the single-line text of each
 * result. They also check that numbers beyond an int saturate. The editor tests build an editor on
 * a processor, save its state, destroy and recreate the editor, and require the same XML again.
 * They also feed the processor truncated and bit-flipped blobs, check the restore rules for track
 * counts and MIDI folders, and check what an editor without clips saves.
 */
#include "EditorFixture.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/formats/StateBlob.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvane;
using namespace morvane::test;

namespace
{
// The int extremes stand for values that no editing makes but that a state can still hold.
constexpr auto most = std::numeric_limits<int>::max();
constexpr auto least = std::numeric_limits<int>::min();

// Single-line text without the XML header makes comparisons independent of formatting.
juce::String text (const juce::XmlElement& e) { return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()); }

/** Writes what read gave back: the same element must come out. */
juce::String rewrite (const juce::XmlElement& saved)
{
    const auto r = SavedState::read (saved);
    // A failed read gives an empty string, so any comparison against real output fails.
    if (! r.has_value())
        return {};

    SavedState::Content c;
    c.numTracks = r->numTracks;
    c.midiFolderPath = r->midiFolderPath.value_or (juce::String());
    c.clips = r->clips;
    if (r->orchestrator != nullptr)
        c.orchestrator = std::make_unique<juce::XmlElement> (*r->orchestrator);
    for (const auto& [index, element] : r->arpeggiators)
    {
        // Arpeggiators come back as index and element pairs; the vector grows to the highest
        // index, and the slots in between stay null.
        if (index >= (int) c.arpeggiators.size())
            c.arpeggiators.resize ((size_t) index + 1);
        c.arpeggiators[(size_t) index] = std::make_unique<juce::XmlElement> (*element);
    }
    return text (*SavedState::write (std::move (c)));
}
} // namespace

TEST (SavedStateFormat, WriteReadWriteGivesTheSameElement)
{
    SavedState::Content c;
    c.numTracks = 3;
    c.midiFolderPath = "/music/midi";
    // The first clip has two notes, two CC1 points and one CC11 point; the second clip is empty
    // and is written as a bare element.
    c.clips = { { 1, 0, 4, { { 60, 0, 960, 100 }, { 64, 480, 240, 90 } }, { { 0, 10 }, { 960, 20 } }, { { 120, 70 } } },
                { 9, 12, 2, {}, {}, {} },
                // Values no editing makes but a state can hold.
                { least, most, least, { { most, least, most, least } }, { { least, most } }, { { most, least } } } };
    c.orchestrator = std::make_unique<juce::XmlElement> ("Orchestrator");
    c.orchestrator->setAttribute ("mode", 1);
    c.arpeggiators.resize (3);
    c.arpeggiators[0] = std::make_unique<juce::XmlElement> ("Arpeggiator");
    // Slot 1 stays null, so the expected XML holds arpeggiators only for trackIndex 0 and 2.
    c.arpeggiators[2] = std::make_unique<juce::XmlElement> ("Arpeggiator");
    c.arpeggiators[2]->setAttribute ("mode", 4);

    const auto first = SavedState::write (std::move (c));
    EXPECT_EQ (text (*first),
               "<MorvaneVSTState numTracks=\"3\" midiFolderPath=\"/music/midi\">"
               "<Clip track=\"1\" startQ=\"0\" lengthQ=\"4\">"
               "<Note pitch=\"60\" startTick=\"0\" lengthTicks=\"960\" velocity=\"100\"/>"
               "<Note pitch=\"64\" startTick=\"480\" lengthTicks=\"240\" velocity=\"90\"/>"
               "<CC1 tick=\"0\" value=\"10\"/><CC1 tick=\"960\" value=\"20\"/><CC11 tick=\"120\" value=\"70\"/></Clip>"
               "<Clip track=\"9\" startQ=\"12\" lengthQ=\"2\"/>"
               "<Clip track=\"-2147483648\" startQ=\"2147483647\" lengthQ=\"-2147483648\">"
               "<Note pitch=\"2147483647\" startTick=\"-2147483648\" lengthTicks=\"2147483647\" velocity=\"-2147483648\"/>"
               "<CC1 tick=\"-2147483648\" value=\"2147483647\"/><CC11 tick=\"2147483647\" value=\"-2147483648\"/></Clip>"
               "<Orchestrator mode=\"1\"/>"
               "<Arpeggiators><Arpeggiator trackIndex=\"0\"/><Arpeggiator mode=\"4\" trackIndex=\"2\"/></Arpeggiators>"
               "</MorvaneVSTState>");
    EXPECT_EQ (rewrite (*first), text (*first));
}

// Numbers beyond an int in a state saturate, as the integer reader does.
TEST (SavedStateFormat, NumbersBeyondAnIntSaturate)
{
    // Worked values: "99999999999" saturates to INT_MAX, "-99999999999" to INT_MIN, "4x" reads as
    // 4, " +61" as 61, and "1e9" as 1. The missing lengthTicks and velocity take 960 and 100.
    const auto e = juce::parseXML ("<MorvaneVSTState><Clip track=\"99999999999\" startQ=\"-99999999999\" lengthQ=\"4x\">"
                                   "<Note pitch=\" +61\" startTick=\"1e9\"/></Clip></MorvaneVSTState>");
    const auto r = SavedState::read (*e);
    ASSERT_TRUE (r.has_value());
    ASSERT_EQ (r->clips.size(), 1u);
    EXPECT_EQ (r->clips[0], (Clip { most, least, 4, { { 61, 1, 960, 100 } }, {}, {} }));
}

TEST (SavedStateEditor, SaveRestoreSaveGivesTheSameElement)
{
    EditorFixture f;
    auto& e = f.ed();
    e.addTrack();
    e.addClip ({ 2, 4, 4, { { 64, 960, 480, 90 } }, { { 480, 10 } }, { { 0, 70 } } });
    e.addClip ({ 9, 0, 2, {}, {}, {} });
    // Each of these edits changes the saved state: the mode box, track 1's octave, the added track
    // and clips, and track 3's arpeggiator pattern.
    e.getModeBox().setSelectedId (2, juce::sendNotificationSync);
    e.getTrack (1).getOctaveUpButton().onClick();
    f.editArpeggiator (3, [] (Arpeggiator& a) { a.setCustomPattern ("3 1 2"); });

    const auto first = text (*f.processor->getStateXml());

    // The new editor rebuilds itself from the processor, so an identical save shows that nothing
    // was lost or altered by the restore.
    f.editor.reset();
    f.editor = std::make_unique<MorvaneVSTEditor> (*f.processor);
    EXPECT_EQ (text (*f.processor->getStateXml()), first);
}

// A state from elsewhere may hold anything: the editor opens, paints, plays
// the snapshot, saves the same element again and exports a readable file.
TEST (SavedStateEditor, AbsurdValuesOpenSaveAndExport)
{
    EditorFixture f;
    auto state = juce::parseXML ("<MorvaneVSTState numTracks=\"2\">"
                                 "<Clip track=\"1\" startQ=\"2147483647\" lengthQ=\"2147483647\">"
                                 "<Note pitch=\"2147483647\" startTick=\"2147483647\" lengthTicks=\"2147483647\" velocity=\"-2147483648\"/></Clip>"
                                 "<Clip track=\"-2147483648\" startQ=\"-2147483648\" lengthQ=\"-2147483648\">"
                                 "<Note pitch=\"-2147483648\" startTick=\"-2147483648\" lengthTicks=\"-2147483648\" velocity=\"2147483647\"/>"
                                 "<CC1 tick=\"-2147483648\" value=\"2147483647\"/></Clip>"
                                 "<Clip track=\"2\" startQ=\"-5\" lengthQ=\"3\"><Note pitch=\"60\" startTick=\"0\" lengthTicks=\"9600\"/></Clip>"
                                 "</MorvaneVSTState>");
    // The editor is destroyed before the state is set so that the new editor opens on the restored
    // document.
    f.editor.reset();
    setState (*f.processor, *state);
    f.editor = std::make_unique<MorvaneVSTEditor> (*f.processor);
    auto& e = f.ed();
    ASSERT_EQ (e.getNumClips(), 3);

    // Painting a snapshot, sending the arrangement to the engine and exporting all run on the
    // absurd values before the state is saved again.
    e.createComponentSnapshot (e.getLocalBounds());
    e.sendArrangementToEngine();
    e.exportArrangement();
    const auto first = text (*f.processor->getStateXml());

    f.editor.reset();
    f.editor = std::make_unique<MorvaneVSTEditor> (*f.processor);
    EXPECT_EQ (text (*f.processor->getStateXml()), first);

    std::vector<ImportedClip> back;
    ASSERT_TRUE (readMidiFileClips (MidiFileWriter::exportFile(), back));
    // Track 1's note is clamped to the file's last tick, where it lasts no
    // time; track 2's starts before the arrangement and is cut at its start.
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0].track, 3);
    // The clip starting at quarter -5 keeps only the part from the arrangement's start: 9600 - 5 *
    // 960 = 4800 ticks, starting at tick 0 with the default velocity of 100.
    EXPECT_EQ (back[0].notes, (std::vector<Note> { { 60, 0, 9600 - 5 * 960, 100 } }));
}

// Damaged blobs: either a state comes out or the document stays as it was,
// and a new editor opens on it without crashing or hanging.
TEST (SavedStateEditor, CorruptedBlobsOpenAnEditorOrAFreshOne)
{
    ProcessorFixture f;
    juce::MemoryBlock good;

    {
        MorvaneVSTEditor e (*f.processor);
        e.addTrack();
        e.addClip ({ 2, 4, 4, { { 64, 960, 480, 90 } }, { { 480, 10 } }, { { 0, 70 } } });
        e.addClip ({ 5, 0, 2, { { 60, 0, 960, 100 } }, {}, {} });
        auto& arp = e.getTrack (0).getArpeggiator();
        arp.setCustomPattern ("1 2");
        e.model().setArpeggiator (0, arp.getSettings());
        f.processor->getStateInformation (good);
    }

    std::vector<juce::MemoryBlock> blobs;
    // Truncations cover every length below 16 bytes, then step by 23 bytes: 0 to 15, then 16, 39,
    // 62 and so on.
    for (size_t cut = 0; cut < good.getSize(); cut += (cut < 16 ? 1 : 23))
        blobs.emplace_back (good.getData(), cut);

    // A fixed seed makes the same blobs on every run.
    juce::Random r (7);
    for (int i = 0; i < 250; ++i)
    {
        auto b = good;
        // One to three single-bit flips, each at a random byte.
        for (int flips = 1 + r.nextInt (3); --flips >= 0;)
            b[r.nextInt ((int) b.getSize())] ^= (char) (1 << r.nextInt (8));
        blobs.push_back (b);
    }

    int fresh = 0, restored = 0;
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        // A known document first, so that an unusable blob shows as "kept".
        f.processor->getDocumentModel().load (Document());
        f.processor->setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        const auto xml = StateBlob::read (blobs[i].getData(), (int) blobs[i].getSize());
        // Whether a blob is usable is decided independently of the processor, by reading the blob
        // directly and checking its root tag.
        const bool usable = xml != nullptr && xml->hasTagName ("MorvaneVSTState");

        MorvaneVSTEditor e (*f.processor);
        e.createComponentSnapshot (e.getLocalBounds());

        if (! usable)
        {
            // An unusable blob leaves the document that was loaded first, which has 4 tracks and
            // no clips.
            EXPECT_EQ (e.getNumTracks(), 4) << i;
            EXPECT_EQ (e.getNumClips(), 0) << i;
        }
        (usable ? restored : fresh) += 1;
    }

    // Both outcomes must occur often enough for the test to have exercised each of them.
    EXPECT_GT (fresh, 10);
    EXPECT_GT (restored, 10);
}

TEST (SavedStateEditor, RestoreRules)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto otherFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        juce::String attributes;
        int tracks;
        juce::File folder;
    };

    // Worked rules: 20 tracks is capped at 16, 0 and -3 give 0, a missing count gives 4, and a
    // folder that does not exist falls back to the executable's folder.
    const Case cases[] = {
        { "numTracks=\"20\"", 16, exeFolder },
        { "numTracks=\"0\"", 0, exeFolder },
        { "numTracks=\"-3\"", 0, exeFolder },
        { "", 4, exeFolder },
        { "numTracks=\"2\" midiFolderPath=\"" + otherFolder.getFullPathName() + "\"", 2, otherFolder },
        { "numTracks=\"2\" midiFolderPath=\"/no/such/folder\"", 2, exeFolder },
    };

    for (const auto& c : cases)
    {
        ProcessorFixture f;
        juce::MemoryBlock blob;
        // The clip gives only a track and a start, so it restores with the default length of 4
        // quarters.
        const auto state = juce::parseXML ("<MorvaneVSTState " + c.attributes + "><Clip track=\"9\" startQ=\"3\"/></MorvaneVSTState>");
        juce::AudioProcessor::copyXmlToBinary (*state, blob);
        f.processor->setStateInformation (blob.getData(), (int) blob.getSize());

        MorvaneVSTEditor e (*f.processor);
        EXPECT_EQ (e.getNumTracks(), c.tracks) << c.attributes;
        EXPECT_EQ (e.getMidiFolder(), c.folder) << c.attributes;

        // A clip beyond the tracks keeps its number and sits on the last row.
        ASSERT_EQ (e.getNumClips(), 1) << c.attributes;
        EXPECT_EQ (e.getClip (0).clip, (Clip { 9, 3, 4, {}, {}, {} }));

        // With no tracks there is no last row, and min(9, 0) - 1 would be -1.
        if (c.tracks > 0)
        {
            // Rows are 50 pixels apart with a 6-pixel offset: with 2 tracks the clip sits on row 1
            // at y = 56; with 16 tracks it keeps row 8 at y = 406.
            EXPECT_EQ (e.getClip (0).getY(), (std::min (9, c.tracks) - 1) * 50 + 6) << c.attributes;
        }
    }
}

TEST (SavedStateEditor, SavingWithoutClips)
{
    EditorFixture f;
    const auto xml = f.processor->getStateXml();
    const auto& root = *xml;
    // An editor without edits saves 4 tracks, no clips, an orchestrator element and one
    // arpeggiator per track.
    EXPECT_EQ (root.getStringAttribute ("numTracks"), "4");
    EXPECT_EQ (root.getChildByName ("Clip"), nullptr);
    ASSERT_NE (root.getChildByName ("Orchestrator"), nullptr);
    ASSERT_NE (root.getChildByName ("Arpeggiators"), nullptr);
    EXPECT_EQ (root.getChildByName ("Arpeggiators")->getNumChildElements(), 4); // one per track
}
