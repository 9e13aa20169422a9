#include "core/music/NoteNames.h"

namespace morvane
{
const juce::StringArray& NoteNames::pitchClassNames()
{
    static const juce::StringArray names{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

int NoteNames::octaveOf (int midiNote) noexcept
{
    // Floor division, so notes below 0 (never sent, but named) stay consistent.
    const auto octave = midiNote >= 0 ? midiNote / 12 : (midiNote - 11) / 12;
    return octave - 1;
}

juce::String NoteNames::name (int midiNote)
{
    const auto pitchClass = ((midiNote % 12) + 12) % 12;
    return pitchClassNames()[pitchClass] + juce::String (octaveOf (midiNote));
}
} // namespace morvane
