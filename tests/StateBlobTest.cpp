#include "TestHelpers.h"
#include "core/formats/StateBlob.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvane;
using namespace morvane::test;

namespace
{
constexpr int actualLength = std::numeric_limits<int>::min();

juce::MemoryBlock blob (const juce::String& xmlText, int lengthField = actualLength, bool header = true)
{
    juce::MemoryOutputStream out;
    out.write (header ? "VC2!" : "XXXX", 4);
    out.writeInt (lengthField != actualLength ? lengthField : (int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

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

    juce::MemoryBlock untouched;
    p.getStateInformation (untouched);
    EXPECT_EQ (untouched.getSize(), 0u); // no state, no editor: nothing written

    auto state = std::make_unique<juce::XmlElement> ("MorvaneVSTState");
    state->setAttribute ("midiFolderPath", "/home/composer/MIDI");
    state->createNewChildElement ("Clip")->setAttribute ("startQ", 4);
    p.setPendingState (std::move (state));

    int requests = 0;
    p.onStateRequested = [&] { ++requests; };
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (requests, 1);

    // Exactly JUCE's layout.
    juce::MemoryBlock reference;
    juce::AudioProcessor::copyXmlToBinary (*p.getPendingState(), reference);
    EXPECT_EQ (saved, reference);

    ProcessorFixture other;
    other.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_NE (other.processor->getPendingState(), nullptr);
    EXPECT_TRUE (other.processor->getPendingState()->isEquivalentTo (p.getPendingState(), false));
    EXPECT_EQ (other.processor->getMidiFolderPath(), "/home/composer/MIDI");
}

TEST (StateBlob, OtherRootTagIsKeptButLeavesFolderPath)
{
    ProcessorFixture f;
    f.processor->setMidiFolderPath ("/keep");
    const auto b = blob ("<Something midiFolderPath=\"/other\"/>");
    f.processor->setStateInformation (b.getData(), (int) b.getSize());
    ASSERT_NE (f.processor->getPendingState(), nullptr);
    EXPECT_TRUE (f.processor->getPendingState()->hasTagName ("Something"));
    EXPECT_EQ (f.processor->getMidiFolderPath(), "/keep");
}

TEST (StateBlob, LengthBeyondTheDataReadsToTheEnd)
{
    const auto b = blob ("<MorvaneVSTState midiFolderPath=\"x\"/>", 100000);
    const auto xml = StateBlob::read (b.getData(), (int) b.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("midiFolderPath"), "x");
}

TEST (StateBlob, UnreadableBlobsDropTheOldState)
{
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";

    std::string atLimit, overLimit;
    for (int i = 0; i < StateBlob::maxNestingDepth; ++i)
        atLimit += "<a>";
    for (int i = 0; i < StateBlob::maxNestingDepth; ++i)
        atLimit += "</a>";
    overLimit = "<b>" + atLimit + "</b>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool readable;
    };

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

        ProcessorFixture f;
        f.processor->setPendingState (std::make_unique<juce::XmlElement> ("Old"));
        f.processor->setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (f.processor->getPendingState() != nullptr, c.readable);
    }
}
