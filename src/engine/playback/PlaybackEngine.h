#pragma once

#include "core/model/PlaybackEvents.h"
#include "core/base/Realtime.h"
#include "engine/ports/MidiOutputBackend.h"
#include "engine/ports/MidiPortBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace morvane
{
class Arpeggiator;
class MorvaneVSTProcessor;
class Orchestrator;

/** Plays the playback snapshot into each audio block and to the per-channel
    output ports, re-pitching notes through the orchestrator or a track's
    arpeggiator in orchestrator mode, and counts sounding notes per channel so
    overlapping notes of one pitch are ended once.

    Threads. The schedule, the sounding notes, the counters, the port bank and
    the arpeggiator provider are shared by the audio thread (renderBlock and a
    key-release stop) and the message thread (hand-over, stop, prepare,
    re-routing). They are guarded by one flag, the engine's "access":
    - the audio thread only ever tries to take it (BlockScope); when the
      message thread holds it, the block plays nothing and the processor keeps
      the transport where it is, so no note is lost, only delayed one block;
    - the message thread spins (yielding) until it gets it, which takes at
      most the time the audio thread spends on one block. Everything it does
      while holding it is short; new schedules are built and old ones freed
      outside.
    The audio path never blocks, locks a mutex or allocates in a normal block:
    the lists have room reserved and a full list of sounding notes refuses a
    new note instead of growing. */
class PlaybackEngine
{
public:
    /** Room for sounding notes; a note that would exceed it is not started. */
    static constexpr int maxActiveNotes = 1024;

    struct ActiveNote
    {
        int channel = 1;
        int pitch = 0;
        int writtenPitch = 0;
        int track = 0;
        int velocity = 0;
        double endQ = 0.0;
        double startQ = 0.0; // the release never comes before the start
    };

    struct ChannelNoteCounter
    {
        int channel = 1;
        std::array<int, 128> count {};
        int distinct = 0;
    };

    PlaybackEngine (MorvaneVSTProcessor& owner, MidiOutputBackend& portBackend);
    ~PlaybackEngine();

    void setOrchestrator (Orchestrator* o) noexcept { orchestrator = o; }

    //==============================================================================
    /** Audio thread: holds the engine for one block if the message thread
        does not have it. */
    class BlockScope
    {
    public:
        explicit BlockScope (PlaybackEngine& e) noexcept MORVANE_NONBLOCKING;
        ~BlockScope();
        bool isActive() const noexcept { return active; }

    private:
        PlaybackEngine& engine;
        bool active;
        JUCE_DECLARE_NON_COPYABLE (BlockScope)
    };

    /** Message thread: holds the engine, waiting for a running block to end. */
    class MessageScope
    {
    public:
        explicit MessageScope (PlaybackEngine& e) noexcept;
        ~MessageScope();

    private:
        PlaybackEngine& engine;
        JUCE_DECLARE_NON_COPYABLE (MessageScope)
    };

    //==============================================================================
    // Called while holding the engine (a BlockScope or a MessageScope).

    void renderBlock (juce::MidiBuffer& midi, int numSamples, double startQ, double bpm) noexcept MORVANE_NONBLOCKING;
    void stopAllNotes (juce::MidiBuffer& midi) noexcept MORVANE_NONBLOCKING;

    /** The port of a channel (clamped to 1-16), or nullptr without a bank. */
    MidiOutputPort* portForChannel (int channel) noexcept MORVANE_NONBLOCKING;
    bool arePortsReady() const noexcept { return portsReady; }

    //==============================================================================
    // Message thread; each takes the engine itself.

    void prepare (double sampleRate, int blockSize);
    void resetNotes();
    void setSchedule (std::vector<PlaybackNote> notes, std::vector<PlaybackController> controllers);
    void setArpeggiatorProvider (std::function<Arpeggiator* (int)> provider);
    void closePorts();
    bool openPorts (const std::array<int, 16>& deviceIds);
    /** True when some track's output has a device open (for the header's warning). */
    bool hasAnyOpenOutput();

    /** Set by the editor when the held chord changed during playback; the next
        block re-pitches the sounding notes. */
    std::atomic<bool> revoiceRequested { false };

    //==============================================================================
    // Inspection, for the editor and tests (message thread, or a quiet engine).

    int getNumActiveNotes() const noexcept { return (int) activeNotes.size(); }
    const std::vector<ActiveNote>& getActiveNotes() const noexcept { return activeNotes; }
    const ChannelNoteCounter& getCounter (int channel) const noexcept { return counters[(size_t) juce::jlimit (1, 16, channel) - 1]; }
    const std::vector<PlaybackNote>& getScheduledNotes() const noexcept { return notes; }
    const std::vector<PlaybackController>& getScheduledControllers() const noexcept { return controllers; }
    double getSampleRate() const noexcept { return sampleRate; }
    MidiOutputBackend& getPortBackend() noexcept { return backend; }

private:
    void lockFromMessageThread() noexcept;
    void unlock() noexcept { access.store (false); }

    Arpeggiator* arpeggiatorFor (int track) noexcept MORVANE_NONBLOCKING;
    int offsetOf (double t, double startQ, double samplesPerQuarter, int n) const noexcept MORVANE_NONBLOCKING;
    void send (int status, int channel, int data1, int data2, juce::MidiBuffer& midi, int offset) noexcept MORVANE_NONBLOCKING;
    void countNoteOn (int channel, int pitch) noexcept MORVANE_NONBLOCKING;
    bool countNoteOff (int channel, int pitch) noexcept MORVANE_NONBLOCKING;

    void playNotes (juce::MidiBuffer& midi, double startQ, double blockEnd, double samplesPerQuarter, int n) noexcept MORVANE_NONBLOCKING;
    void playControllers (juce::MidiBuffer& midi, double startQ, double blockEnd, double samplesPerQuarter, int n) noexcept MORVANE_NONBLOCKING;
    void releaseNotes (juce::MidiBuffer& midi, double blockEnd, double samplesPerQuarter, int n) noexcept MORVANE_NONBLOCKING;
    void revoice (juce::MidiBuffer& midi) noexcept MORVANE_NONBLOCKING;
    void resetNotesUnlocked() noexcept;

    MorvaneVSTProcessor& processor;
    MidiOutputBackend& backend;
    Orchestrator* orchestrator = nullptr;
    std::function<Arpeggiator* (int)> arpeggiatorProvider;
    std::unique_ptr<MidiPortBank> ports;
    bool portsReady = false;
    std::array<ChannelNoteCounter, 16> counters;
    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    std::vector<ActiveNote> activeNotes;
    double sampleRate = 44100.0;

    std::atomic<bool> access { false };

    JUCE_DECLARE_NON_COPYABLE (PlaybackEngine)
};
} // namespace morvane
