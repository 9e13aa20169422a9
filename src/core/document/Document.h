#pragma once

#include "core/model/Clip.h"
#include "core/model/Timing.h"
#include "core/music/Arpeggiator.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace morvane
{
/** One track of the document: the instrument it stands for, its voice
    register and octave offset, its arpeggiator and the MIDI output device
    it is routed to (empty: the automatic choice). */
struct TrackState
{
    int voiceRegister = 0;
    int instrument = 0;
    int octaveOffset = 0;
    ArpeggiatorSettings arpeggiator;
    juce::String outputDevice;

    bool operator== (const TrackState& o) const noexcept
    {
        return voiceRegister == o.voiceRegister && instrument == o.instrument && octaveOffset == o.octaveOffset
               && arpeggiator == o.arpeggiator && outputDevice == o.outputDevice;
    }
    bool operator!= (const TrackState& o) const noexcept { return ! operator== (o); }
};

/** The whole working state of Morvane as plain values: what the user made
    and what they chose. The processor owns one; the editor and panels draw
    it and change it only through DocumentModel. */
struct Document
{
    static constexpr int maxTracks = 16;
    static constexpr double minTempo = Timing::minTempoBpm;
    static constexpr double maxTempo = Timing::maxTempoBpm;

    /** Four tracks, Soprano, Alto, Tenor and Bass, no clips, SEQUENCER, the
        "Free" scale, 120 BPM in 4/4. */
    Document();

    std::vector<TrackState> tracks;
    std::vector<Clip> clips;

    int mode = 0; // 0 SEQUENCER, 1 ORCHESTRATOR
    int rootNote = 0;
    int scaleMode = 0;

    bool loopEnabled = false;
    double loopStartQ = 0.0;
    double loopEndQ = 16.0;

    double tempoBpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    int gridId = 3; // the "Q:" box item, 1/16
    int visibleBars = 32;

    juce::String midiFolderPath;

    int numTracks() const noexcept { return (int) tracks.size(); }

    Timing timing() const noexcept { return { tempoBpm, timeSigNumerator, timeSigDenominator }; }

    /** Pointers to the clips, for the arrangement rules and writers. */
    std::vector<const Clip*> clipPointers() const;

    /** Adds tracks (each with the register for its place) until there are
        wanted of them, at most maxTracks; never removes one. */
    void growTracks (int wanted);

    /** Takes a file's or score's tempo and time signature. */
    void setTiming (const Timing& t) noexcept;

    /** The register a track at this index takes when it is added. */
    static int defaultRegister (int trackIndex) noexcept { return trackIndex % 4; }

    bool operator== (const Document& o) const noexcept;
    bool operator!= (const Document& o) const noexcept { return ! operator== (o); }

    /** The span of all clips [start, end) in quarters; false without clips. */
    bool clipSpan (double& startQ, double& endQ) const noexcept;
};
} // namespace morvane
