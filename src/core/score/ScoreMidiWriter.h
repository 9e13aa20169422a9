#pragma once

#include "core/score/ParsedScore.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane
{
/** Turns a ParsedScore into a format-1 Standard MIDI File at 960 ticks per
    quarter: one track per instrument block, named after it, on channel
    (part index mod 16) + 1, holding the notes of all its voices and its
    expression (CC11) and modulation (CC1) lanes. The first track also carries
    the score's tempo and, when it reads like "3/4", its time signature. */
class ScoreMidiWriter
{
public:
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int defaultBarTicks = 3840;
    static constexpr int defaultVelocity = 100;
    static constexpr int rampStepTicks = 20;
    static constexpr int expressionController = 11;
    static constexpr int modulationController = 1;

    /** A glide longer than rampStepTicks × maxRampSteps spreads this many steps
        evenly instead, so a far-apart pair of values cannot flood the file. */
    static constexpr int maxRampSteps = 4096;

    /** Events outside 0..maxTick (a far start_bar, a negative one) are left
        out: the largest time a MIDI file's delta can hold from the start. */
    static constexpr long long maxTick = 0x0fffffff;

    /** Length of one cell: "1/32" 120, "1/16" 240, "1/8" 480, "1/4" 960,
        "1/2" 1920, "1/1" 3840, the triplets "1/16T" 160, "1/8T" 320, "1/4T"
        640; anything else 960 (the reader never passes anything else). */
    static int cellTicks (const juce::String& cell);

    /** How many cells start inside one bar (the last may be cut short). Note
        cells past that are left out, so no note starts after its voice ends. */
    static int cellsPerBar (int barTicks, int cellTicks);

    /** Reads "N/D" with N 1-64 and D one of 1, 2, 4, 8, 16, 32. */
    static bool readTimeSignature (const juce::String& text, int& numerator, int& denominator);

    /** N × 3840 / D ticks for a time signature N/D, else 3840. */
    static int barTicks (const juce::String& timeSignature);

    /** Adds the controller events of a straight line from (startTick,
        startValue) to (endTick, endValue): one event per 20 ticks, both ends
        included, values clamped to 0-127. */
    static void addControllerRamp (juce::MidiMessageSequence& sequence, int channel, int controller, int startTick, int endTick, int startValue, int endValue);

    /** Sorts events by time (stable) into a sequence, adding a note-off before
        each note-on whose key is still down on its channel: the result of
        MidiMessageSequence::updateMatchedPairs and sort, in linear time. */
    static juce::MidiMessageSequence toMatchedSequence (std::vector<juce::MidiMessage> events);

    /** One channel message of a part's track: 8 bytes, so a large score's
        events sort and pair without a heap object each. */
    struct ChannelEvent
    {
        uint32_t tick;
        uint8_t status, data1, data2;

        bool isNoteOn() const noexcept { return (status & 0xf0) == 0x90 && data2 != 0; }
        bool isNoteOff() const noexcept { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data2 == 0); }
    };

    /** A part's events as made, before sorting: the meta events at tick 0
        (name, then on the first track tempo and time signature) and the notes
        and controllers in the order of voices, then lanes. */
    struct PartEvents
    {
        std::vector<juce::MidiMessage> meta;
        std::vector<ChannelEvent> channel;
    };

    static PartEvents collectPartEvents (const ParsedScore& score, int partIndex);

    /** The track of one part, sorted, restruck keys paired. */
    static juce::MidiMessageSequence buildPartTrack (const ParsedScore& score, int partIndex);

    static juce::MidiFile buildMidiFile (const ParsedScore& score);

    static bool writeMidiFile (const ParsedScore& score, juce::OutputStream& out);

    /** Writes (or replaces) target; false when it cannot be opened or written. */
    static bool writeMidiFile (const ParsedScore& score, const juce::File& target);
    static bool writeMidiFile (const juce::MidiFile& file, const juce::File& target);
    static bool writeBytes (const std::vector<uint8_t>& bytes, const juce::File& target);

    /** folder's child "parsed_score_" + milliseconds since 1970 + ".mid". */
    static juce::File newScoreFile (const juce::File& folder);

    /** Writes newScoreFile in the system's temporary folder and returns that
        file (check that it exists). */
    static juce::File writeScoreMidiFile (const ParsedScore& score);
};
} // namespace morvane
