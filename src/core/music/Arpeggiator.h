#pragma once

#include "core/base/Realtime.h"
#include "core/base/RealtimeSnapshot.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/*  Threads: the message thread owns the master ArpeggiatorSettings. Every
    setter edits the master and then publishes an immutable copy through a
    RealtimeSnapshot. The audio thread only calls getNote(), getRealtimeMode()
    and advanceStep(), which read that snapshot and never allocate or lock;
    stepIndex is an atomic shared by both threads. Exactly one thread (the
    audio thread) may make those snapshot-reading calls.
*/

namespace morvane
{
/** Arpeggiator modes, as stored in the saved state. */
namespace ArpeggiatorMode
{
    enum
    {
        off,
        up,
        down,
        upDown,
        downUp,
        random,
        custom,
        numModes
    };
}

/** One step of a pattern: which held note (1 = lowest) and how many octaves
    to shift it. */
struct ArpeggiatorStep
{
    int voice = 1;
    int octave = 0;

    bool operator== (const ArpeggiatorStep& o) const noexcept { return voice == o.voice && octave == o.octave; }
    bool operator!= (const ArpeggiatorStep& o) const noexcept { return ! operator== (o); }
};

/** The saved part of an arpeggiator. */
struct ArpeggiatorSettings
{
    static constexpr int maxSteps = 32;
    static constexpr int minOctave = -2;
    static constexpr int maxOctave = 2;

    /** 32 steps with voices 1 2 3 4 1 2 3 4 ... and octave 0. */
    static std::vector<ArpeggiatorStep> defaultSteps();

    int mode = ArpeggiatorMode::off;
    int patternLength = 8;
    std::vector<ArpeggiatorStep> steps = defaultSteps();
    int fixedVoice = 1;

    bool operator== (const ArpeggiatorSettings& o) const noexcept
    {
        return mode == o.mode && patternLength == o.patternLength && steps == o.steps && fixedVoice == o.fixedVoice;
    }
    bool operator!= (const ArpeggiatorSettings& o) const noexcept { return ! operator== (o); }
};

/** Picks which held note each clip note of a track plays, step by step
    through a short pattern. */
class Arpeggiator
{
public:
    Arpeggiator();

    //==============================================================================
    // Message thread.

    /** Stores the mode; the pattern modes (Up ... Random) rewrite the voices. */
    void setMode (int newMode);

    /** Stores the mode without touching the pattern (the panel switches to
        Custom this way after an octave edit). */
    void setModeDirect (int newMode);

    /** Sets the pattern length (clamped to 1 ... 32) and writes the mode's
        voices over its steps, keeping their octaves. */
    void regenerate (int length);

    /** Sets the pattern length (clamped to 1 ... 32), regenerating the voices
        in the pattern modes. */
    void setPatternLength (int length);

    /** Reads voices from text split at spaces, commas and semicolons (at most
        32; 0 or less becomes 1) and switches to Custom. Text with no numbers
        changes nothing. */
    void setCustomPattern (const juce::String& text);

    /** The voices of the pattern's steps, e.g. "1 2 3 4 1 2 3 4". */
    juce::String patternText() const;

    /** Step values; outside the stored steps these read as a default step. */
    int getStepVoice (int index) const noexcept;
    int getStepOctave (int index) const noexcept;
    ArpeggiatorStep getStep (int index) const noexcept;

    /** Stores the octave clamped to -2 ... +2; an index outside the steps is
        ignored. */
    void setStepOctave (int index, int octave);

    int getMode() const noexcept { return settings.mode; }
    int getPatternLength() const noexcept { return settings.patternLength; }
    int getFixedVoice() const noexcept { return settings.fixedVoice; }

    /** The held note used in mode Off; below 1 becomes 1. */
    void setFixedVoice (int voice);

    const ArpeggiatorSettings& getSettings() const noexcept { return settings; }

    /** An "Arpeggiator" element with mode, patternLength, fixedVoice, voices
        and octaves, in that order. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Restores the settings from an "Arpeggiator" element; a null pointer or
        another tag changes nothing. Leaves stepIndex alone. */
    void fromXml (const juce::XmlElement* element);

    /** Replaces every setting at once (a document change). */
    void setSettings (const ArpeggiatorSettings& newSettings);

    /** The element toXml writes, for plain settings. */
    static std::unique_ptr<juce::XmlElement> settingsToXml (const ArpeggiatorSettings& s);

    /** Reads an "Arpeggiator" element into s as fromXml does; false (and s
        untouched) for a null pointer or another tag. */
    static bool settingsFromXml (const juce::XmlElement* element, ArpeggiatorSettings& s);

    //==============================================================================
    // Audio thread.

    /** The note a step plays from held (ascending), or -1 with nothing held.
        The result may lie outside 0 ... 127 because of the octave shift. */
    int getNote (int step, const int* held, int numHeld) noexcept MORVANE_NONBLOCKING;
    int getNote (int step, const std::vector<int>& held) noexcept;

    /** The mode as the audio thread currently sees it. */
    int getRealtimeMode() noexcept MORVANE_NONBLOCKING;

    /** Moves stepIndex to the next step of the pattern, wrapping at its end. */
    void advanceStep() noexcept MORVANE_NONBLOCKING;

    //==============================================================================
    // Either thread.

    int getStepIndex() const noexcept { return stepIndex.load(); }
    void setStepIndex (int newIndex) noexcept { stepIndex.store (newIndex); }

private:
    void publish();

    ArpeggiatorSettings settings;
    RealtimeSnapshot<ArpeggiatorSettings> snapshot;
    std::atomic<int> stepIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
};
} // namespace morvane
