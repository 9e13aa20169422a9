#pragma once

#include "core/document/Document.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace morvane
{
/** The document as the saved-state element "MorvaneVSTState".

    The elements and attributes that Morvane has always written come first,
    unchanged and in their order (track count, MIDI folder, clips,
    "Orchestrator", "Arpeggiators"); the newer data follows as attributes
    appended to the root and a "MidiRouting" child, which older readers skip.
    States without the newer data read with the Document's defaults. */
namespace DocumentState
{
    std::unique_ptr<juce::XmlElement> toXml (const Document& document);

    /** Nothing when the root is not "MorvaneVSTState". */
    std::optional<Document> fromXml (const juce::XmlElement& root);

    /** The host's binary blob around the element (JUCE's "VC2!" wrapper). */
    void toBlob (const Document& document, juce::MemoryBlock& destination);

    /** Nothing for a blob that does not decode, parse or have our root. */
    std::optional<Document> fromBlob (const void* data, int sizeInBytes);

    /** The element as UTF-8 text, as a project file holds it. */
    juce::String toText (const Document& document);

    /** Reads a project file's text; nothing when it is not our state. */
    std::optional<Document> fromText (const juce::String& text);
} // namespace DocumentState
} // namespace morvane
