#pragma once

#include "core/model/PlaybackEvents.h"
#include "core/base/Realtime.h"
#include "engine/ports/MidiOutputBackend.h"
#include "engine/ports/MidiPortBank.h"
#include "engine/playback/PlayClock.h"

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

/** Where a block's events go: the host's buffer (offsets from blockStart,
    a sample of the engine's running count) and the ports. */
struct BlockOutput
{
    juce::MidiBuffer& midi;
    juce::int64 blockStart = 0;
    int numSamples = 1;
};

/** A loop as the audio thread read it for one block. */
struct LoopRange
{
    bool enabled = false;
    double startQ = 0.0;
    double endQ = 16.0;
};

/** Plays the playback snapshot into each audio block and to the per-channel
    output ports, re-pitching notes through the orchestrator or a track's
    arpeggiator in orchestrator mode.

    Timing. Events are placed on samples of a running count through a
    PlayClock, so a session gives the same events at the same samples whatever
    the block sizes. Within a block the events are emitted in sample order and,
    at one sample, note-offs before controllers before note-ons; the buffer and
    the ports get them in that same order. A block that crosses the loop end
    ends the notes still sounding at the loop-end sample and plays on from the
    loop start in the same block.

    Sounding notes. At most one note sounds per channel and pitch: a note that
    starts on a pitch still sounding on its channel ends the older one first,
    so every note-on has its own note-off and none is swallowed. The table of
    sounding notes therefore never holds more than 16 x 128 entries, which are
    reserved up front.

    Threads. The schedule, the sounding notes, the counters, the port bank and
    the arpeggiator provider are shared by the audio thread (rendering and a
    key-release stop) and the message thread (hand-over, stop, prepare,
    re-routing). They are guarded by one flag, the engine's "access":
    - the audio thread only ever tries to take it (BlockScope); when the
      message thread holds it, the block plays nothing and the processor keeps
      the transport where it is, so no note is lost, only delayed one block;
    - the message thread spins (yielding) until it gets it, which takes at
      most the time the audio thread spends on one block. Everything it does
      while holding it is short; new schedules are built and old ones freed
      outside.
    Notes ended from the message thread (stop, prepare, release) get their
    note-offs on the ports at once and in the host buffer of the next block. */
class PlaybackEngine
{
public:
    /** One note per channel and pitch can sound. */
    static constexpr int maxActiveNotes = 16 * 128;

    struct ActiveNote
    {
        int channel = 1;
        int pitch = 0;
        int writtenPitch = 0;
        int track = 0;
        int velocity = 0;
        double endQ = 0.0;
        double startQ = 0.0;
        double releaseQ = 0.0;      // the note-off time; never before the start
        juce::int64 startSample = 0; // the release never comes before it
    };

    struct ChannelNoteCounter
    {
        int channel = 1;
        std::array<int, 128> count {}; // 1 while the pitch sounds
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
    // Audio thread, holding the engine: the processor's transport.

    /** Starts playing quarter q at the given sample. Sounding notes are left
        alone; end them first where the play head jumps. */
    void startAt (double q, juce::int64 sample, double bpm) noexcept MORVANE_NONBLOCKING;
    /** A new tempo from the given sample on. */
    void setTempo (double bpm, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    /** Plays the samples [from, to) of the running count. */
    void render (BlockOutput& out, juce::int64 from, juce::int64 to, const LoopRange& loop) noexcept MORVANE_NONBLOCKING;
    /** Note-offs for every sounding note at the given sample. */
    void endSoundingNotes (BlockOutput& out, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    /** Re-pitches the sounding orchestrated notes to the held chord. */
    void revoiceAt (BlockOutput& out, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    /** Ends every sounding note and sends all-notes-off on every channel. */
    void stopAllNotes (BlockOutput& out, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    /** The note-offs of notes ended from the message thread, for the host. */
    void flushMessageThreadNoteOffs (BlockOutput& out) noexcept MORVANE_NONBLOCKING;
    double positionAt (juce::int64 sample) const noexcept { return clock.positionAt (sample); }
    /** True after prepare until the transport is started again. */
    bool needsRestart() const noexcept { return restartNeeded; }

    // Compatibility entry points for a caller that keeps its own position:
    // a block of n samples from quarter startQ (the clock is re-anchored when
    // startQ is not where the previous block ended), and a stop at offset 0.
    void renderBlock (juce::MidiBuffer& midi, int numSamples, double startQ, double bpm) noexcept MORVANE_NONBLOCKING;
    void stopAllNotes (juce::MidiBuffer& midi) noexcept MORVANE_NONBLOCKING;

    /** The port of a channel (clamped to 1-16), or nullptr without a bank. */
    MidiOutputPort* portForChannel (int channel) noexcept MORVANE_NONBLOCKING;
    bool arePortsReady() const noexcept { return portsReady; }

    //==============================================================================
    // Message thread; each takes the engine itself.

    /** Stores the sample rate and ends the sounding notes. */
    void prepare (double sampleRate, int blockSize);
    /** Ends the sounding notes (ports now, host buffer next block). */
    void resetNotes();
    /** Stop: ends the sounding notes and sends all-notes-off everywhere. */
    void stopFromMessageThread();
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
    void emit (BlockOutput& out, juce::int64 sample, int type, int channel, int data1, int data2) noexcept MORVANE_NONBLOCKING;
    void seekCursors (double q) noexcept MORVANE_NONBLOCKING;
    juce::int64 releaseSampleOf (const ActiveNote& a) const noexcept MORVANE_NONBLOCKING;
    void startNote (BlockOutput& out, const PlaybackNote& e, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    void endNoteAt (BlockOutput& out, size_t index, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    void insertActive (const ActiveNote& a) noexcept MORVANE_NONBLOCKING;
    int findSounding (int channel, int pitch) const noexcept MORVANE_NONBLOCKING;
    void setSounding (int channel, int pitch, bool on) noexcept MORVANE_NONBLOCKING;
    void endNotesFromMessageThread (bool allNotesOff) noexcept;

    MorvaneVSTProcessor& processor;
    MidiOutputBackend& backend;
    Orchestrator* orchestrator = nullptr;
    std::function<Arpeggiator* (int)> arpeggiatorProvider;
    std::unique_ptr<MidiPortBank> ports;
    bool portsReady = false;
    std::array<ChannelNoteCounter, 16> counters;
    std::vector<PlaybackNote> notes;
    std::vector<PlaybackController> controllers;
    std::vector<ActiveNote> activeNotes; // ascending releaseQ
    double sampleRate = 44100.0;

    // The audio thread's place in the schedule.
    PlayClock clock;
    size_t nextNote = 0, nextController = 0;
    bool scheduleChanged = false;
    bool restartNeeded = false;
    juce::int64 legacySample = 0; // renderBlock's own running count
    bool legacyRunning = false;

    // Notes ended from the message thread, still owed to the host buffer, in
    // the order the ports got them. Between two blocks at most one note per
    // channel and pitch can be owed.
    std::array<std::pair<juce::uint8, juce::uint8>, maxActiveNotes> hostNoteOffsOwed {};
    size_t numHostNoteOffsOwed = 0;
    bool hostAllNotesOffOwed = false;

    std::atomic<bool> access { false };

    JUCE_DECLARE_NON_COPYABLE (PlaybackEngine)
};
} // namespace morvane
