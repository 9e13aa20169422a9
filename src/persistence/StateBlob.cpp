/*
 * Reads a saved-state blob made of a four-byte magic value, a little-endian length and UTF-8 XML
 * text. The text is cut at the length, the bytes present or the first zero byte, whichever comes
 * first. It is parsed only after a UTF-8 check and a scan showing that elements nest no deeper
 * than maxNestingDepth. That scan skips comments, CDATA, processing instructions and declarations,
 * and does not count self-closing tags.
 */
#include "persistence/StateBlob.h"

#include <cstring>

namespace morvane
{
namespace StateBlob
{
namespace
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read little-endian

    // True only when the whole prefix fits before end and matches.
    bool startsWith (const char* p, const char* end, const char* prefix) noexcept
    {
        const auto len = std::strlen (prefix);
        return (size_t) (end - p) >= len && std::memcmp (p, prefix, len) == 0;
    }

    // Returns the position just past the first terminator, or end when there is none.
    const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
    {
        const auto len = std::strlen (terminator);

        while (p < end)
        {
            if (startsWith (p, end, terminator))
                return p + len;
            ++p;
        }

        return end;
    }
} // namespace

// Closing tags lower the depth, never below 0. The scan stops with false as soon as an opening tag
// goes past maxDepth. With maxDepth 1, "<a><b/><c>" gives a at 1, then b unchanged because it is
// self-closing, then c at 2, so the result is false.
bool nestingWithin (const char* text, size_t numBytes, int maxDepth) noexcept
{
    const char* p = text;
    const char* end = text + numBytes;
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))      { p = skipPast (p + 4, end, "-->"); continue; }
        if (startsWith (p, end, "<![CDATA[")) { p = skipPast (p + 9, end, "]]>"); continue; }
        if (startsWith (p, end, "<?"))        { p = skipPast (p + 2, end, "?>"); continue; }
        if (startsWith (p, end, "<!"))        { p = skipPast (p + 2, end, ">"); continue; }

        if (startsWith (p, end, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            p = skipPast (p + 2, end, ">");
            continue;
        }

        // An opening tag: walk to its end, skipping quoted attribute values.
        ++p;
        bool selfClosing = false;

        while (p < end && *p != '>')
        {
            // A '>' inside a quoted attribute value does not end the tag.
            if (*p == '"' || *p == '\'')
            {
                const char quote = *p++;
                while (p < end && *p != quote)
                    ++p;
            }
            else if (*p == '/' && p + 1 < end && p[1] == '>')
            {
                // The tag is marked self-closing here, and the walk reaches its '>' on the next
                // step.
                selfClosing = true;
            }

            if (p < end)
                ++p;
        }

        if (! selfClosing && ++depth > maxDepth)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    // There must be more than the 8 header bytes, so at least one byte of text is present.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // The stored length is read as an int, and it must be positive.
    if (length <= 0)
        return {};

    // Like JUCE's reader: no further than the length or the bytes present,
    // and the text ends at the first zero byte.
    const auto* text = bytes + 8;
    // A stored length of 100 with only 60 bytes after the header limits the scan to 60.
    const auto maxBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, maxBytes));
    const auto numBytes = zero != nullptr ? (size_t) (zero - text) : maxBytes;

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    if (! nestingWithin (text, numBytes, maxNestingDepth))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

} // namespace StateBlob
} // namespace morvane
