#pragma once

#include "core/model/Clip.h"
#include "core/model/Timing.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace morvane
{
/** The document as one "MorvaneVSTState" element: track count, MIDI folder,
    clips with notes and controller points, the orchestrator's element and one
    arpeggiator element per track. Built from plain values and read back into
    plain values, so the format is testable without an editor. */
namespace SavedState
{
    struct Content
    {
        int numTracks = 4;
        /** Written only when not empty. */
        juce::String midiFolderPath;
        std::vector<Clip> clips;
        /** The orchestrator's own element; none when there is no orchestrator. */
        std::unique_ptr<juce::XmlElement> orchestrator;
        /** Element of track i's arpeggiator at index i; none for a track without. */
        std::vector<std::unique_ptr<juce::XmlElement>> arpeggiators;
        /** "tempoBpm", "timeSigNumerator", "timeSigDenominator" on the root,
            after the attributes above. */
        Timing timing;
    };

    std::unique_ptr<juce::XmlElement> write (Content content);

    /** What a saved element holds. The element pointers point into the root
        given to read, which must outlive them. */
    struct Restored
    {
        int numTracks = 4;
        std::optional<juce::String> midiFolderPath;
        std::vector<Clip> clips;
        const juce::XmlElement* orchestrator = nullptr;
        /** (trackIndex, "Arpeggiator" element) for every child that has a
            "trackIndex"; the index is not range-checked here. */
        std::vector<std::pair<int, const juce::XmlElement*>> arpeggiators;
        /** 120 and 4/4 when absent or unusable. */
        Timing timing;
    };

    /** Nothing when the root's tag is not "MorvaneVSTState". */
    std::optional<Restored> read (const juce::XmlElement& root);
} // namespace SavedState
} // namespace morvane
