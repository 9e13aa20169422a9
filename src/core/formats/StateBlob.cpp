/*
 * Reads and writes the plug-in state blob and screens its text before JUCE's XML parser sees it.
 * read checks the header and length, cuts the text at the first zero byte and requires valid
 * UTF-8. It then runs isPlainXml, one forward scan that accepts only the plain subset and counts
 * element depth. write lays out the same bytes and fills in the length after the text.
 */
#include "core/formats/StateBlob.h"

#include <cstring>

namespace morvane
{
namespace StateBlob
{
namespace
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read little-endian

    bool startsWith (const char* p, const char* end, const char* prefix) noexcept
    {
        const auto len = std::strlen (prefix);
        // The length test comes first, so memcmp never reads past end.
        return (size_t) (end - p) >= len && std::memcmp (p, prefix, len) == 0;
    }

    /** Where the terminator ends, or nullptr when the text does not hold it. */
    const char* findPast (const char* p, const char* end, const char* terminator) noexcept
    {
        for (; p < end; ++p)
            if (startsWith (p, end, terminator))
                return p + std::strlen (terminator);

        return nullptr;
    }

    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** A name character as JUCE's XML parser takes it; bytes of multi-byte
        UTF-8 characters count as letters. */
    bool isNameChar (char c) noexcept
    {
        const auto u = (unsigned char) c;
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-' || u == ':' || u == '.' || u >= 0x80;
    }

    const char* skipName (const char* p, const char* end) noexcept
    {
        while (p < end && isNameChar (*p))
            ++p;
        return p;
    }

    /** Past a character or predefined entity reference at p ('&'), or nullptr
        for any other (one defined by a document type, say). */
    const char* skipReference (const char* p, const char* end) noexcept
    {
        // Named entities first; any other reference must be numeric, "&#...;" or "&#x...;".
        for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (p, end, named))
                return p + std::strlen (named);

        if (! startsWith (p, end, "&#"))
            return nullptr;

        p += 2;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        p += hex ? 1 : 0;
        int digits = 0;

        // Every byte before ';' must be a decimal digit, or a hex digit after 'x', and at most 10
        // are allowed; e.g. "&#65;" passes, while "&#;" fails on digits == 0 and an unterminated
        // reference fails at end.
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const bool digit = (*p >= '0' && *p <= '9') || (hex && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')));

            if (! digit || digits >= 10)
                return nullptr;
        }

        return p < end && digits > 0 ? p + 1 : nullptr;
    }
} // namespace

bool isPlainXml (const char* text, size_t numBytes, int maxDepth) noexcept
{
    const char* p = text;
    const char* end = text + numBytes;
    int depth = 0;

    while (p < end && isSpace (*p))
        ++p;

    // The declaration's contents are not inspected; it only needs a closing "?>".
    if (startsWith (p, end, "<?xml") && (p = findPast (p + 5, end, "?>")) == nullptr)
        return false;

    while (p < end)
    {
        // References are checked in text outside tags too, so a reference to an entity of a
        // document type fails here.
        if (*p == '&')
        {
            if ((p = skipReference (p, end)) == nullptr)
                return false;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            if ((p = findPast (p + 4, end, "-->")) == nullptr)
                return false;
            continue;
        }

        if (startsWith (p, end, "<![CDATA["))
        {
            // CDATA is allowed only inside an element.
            if (depth == 0 || (p = findPast (p + 9, end, "]]>")) == nullptr)
                return false;
            continue;
        }

        if (startsWith (p, end, "</"))
        {
            // The name is not compared with the open tag's name; depth is only counted, and a
            // close with no open element fails.
            p = skipName (p + 2, end);

            while (p < end && isSpace (*p))
                ++p;

            if (depth == 0 || p == end || *p != '>')
                return false;

            --depth;
            ++p;
            continue;
        }

        // An opening tag: a name right after the '<', then name="value" or
        // name='value' attributes, then '>' or "/>". A document type, a
        // processing instruction or anything else ends the check.
        const char* nameEnd = skipName (p + 1, end);

        // A '<' not followed by a name character, as in "<!DOCTYPE" or "<?pi", rejects the text.
        if (nameEnd == p + 1)
            return false;

        p = nameEnd;

        // Each pass handles one attribute or the tag's end; afterSpace is the first non-space
        // byte, and another attribute may start only after at least one space.
        for (;;)
        {
            const char* afterSpace = p;

            while (afterSpace < end && isSpace (*afterSpace))
                ++afterSpace;

            if (afterSpace == end)
                return false;

            if (startsWith (afterSpace, end, "/>"))
            {
                p = afterSpace + 2;
                break;
            }

            if (*afterSpace == '>')
            {
                p = afterSpace + 1;

                // Depth counts when the tag opens, so maxDepth 64 allows 64 nested elements and
                // the 65th open tag fails; "/>" above leaves depth unchanged.
                if (++depth > maxDepth)
                    return false;
                break;
            }

            // Attributes are separated from the name and each other by space.
            if (afterSpace == p)
                return false;

            const char* attributeEnd = skipName (afterSpace, end);

            if (attributeEnd == afterSpace)
                return false;

            p = attributeEnd;

            while (p < end && isSpace (*p))
                ++p;

            if (p == end || *p++ != '=')
                return false;

            while (p < end && isSpace (*p))
                ++p;

            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const char quote = *p++;

            // Inside quotes only references are checked; any other byte passes.
            while (p < end && *p != quote)
            {
                if (*p == '&')
                {
                    if ((p = skipReference (p, end)) == nullptr)
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            if (p == end)
                return false;

            ++p;
        }
    }

    return true;
}

void write (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    {
        // The inner scope ends the stream before the length is patched, so all its bytes are in
        // destination; false makes the stream overwrite destination instead of appending.
        juce::MemoryOutputStream out (destination, false);
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The total minus the 8 header bytes and the trailing zero is the text length; e.g. 8 + 100 +
    // 1 = 109 bytes gives 100, stored little-endian below.
    const auto length = (juce::uint32) destination.getSize() - 9;
    auto* bytes = static_cast<juce::uint8*> (destination.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    // At least one byte must follow the 8-byte header.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // Read as signed, so a stored length with the top bit set counts as negative and is refused.
    if (length <= 0)
        return {};

    // Like JUCE's reader: no further than the length or the bytes present,
    // and the text ends at the first zero byte.
    const auto* text = bytes + 8;
    // e.g. a stored length of 100 in a 50-byte blob scans only 42 bytes.
    const auto maxBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, maxBytes));
    const auto numBytes = zero != nullptr ? (size_t) (zero - text) : maxBytes;

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    if (! isPlainXml (text, numBytes, maxNestingDepth))
        return {};

    // Only text that passed every check reaches parseXML, which still gives nullptr for malformed
    // XML.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

} // namespace StateBlob
} // namespace morvane
