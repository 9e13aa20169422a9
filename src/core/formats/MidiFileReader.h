#pragma once

#include "core/model/ImportedClip.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace morvane
{
/** Reads a Standard MIDI File into one ImportedClip per track that holds
    notes or CC1/CC11 points, in the arrangement's 960 ticks per quarter and
    shifted so that each clip starts at its first event. Returns true when at
    least one clip came out; out is emptied first when the file parses and left
    alone otherwise.

    The notes are exactly those of reading the file with juce::MidiFile's
    readFrom (which pairs restruck keys through updateMatchedPairs) and then
    pairing each note-on with the first later note-off of its pitch on any
    channel, dropping notes shorter than one source tick. Both of those steps
    are quadratic on large files; here they take linear time (plus JUCE's
    sort of a track whose note-offs follow note-ons at the same tick). */
bool readMidiFileClips (const juce::File& file, std::vector<ImportedClip>& out);
bool readMidiFileClips (const void* data, size_t numBytes, std::vector<ImportedClip>& out);

namespace MidiFileReader
{
    /** Like JUCE's reader, files above this are not read past it. */
    constexpr size_t maxFileSize = 200 * 1024 * 1024;

    /** The file's bytes in the shape JUCE's reader accepts: a header chunk
        longer than 6 bytes cut to 6, anything after the declared tracks
        dropped, a RIFF wrapper removed. Other readers accept such files and
        real ones carry them. Empty when the header or a declared chunk is
        truncated, the header is shorter than 6 bytes, the format is above 2
        or a format-0 file declares other than one track. */
    juce::MemoryBlock normalise (const void* data, size_t numBytes);
} // namespace MidiFileReader
} // namespace morvane
