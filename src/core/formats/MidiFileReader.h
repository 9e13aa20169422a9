#pragma once

#include "core/model/ImportedClip.h"
#include "core/model/Timing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace morvane
{
/** What a Standard MIDI File holds for the arrangement. */
struct MidiFileContent
{
    int format = 1;
    /** The file's ticks per quarter (SMPTE time formats read as 480). */
    int sourceTicksPerQuarter = 480;

    /** The first tempo and the time signature of the file (120 and 4/4 when
        it has none); a pickup bar written as a short first bar gives the time
        signature after it. */
    Timing timing;
    bool hasTempo = false;
    bool hasTimeSignature = false;
    /** Tempo and time-signature events after the first; the document holds one of each. */
    int laterTempoChanges = 0;
    int laterTimeSignatures = 0;

    /** A format-1 file whose first track holds no channel event (a
        conductor or tempo track, as the arrangement export and most
        sequencers write): its tracks count from the next one. */
    bool hasConductor = false;
    /** Track chunks of the file, the conductor left out. */
    int numTracks = 0;
    /** The first name (FF 03) of each track chunk, conductor included; empty for none. */
    juce::StringArray trackNames;

    /** One clip per track that holds notes or CC1/CC11 values, placed at the
        bar of its first event; track = the track's number counted after the
        conductor. */
    std::vector<ImportedClip> clips;

    /** Ticks added to every time: a short first bar (a pickup) is moved so
        that the bar after it starts on a bar line. */
    int pickupShiftTicks = 0;
    /** Note-ons that found no note-off, and notes of no length; left out. */
    int droppedNotes = 0;

    int numNotes() const noexcept;
};

/** Reads a Standard MIDI File into one ImportedClip per track that holds
    notes or CC1/CC11 points, in the arrangement's 960 ticks per quarter.
    Returns true when at least one clip came out; out is emptied first when
    the file parses and left alone otherwise. */
bool readMidiFileClips (const juce::File& file, std::vector<ImportedClip>& out);
bool readMidiFileClips (const void* data, size_t numBytes, std::vector<ImportedClip>& out);

namespace MidiFileReader
{
    /** Like JUCE's reader, files above this are not read past it. */
    constexpr size_t maxFileSize = 200 * 1024 * 1024;

    /** Reads the file in file order, in linear time: notes are paired per
        channel and pitch, the first note-on with the first note-off (a
        note-on of velocity 0 is a note-off); notes of no length and notes
        without a note-off are left out. Nothing when the file is no MIDI file. */
    std::optional<MidiFileContent> read (const void* data, size_t numBytes);
    std::optional<MidiFileContent> read (const juce::File& file);

    /** The file's bytes in the shape JUCE's reader accepts: a header chunk
        longer than 6 bytes cut to 6, anything after the declared tracks
        dropped, a RIFF wrapper removed. Other readers accept such files and
        real ones carry them. Empty when the header or a declared chunk is
        truncated, the header is shorter than 6 bytes, the format is above 2
        or a format-0 file declares other than one track. */
    juce::MemoryBlock normalise (const void* data, size_t numBytes);
} // namespace MidiFileReader
} // namespace morvane
