#pragma once

#include "core/base/Realtime.h"
#include "core/base/RealtimeSnapshot.h"
#include "core/music/Scale.h"
#include "core/music/TrackSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace morvane
{
/** Spreads a chord held on the MIDI input over the tracks: one note per track,
    chosen by voice register, fitted into the track instrument's range, shifted
    by its octave offset and snapped to the scale.

    Threads. The audio thread calls noteOn, noteOff, noteForTrack and the
    realtime getters; the message thread calls everything else. Nothing here
    locks, and nothing the audio thread calls allocates:
    - The message thread owns the master settings (scale, track settings,
      onChange). Every change publishes an immutable copy through a
      RealtimeSnapshot; the audio thread reads the newest copy and old copies
      are freed on the message thread.
    - The held notes are a 128-bit set in two atomic words, so both threads can
      change them (noteOn/noteOff on the audio thread, clearHeldNotes on the
      message thread) without a lock.
    - mode and lastVelocity are atomics.
    - The assignment is a cache owned by the audio thread (the only caller of
      noteForTrack). It is recomputed when the held notes changed (the atomic
      dirty flag) or a new settings copy arrived.
    - onChange runs on whichever thread made the change: the copy in the
      published settings on the audio thread, the master on the message thread.
      Its handler may only set atomics and post a message. */
class Orchestrator
{
public:
    enum Mode
    {
        sequencer = 0,
        orchestrator = 1
    };

    /** Track settings beyond this count are ignored; the program uses 1-16. */
    static constexpr int maxTracks = 256;

    /** Voice slot order of the distributed chord. */
    enum Slot { s1, s2, s3, a1, a2, t1, t2, b, numSlots };

    Orchestrator();
    ~Orchestrator();

    //==============================================================================
    // Audio thread

    /** Records the velocity (0-1) and adds the note to the held notes. */
    void noteOn (int note, float velocity) noexcept MORVANE_NONBLOCKING;
    void noteOff (int note) noexcept MORVANE_NONBLOCKING;

    /** The note assigned to a track index, -1 when there is none. */
    int noteForTrack (int track) noexcept MORVANE_NONBLOCKING;

    /** The track count as the audio thread sees it. */
    int getRealtimeNumTracks() noexcept MORVANE_NONBLOCKING;

    //==============================================================================
    // Either thread

    int getMode() const noexcept { return mode.load(); }
    float getLastVelocity() const noexcept { return lastVelocity.load(); }
    int getNumHeldNotes() const noexcept;

    /** Writes the held notes, ascending, into dest (room for 128); returns the count. */
    int copyHeldNotes (int* dest) const noexcept MORVANE_NONBLOCKING;
    std::vector<int> getHeldNotes() const;

    //==============================================================================
    // Message thread

    void setOnChange (std::function<void()> handler);
    void clearHeldNotes();
    void setMode (int newMode);
    void setScale (int root, int scaleMode);
    int getRootNote() const noexcept { return rootNote; }
    int getScaleMode() const noexcept { return scaleMode; }

    void setRegister (int track, int voiceRegister);
    void setOctaveOffset (int track, int offset);
    void setInstrument (int track, int instrument);
    int getRegister (int track) const noexcept { return master.tracks.getRegister (track); }
    int getOctaveOffset (int track) const noexcept { return master.tracks.getOctaveOffset (track); }
    int getInstrument (int track) const noexcept { return master.tracks.getInstrument (track); }
    int getNumTracks() const noexcept { return master.tracks.size(); }

    void ensureTracks (int n);
    void resetTracks (int n);

    std::unique_ptr<juce::XmlElement> toXml() const;
    void fromXml (const juce::XmlElement* element);

    /** Takes a document's scale and per-track settings in one change; does
        nothing when they equal the current ones. */
    void applySettings (int root, int scaleMode, const TrackSettings& tracks);

    /** The element toXml writes, for plain values. */
    static std::unique_ptr<juce::XmlElement> settingsToXml (int mode, int root, int scaleMode, const TrackSettings& tracks);

    /** The slot notes for an ascending list of distinct held notes. */
    static std::array<int, numSlots> distributeVoices (const int* held, int numHeld) noexcept;

    /** The slot a track of the given register takes when it is the k-th
        (0-based) track of that register; -1 for no slot. */
    static int slotForRegister (int voiceRegister, int k) noexcept;

private:
    struct Settings
    {
        Scale scale;
        TrackSettings tracks;
        std::function<void()> onChange;
    };

    void publish();
    void notifyFromMessageThread();
    const Settings& readRealtime() noexcept;
    void setHeld (int note, bool held) noexcept MORVANE_NONBLOCKING;
    void recomputeAssignment (const Settings& s) noexcept MORVANE_NONBLOCKING;

    Settings master;
    int rootNote = 0;
    int scaleMode = 1;
    RealtimeSnapshot<Settings> realtime;

    std::atomic<int> mode { sequencer };
    std::atomic<float> lastVelocity { 0.8f };
    std::atomic<juce::uint64> heldBits[2] {};
    std::atomic<bool> dirty { true };

    // Owned by the audio thread. settingsArrived remembers a new settings copy
    // taken by any audio-thread read until noteForTrack has recomputed.
    std::array<int, maxTracks> assignment {};
    int assignmentSize = 0;
    bool settingsArrived = true;

    JUCE_DECLARE_NON_COPYABLE (Orchestrator)
};
} // namespace morvane
