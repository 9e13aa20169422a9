/*
 * Tests the state blob: a 4-byte header, an int length, the XML text in UTF-8 and a zero byte. The
 * helpers build blobs by hand, including broken ones. The tests check that the processor writes
 * JUCE's binary XML layout and reads it back to the same bytes, that a length past the data is
 * tolerated, and that unreadable blobs or foreign root tags leave the current document as it was.
 */
#include "TestHelpers.h"
#include "core/formats/StateBlob.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvane;
using namespace morvane::test;

namespace
{
// Stands for "write the real byte count". The smallest int is used because no case passes it as an
// explicit length.
constexpr int actualLength = std::numeric_limits<int>::min();

// header false writes a wrong magic; lengthField replaces the true length. For example, blob
// ("<r/>") gives "VC2!", the int 4, "<r/>" and a zero byte, 13 bytes in all.
juce::MemoryBlock blob (const juce::String& xmlText, int lengthField = actualLength, bool header = true)
{
    juce::MemoryOutputStream out;
    out.write (header ? "VC2!" : "XXXX", 4);
    out.writeInt (lengthField != actualLength ? lengthField : (int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Takes raw bytes so that text which is not valid UTF-8, such as a lone 0xFF, goes into the blob
// unchanged.
juce::MemoryBlock rawBlob (const std::vector<juce::uint8>& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (StateBlob, RoundTripThroughTheProcessor)
{
    ProcessorFixture f;
    auto& p = *f.processor;

    // No editor and no state set: the default document is written.
    juce::MemoryBlock fresh;
    p.getStateInformation (fresh);
    // Header 4 plus length 4 plus the zero byte is 9, so anything larger holds some XML text.
    ASSERT_GT (fresh.getSize(), 9u);
    EXPECT_EQ (p.getStateXml()->getStringAttribute ("numTracks"), "4");

    auto state = std::make_unique<juce::XmlElement> ("MorvaneVSTState");
    state->setAttribute ("midiFolderPath", "/home/composer/MIDI");
    state->createNewChildElement ("Clip")->setAttribute ("startQ", 4);
    setState (p, *state);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // Exactly JUCE's layout.
    juce::MemoryBlock reference;
    // The reference comes from JUCE's copyXmlToBinary, so equal bytes show that the processor
    // writes JUCE's layout.
    juce::AudioProcessor::copyXmlToBinary (*p.getStateXml(), reference);
    EXPECT_EQ (saved, reference);

    // A second processor loads the saved bytes; writing them out again must give exactly the same
    // blob.
    ProcessorFixture other;
    other.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    other.processor->getStateInformation (again);
    EXPECT_EQ (again, saved);
    EXPECT_EQ (other.processor->getDocument().midiFolderPath, "/home/composer/MIDI");
    ASSERT_EQ (other.processor->getDocument().clips.size(), 1u);
    EXPECT_EQ (other.processor->getDocument().clips[0].startQ, 4);
}

TEST (StateBlob, OtherRootTagKeepsTheDocument)
{
    ProcessorFixture f;
    f.processor->getDocumentModel().setMidiFolder ("/keep");
    // Readable XML, but its root is not MorvaneVSTState, so the folder set just before must
    // survive.
    const auto b = blob ("<Something midiFolderPath=\"/other\"/>");
    f.processor->setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_EQ (f.processor->getDocument().midiFolderPath, "/keep");
    EXPECT_EQ (f.processor->getStateXml()->getStringAttribute ("midiFolderPath"), "/keep");
}

TEST (StateBlob, LengthBeyondTheDataReadsToTheEnd)
{
    // The length field claims 100000 bytes, far more than the blob holds; reading goes on to the
    // end of the data instead.
    const auto b = blob ("<MorvaneVSTState midiFolderPath=\"x\"/>", 100000);
    const auto xml = StateBlob::read (b.getData(), (int) b.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("midiFolderPath"), "x");
}

TEST (StateBlob, UnreadableBlobsKeepTheDocument)
{
    // 30000 opening tags with no closing ones, far deeper than the nesting limit.
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    std::string atLimit, overLimit;
    for (int i = 0; i < StateBlob::maxNestingDepth; ++i)
        atLimit += "<a>";
    for (int i = 0; i < StateBlob::maxNestingDepth; ++i)
        atLimit += "</a>";
    // Wrapping the limit case in one more element makes it maxNestingDepth + 1 levels deep.
    overLimit = "<b>" + atLimit + "</b>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool readable;
    };

    // readable is the expected result of StateBlob::read. "eight bytes" has only the header and
    // the length, with no text.
    const Case cases[] = {
        { "valid", blob ("<MorvaneVSTState/>"), true },
        { "nesting at the limit", blob (atLimit), true },
        { "comments and quoted brackets do not nest", blob ("<r a='<b><c>'><!-- <x><y> --><![CDATA[<z>]]></r>"), true },
        { "XML declaration before the root", blob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MorvaneVSTState/>"), true },
        { "empty", juce::MemoryBlock(), false },
        { "eight bytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8), false },
        { "no header", blob ("<MorvaneVSTState/>", actualLength, false), false },
        { "zero length", blob ("<MorvaneVSTState/>", 0), false },
        { "negative length", blob ("<MorvaneVSTState/>", -5), false },
        { "not XML", blob ("hello there"), false },
        { "invalid UTF-8", rawBlob ({ '<', 'a', '>', 0xFF }), false },
        { "30,000 nested elements", blob (deep), false },
        { "one level over the limit", blob (overLimit), false },
        // Everything below is outside what a state holds, and JUCE's parser
        // would hang, recurse past the stack or expand without limit on it.
        { "processing instruction inside an element, then text", blob ("<MorvaneVSTState><?p x?>text</MorvaneVSTState>"), false },
        { "processing instruction as an unquoted attribute value", blob ("<r><t a=<?p?>b/></r>"), false },
        { "unquoted attribute value before deep nesting", blob ("<r><x y=5\"" + juce::String (deep) + "</r>"), false },
        { "self-referring entity of a document type", blob ("<!DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>"), false },
        { "character and predefined references", blob ("<r a=\"&lt;&#60;&#x3C;&amp;\">&quot;&apos;&gt;</r>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StateBlob::read (c.data.getData(), (int) c.data.getSize()) != nullptr, c.readable);

        // Only a readable state of ours replaces the document (7 tracks here).
        ProcessorFixture f;
        // Three added tracks take the default 4 to 7, so a count of 4 shows that the blob replaced
        // the document.
        for (int i = 0; i < 3; ++i)
            f.processor->getDocumentModel().addTrack();
        f.processor->setStateInformation (c.data.getData(), (int) c.data.getSize());
        const auto xml = StateBlob::read (c.data.getData(), (int) c.data.getSize());
        // Both readable and ours must hold. "Nesting at the limit" reads fine but its root is <a>,
        // so the 7 tracks stay.
        const bool ours = xml != nullptr && xml->hasTagName ("MorvaneVSTState");
        EXPECT_EQ (f.processor->getDocument().numTracks(), ours ? 4 : 7);
    }
}
