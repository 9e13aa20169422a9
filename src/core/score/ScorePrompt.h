#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace morvane
{
/** One track as the chat prompt describes it. */
struct PromptTrack
{
    int instrument = 0;
    int voiceRegister = 0;
};

/** A ready text for a chat assistant: the score format in the guide's words
    with its complete example, and the tracks' instruments with their ranges
    and registers, so that the assistant writes scores that read cleanly. */
namespace ScorePrompt
{
    juce::String build (const std::vector<PromptTrack>& tracks);

    /** The four tracks of a fresh document. */
    std::vector<PromptTrack> defaultTracks();

    /** The tracks of a saved document ("MorvaneVSTState" element); nothing
        when the element is not one. */
    std::optional<std::vector<PromptTrack>> tracksFromState (const juce::XmlElement& state);

    /** "1. instrument: Violas - Alto register, range C3 to F#6 (MIDI 48-90)" */
    juce::String trackLine (int trackIndex, const PromptTrack& track);
} // namespace ScorePrompt
} // namespace morvane
