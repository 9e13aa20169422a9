#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/** The plug-in state blob: "VC2!", a 32-bit little-endian text length, the
    XML text and a terminating zero, the layout JUCE's copyXmlToBinary writes.

    The blob is outside input (the standalone window loads state files a user
    picks), so the text is checked before JUCE's XML parser sees it: invalid
    UTF-8 and very deep nesting are treated like any other unreadable blob. */
namespace StateBlob
{
    /** Deepest element nesting a state may have; ours nests four levels. */
    constexpr int maxNestingDepth = 64;

    /** The element held by the blob, or nullptr when the blob is too short,
        lacks the header, has a length of 0 or less, or holds text that is not
        valid UTF-8, not plain XML (below), nests too deeply or is not XML. */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** Writes the element into destination (replacing its contents) byte for
        byte as JUCE's copyXmlToBinary does, without needing a processor. */
    void write (const juce::XmlElement& element, juce::MemoryBlock& destination);

    /** True when the text is XML of the plain kind a state is written in,
        nesting elements at most maxDepth deep: an optional XML declaration
        first, then elements whose attribute values are quoted, text,
        comments, CDATA sections and character or predefined entity
        references; no document type, no other processing instruction, no
        entity of its own. JUCE's parser must not see anything else: it
        recurses once per nesting level, expands a document type's entities
        without limit, and never returns from a processing instruction inside
        an element that text follows. */
    bool isPlainXml (const char* text, size_t numBytes, int maxDepth) noexcept;
} // namespace StateBlob
} // namespace morvane
