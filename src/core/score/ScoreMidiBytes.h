#pragma once

#include "core/score/ParsedScore.h"

#include <cstdint>
#include <vector>

namespace morvane
{
/** Writes a ParsedScore straight into the bytes of its MIDI file: the same
    bytes that ScoreMidiWriter::buildMidiFile's juce::MidiFile writes, without
    a juce::MidiMessage per event, a copy per track or a sorted insert. */
class ScoreMidiBytes
{
public:
    struct File
    {
        std::vector<uint8_t> bytes;
        int noteCount = 0; // note-ons written
    };

    static File write (const ParsedScore& score);
};
} // namespace morvane
