/*
 * Builds the text handed to a chat assistant: fixed instructions, the format description cut out
 * of the score guide, one numbered line per track and a closing placeholder for the music. A track
 * list comes either from a fresh Orchestrator given four tracks or from a saved state. For a saved
 * state, the count read back is clamped to 1..16 before the orchestrator is filled. Both paths go
 * through tracksOf, which copies the instrument and register at each index.
 */
#include "core/score/ScorePrompt.h"

#include "core/formats/SavedState.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Orchestrator.h"
#include "core/score/ScoreGuide.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane
{
namespace
{
    juce::String noteName (int midi)
    {
        // Sharps, with an octave number, and middle C in octave 4, so MIDI 60 reads "C4" and 48
        // reads "C3".
        return juce::MidiMessage::getMidiNoteName (midi, true, true, 4);
    }

    std::vector<PromptTrack> tracksOf (const Orchestrator& orchestrator, int count)
    {
        std::vector<PromptTrack> tracks;

        for (int i = 0; i < count; ++i)
            tracks.push_back ({ orchestrator.getInstrument (i), orchestrator.getRegister (i) });

        return tracks;
    }

    constexpr int maxDocumentTracks = 16;
} // namespace

juce::String ScoreGuide::formatDescription()
{
    const auto guide = juce::String::fromUTF8 (text());
    // Keeps only the text between the two markers, without them. With no opening marker the result
    // is empty; with no closing one it runs to the guide's end.
    return guide.fromFirstOccurrenceOf ("<!-- prompt -->", false, false).upToFirstOccurrenceOf ("<!-- /prompt -->", false, false).trim();
}

juce::String ScorePrompt::trackLine (int trackIndex, const PromptTrack& track)
{
    const auto range = instrumentRange (track.instrument);
    // An empty register name drops the whole "register, " part from the line.
    const auto voiceRegister = registerName (track.voiceRegister);

    // The shown number counts from 1, so index 0 prints "1.".
    return juce::String (trackIndex + 1) + ". instrument: " + instrumentName (track.instrument) + " - "
           + (voiceRegister.isNotEmpty() ? voiceRegister + " register, " : juce::String())
           + "range " + noteName (range.low) + " to " + noteName (range.high) + " (MIDI " + juce::String (range.low) + "-"
           + juce::String (range.high) + ")";
}

juce::String ScorePrompt::build (const std::vector<PromptTrack>& tracks)
{
    juce::String text;
    text << "Please write music as a text score in the format described below, for the instruments listed after it.\n"
            "Answer with the score only, as plain text: no explanations, no code fences, no markdown.\n"
            "Keep to the format's spelling exactly (lower-case keywords, note names such as C#4 or Bb3, bars counted "
            "from 0, one bar per line with exactly as many cells as a bar holds), so that it reads without warnings.\n\n"
         << ScoreGuide::formatDescription() << "\n\n"
         << "## The instruments\n\n"
            "Write one instrument block per track, in this order (the first block plays on track 1), with these "
            "names, and keep every note inside the instrument's range. The register says which voice of the harmony "
            "the track usually takes (Soprano the top, Basso the bottom).\n\n";

    // Lines follow the vector's order, which the instructions above tie to track order.
    for (size_t i = 0; i < tracks.size(); ++i)
        text << trackLine ((int) i, tracks[i]) << "\n";

    text << "\n## The music\n\n(Describe the music you want here: style, mood, length in bars, tempo.)\n";
    return text;
}

std::vector<PromptTrack> ScorePrompt::defaultTracks()
{
    Orchestrator orchestrator;
    orchestrator.ensureTracks (4);
    // Copies the first four instruments and registers the orchestrator holds after ensureTracks
    // (4).
    return tracksOf (orchestrator, 4);
}

std::optional<std::vector<PromptTrack>> ScorePrompt::tracksFromState (const juce::XmlElement& state)
{
    // An element that is not a saved state yields nothing here, and the caller gets nullopt.
    const auto restored = SavedState::read (state);

    if (! restored.has_value())
        return std::nullopt;

    // The same steps as an editor opening the document.
    const auto count = juce::jlimit (1, maxDocumentTracks, restored->numTracks);
    Orchestrator orchestrator;
    orchestrator.fromXml (restored->orchestrator);
    // count was clamped above, so a stored 0 gives one track and a stored 40 gives sixteen.
    orchestrator.ensureTracks (count);
    return tracksOf (orchestrator, count);
}
} // namespace morvane
