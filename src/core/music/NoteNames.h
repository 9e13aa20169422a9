#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** The one note-name convention: sharps, octave numbers with middle C
    (MIDI 60) written C4, as in the score format, the piano roll's keys and
    the input display. */
struct NoteNames
{
    /** "C", "C#", ... "B". */
    static const juce::StringArray& pitchClassNames();
    /** "C4" for 60, "C#4" for 61, "C-1" for 0. */
    static juce::String name (int midiNote);
    /** The octave number of a MIDI note (C4 = 60 gives 4). */
    static int octaveOf (int midiNote) noexcept;
};
} // namespace morvane
