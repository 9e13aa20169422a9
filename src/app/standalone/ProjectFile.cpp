/*
 * Converts between project files on disk and the processor's state blobs. read requires an
 * existing, readable file of text with no NUL bytes that starts with '<' after an optional BOM. It
 * then parses the text and checks the root tag before packing the XML with copyXmlToBinary. write
 * unpacks the blob with textOf and saves the UTF-8 text through a temporary sibling, which
 * replaces the target only after its size checks out. Every failure is a Result that names the
 * file in quotes.
 */
#include "app/standalone/ProjectFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace morvane
{
namespace
{
    juce::Result refuse (const juce::File& file, const juce::String& why)
    {
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" " + why);
    }
} // namespace

juce::Result ProjectFile::read (const juce::File& file, juce::MemoryBlock& blob)
{
    if (!file.existsAsFile())
        return refuse (file, "does not exist or is not a file.");

    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes))
        return refuse (file, "could not be read.");

    auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    // A UTF-8 byte order mark decodes to U+FEFF; it is dropped so that the '<' test sees the start
    // of the XML.
    if (text.startsWithChar ((juce::juce_wchar) 0xfeff))
        text = text.substring (1);

    // JUCE's parser skips anything before an XML header, so a binary state
    // file could pass for a project: the file must be text that starts as
    // XML does.
    const bool binary = bytes.getSize() > 0 && std::memchr (bytes.getData(), 0, bytes.getSize()) != nullptr;

    if (binary || !text.trimStart().startsWithChar ('<'))
        return refuse (file, "is not a Morvane project: it is not XML text.");

    juce::XmlDocument parser (text);
    const auto xml = parser.getDocumentElement();

    if (xml == nullptr)
    {
        const auto error = parser.getLastParseError();
        // The parser's own error is added in parentheses when it gives one.
        return refuse (file, "is not a Morvane project: it is not XML" + (error.isNotEmpty() ? " (" + error + ")." : juce::String (".")));
    }

    if (!xml->hasTagName (rootTag))
        return refuse (file, "is not a Morvane project: its root element is <" + xml->getTagName() + ">, not <" + rootTag + ">.");

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    // blob changes only on success, because the result is built separately and moved in last.
    blob = std::move (result);
    return juce::Result::ok();
}

juce::String ProjectFile::textOf (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::Result ProjectFile::write (const juce::File& file, const juce::MemoryBlock& blob)
{
    const auto text = textOf (blob);

    // textOf is empty when the blob holds no XML, so such a blob is never written.
    if (text.isEmpty())
        return refuse (file, "was not written: there is no document to save.");

    if (file.isDirectory())
        return refuse (file, "was not written: it is a folder.");

    if (!file.getParentDirectory().isDirectory())
        return refuse (file, "was not written: its folder does not exist.");

    // The temporary sibling is deleted by TemporaryFile unless it was renamed.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return refuse (file, "was not written: " + out.getStatus().getErrorMessage());

        // The number of bytes written is strlen of the UTF-8 text, the same value the size check
        // below compares against.
        const auto utf8 = text.toRawUTF8();
        out.write (utf8, std::strlen (utf8));
        out.flush();

        if (out.getStatus().failed())
            return refuse (file, "was not written: " + out.getStatus().getErrorMessage());
    }

    // A shorter file means the disk took only part of it; the target is then left untouched, and
    // TemporaryFile removes the sibling when it goes out of scope.
    if (temporary.getFile().getSize() != (juce::int64) std::strlen (text.toRawUTF8()))
        return refuse (file, "was not written: the disk did not take the whole file.");

    if (!temporary.overwriteTargetFileWithTemporary())
        return refuse (file, "was not written: the finished file could not replace the old one.");

    return juce::Result::ok();
}

juce::File ProjectFile::withExtension (const juce::File& file)
{
    // For example, "song" becomes "song.morvane", and "song.txt" becomes "song.txt.morvane"
    // because the extension is appended to the full name.
    return file.hasFileExtension (extension) ? file : file.getSiblingFile (file.getFileName() + extension);
}

juce::String ProjectFile::displayName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace morvane
