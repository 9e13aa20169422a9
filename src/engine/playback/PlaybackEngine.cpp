/*
 * Plays sorted note and controller lists against the audio thread's sample count through a
 * PlayClock, writing each event both into the host's MidiBuffer and to per-channel output ports.
 * The message thread swaps in schedules, ports and the arpeggiator provider under the access flag,
 * yielding until it is free; a block scope holds the flag only if it found the flag clear. render
 * handles releases, controllers, note-ons and loop wraps in time order. activeNotes stays sorted
 * by release quarter, and counters track which pitches sound on each channel. Notes ended from the
 * message thread are owed to the host buffer until flushMessageThreadNoteOffs adds them at offset
 * 0.
 */
#include "engine/playback/PlaybackEngine.h"

#include "core/music/Arpeggiator.h"
#include "core/music/Orchestrator.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace morvane
{
namespace
{
    // Status bytes for channel 1; emit adds channel - 1.
    constexpr int noteOnStatus = 0x90;
    constexpr int noteOffStatus = 0x80;
    constexpr int controllerStatus = 0xB0;

    // A note is ended a 32nd of a quarter note before its written end.
    constexpr double releaseLead = 0.03125;

    // Marks "nothing of this kind" in render, so jmin never picks it.
    constexpr auto never = std::numeric_limits<juce::int64>::max();

    double samplesPerQuarterFor (double sampleRate, double bpm) noexcept
    {
        // A tempo of 0 or below falls back to 120 bpm. At 48000 Hz and 120 bpm a quarter is 24000
        // samples.
        return sampleRate * 60.0 / (bpm > 0.0 ? bpm : 120.0);
    }

    int offsetIn (const BlockOutput& out, juce::int64 sample) noexcept
    {
        // Clamps into the block. With blockStart 1000 and 512 samples, sample 1600 lands at 511,
        // and a sample before the block lands at 0.
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, out.numSamples - 1), sample - out.blockStart);
    }
} // namespace

PlaybackEngine::PlaybackEngine (MorvaneVSTProcessor& owner, MidiOutputBackend& portBackend)
    : processor (owner), backend (portBackend)
{
    // counters is indexed by channel - 1.
    for (int i = 0; i < 16; ++i)
        counters[(size_t) i].channel = i + 1;

    notes.reserve (2048);
    activeNotes.reserve ((size_t) maxActiveNotes);

    ports = std::make_unique<MidiPortBank> (backend);
    // emit sends to ports only while this is true.
    portsReady = ports->autoConnect();
}

PlaybackEngine::~PlaybackEngine()
{
    closePorts();
}

//==============================================================================
PlaybackEngine::BlockScope::BlockScope (PlaybackEngine& e) noexcept
    : engine (e), active (! e.access.exchange (true))
{
}

PlaybackEngine::BlockScope::~BlockScope()
{
    // A scope that found the flag already set never owned it, so it does not clear it.
    if (active)
        engine.unlock();
}

PlaybackEngine::MessageScope::MessageScope (PlaybackEngine& e) noexcept : engine (e)
{
    engine.lockFromMessageThread();
}

PlaybackEngine::MessageScope::~MessageScope()
{
    engine.unlock();
}

void PlaybackEngine::lockFromMessageThread() noexcept
{
    // exchange returns the previous value; the loop ends once the flag was clear and is now set by
    // this thread.
    while (access.exchange (true))
        std::this_thread::yield();
}

//==============================================================================
void PlaybackEngine::prepare (double newSampleRate, int /*blockSize*/)
{
    const MessageScope scope (*this);
    endNotesFromMessageThread (false);
    // A rate of 0 or below falls back to 44100. restartNeeded makes the next renderBlock re-anchor
    // the clock.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    restartNeeded = true;
    legacyRunning = false;
}

void PlaybackEngine::resetNotes()
{
    const MessageScope scope (*this);
    endNotesFromMessageThread (false);
}

void PlaybackEngine::stopFromMessageThread()
{
    const MessageScope scope (*this);
    endNotesFromMessageThread (true);
}

void PlaybackEngine::endNotesFromMessageThread (bool allNotesOff) noexcept
{
    const bool portsUsable = portsReady && ports != nullptr;

    for (const auto& a : activeNotes)
    {
        if (portsUsable)
        {
            auto& port = ports->portForChannel (a.channel);

            if (port.isOpen())
                port.sendRaw (noteOffStatus + a.channel - 1, a.pitch, 0);
        }

        // Note-offs are owed to the host only up to the table's size.
        if (numHostNoteOffsOwed < hostNoteOffsOwed.size())
            hostNoteOffsOwed[numHostNoteOffsOwed++] = { (juce::uint8) a.channel, (juce::uint8) a.pitch };
        setSounding (a.channel, a.pitch, false);
    }

    activeNotes.clear();

    if (allNotesOff)
    {
        // Makes the next flush send controller 123, all notes off, on all 16 channels.
        hostAllNotesOffOwed = true;

        if (portsUsable)
            ports->allNotesOff();
    }
}

void PlaybackEngine::flushMessageThreadNoteOffs (BlockOutput& out) noexcept
{
    // The ports had these when the message thread ended the notes.
    for (size_t i = 0; i < numHostNoteOffsOwed; ++i)
        out.midi.addEvent (juce::MidiMessage (noteOffStatus + hostNoteOffsOwed[i].first - 1, hostNoteOffsOwed[i].second, 0), 0);

    // Cleared after the flush, so each owed note-off is sent once.
    numHostNoteOffsOwed = 0;

    if (hostAllNotesOffOwed)
        for (int ch = 1; ch <= 16; ++ch)
            out.midi.addEvent (juce::MidiMessage (controllerStatus + ch - 1, 123, 0), 0);

    hostAllNotesOffOwed = false;
}

void PlaybackEngine::setSchedule (std::vector<PlaybackNote> newNotes, std::vector<PlaybackController> newControllers)
{
    // Equal times keep the order they were handed over in.
    std::stable_sort (newNotes.begin(), newNotes.end(), [] (const auto& a, const auto& b) { return a.startQ < b.startQ; });
    // A stable sort keeps events with equal times in the order they were handed over.
    std::stable_sort (newControllers.begin(), newControllers.end(), [] (const auto& a, const auto& b) { return a.timeQ < b.timeQ; });

    // The list swapped in becomes the engine's, so it gets at least this capacity.
    if (newNotes.capacity() < 2048)
        newNotes.reserve (2048);

    {
        const MessageScope scope (*this);
        // The swap happens under the flag, so a block sees either the old lists or the new ones.
        // scheduleChanged makes the next render reseek both cursors at its current position.
        notes.swap (newNotes);
        controllers.swap (newControllers);
        scheduleChanged = true;
    }
    // The old lists are freed here, outside the engine's access.
}

void PlaybackEngine::setArpeggiatorProvider (std::function<Arpeggiator* (int)> provider)
{
    {
        const MessageScope scope (*this);
        // After the swap the old provider sits in the parameter, which is destroyed after the
        // scope has released the flag.
        arpeggiatorProvider.swap (provider);
    }
}

void PlaybackEngine::closePorts()
{
    std::unique_ptr<MidiPortBank> old;

    {
        const MessageScope scope (*this);
        old = std::move (ports);
        // Cleared with the move, so no block sends to a bank being closed.
        portsReady = false;
    }

    // Closing sends all-notes-off to every open device; no block can use the
    // bank any more, so it happens outside the engine's access.
    if (old != nullptr)
        old->closeAll();
}

bool PlaybackEngine::openPorts (const std::array<int, 16>& deviceIds)
{
    // Devices are opened on a bank the audio thread cannot see yet.
    auto bank = std::make_unique<MidiPortBank> (backend);
    // A failed open still installs the bank, but portsReady is false, so blocks leave it alone.
    const auto ok = bank->openDevices (deviceIds);
    std::unique_ptr<MidiPortBank> old;

    {
        const MessageScope scope (*this);
        old = std::move (ports);
        ports = std::move (bank);
        portsReady = ok;
    }

    if (old != nullptr)
        old->closeAll();

    return ok;
}

bool PlaybackEngine::hasAnyOpenOutput()
{
    const MessageScope scope (*this);
    return ports != nullptr && ports->hasAnyOpenOutput();
}

MidiOutputPort* PlaybackEngine::portForChannel (int channel) noexcept
{
    // Returns null when there is no bank, and takes no flag itself.
    return ports != nullptr ? &ports->portForChannel (channel) : nullptr;
}

//==============================================================================
Arpeggiator* PlaybackEngine::arpeggiatorFor (int track) noexcept
{
    if (! arpeggiatorProvider)
        return nullptr;

    auto* arp = arpeggiatorProvider (track);
    // An arpeggiator counts only when its realtime mode is not 0.
    return arp != nullptr && arp->getRealtimeMode() != 0 ? arp : nullptr;
}

void PlaybackEngine::emit (BlockOutput& out, juce::int64 sample, int type, int channel, int data1, int data2) noexcept
{
    // Out-of-range channels are clamped to 1..16. The buffer event masks both data bytes to 7
    // bits.
    const auto ch = juce::jlimit (1, 16, channel);
    const auto status = type + ch - 1;
    const auto offset = offsetIn (out, sample);
    out.midi.addEvent (juce::MidiMessage (status, data1 & 0x7F, data2 & 0x7F), offset);

    if (portsReady && ports != nullptr)
    {
        auto& port = ports->portForChannel (ch);

        if (port.isOpen())
            port.sendRaw (status, data1, data2, offset);
    }
}

int PlaybackEngine::findSounding (int channel, int pitch) const noexcept
{
    for (size_t i = 0; i < activeNotes.size(); ++i)
        if (activeNotes[i].channel == channel && activeNotes[i].pitch == pitch)
            return (int) i;

    return -1;
}

void PlaybackEngine::setSounding (int channel, int pitch, bool on) noexcept
{
    auto& c = counters[(size_t) juce::jlimit (1, 16, channel) - 1];
    // count only ever holds 0 or 1, so distinct is the number of pitches sounding on the channel.
    auto& count = c.count[(size_t) (pitch & 0x7F)];

    if (on && count == 0)
        ++c.distinct;
    else if (! on && count > 0)
        --c.distinct;

    count = on ? 1 : 0;
}

void PlaybackEngine::insertActive (const ActiveNote& a) noexcept
{
    // After the notes that end at the same time, so equal releases keep start
    // order. The table cannot overflow: one entry per channel and pitch.
    const auto at = std::upper_bound (activeNotes.begin(), activeNotes.end(), a.releaseQ,
                                      [] (double q, const ActiveNote& n) { return q < n.releaseQ; });
    activeNotes.insert (at, a);
}

void PlaybackEngine::endNoteAt (BlockOutput& out, size_t index, juce::int64 sample) noexcept
{
    // A copy, because the entry is erased below.
    const auto a = activeNotes[index];
    emit (out, sample, noteOffStatus, a.channel, a.pitch, 0);
    setSounding (a.channel, a.pitch, false);
    activeNotes.erase (activeNotes.begin() + (std::ptrdiff_t) index);
}

juce::int64 PlaybackEngine::releaseSampleOf (const ActiveNote& a) const noexcept
{
    // A release is never placed before its note-on sample, even when the release quarter falls
    // before it.
    return juce::jmax (clock.sampleOf (a.releaseQ), a.startSample);
}

void PlaybackEngine::seekCursors (double q) noexcept
{
    // The cursor goes to the first note at or after q, so notes that started earlier are not
    // replayed.
    nextNote = (size_t) (std::lower_bound (notes.begin(), notes.end(), q, [] (const PlaybackNote& e, double t) { return e.startQ < t; })
                         - notes.begin());
    nextController = (size_t) (std::lower_bound (controllers.begin(), controllers.end(), q,
                                                 [] (const PlaybackController& c, double t) { return c.timeQ < t; })
                               - controllers.begin());
    scheduleChanged = false;
}

//==============================================================================
void PlaybackEngine::startAt (double q, juce::int64 sample, double bpm) noexcept
{
    // The tempo is set first, so the anchor and seek use the new rate.
    clock.samplesPerQuarter = samplesPerQuarterFor (sampleRate, bpm);
    clock.anchor (q, sample);
    seekCursors (q);
    restartNeeded = false;
}

void PlaybackEngine::setTempo (double bpm, juce::int64 sample) noexcept
{
    clock.setSamplesPerQuarter (samplesPerQuarterFor (sampleRate, bpm), sample);
}

void PlaybackEngine::startNote (BlockOutput& out, const PlaybackNote& e, juce::int64 sample) noexcept
{
    const bool orchestrated = orchestrator != nullptr && orchestrator->getMode() == Orchestrator::orchestrator;
    int note = e.pitch;
    // Velocity is capped at 127; a muted note, or one with velocity below 1, plays nothing.
    int velocity = juce::jmin (127, e.velocity);

    if (! e.play || e.velocity < 1)
        return;

    if (orchestrated)
    {
        int held[128];
        const auto numHeld = orchestrator->copyHeldNotes (held);

        if (numHeld == 0)
            return;

        // The last velocity is scaled from 0..1, so 0.5 gives 63, kept within 1..127.
        velocity = juce::jlimit (1, 127, (int) (orchestrator->getLastVelocity() * 127.0f));

        if (auto* arp = arpeggiatorFor (e.trackIndex))
        {
            // The step advances only when the arpeggiator returned a note.
            note = arp->getNote (arp->getStepIndex(), held, numHeld);

            if (note < 0)
                return;

            arp->advanceStep();
        }
        else
        {
            note = orchestrator->noteForTrack (e.trackIndex);

            if (note < 0)
                return;
        }
    }

    // What sounds is the 7-bit pitch; tracking that one lets it be ended.
    note &= 0x7F;
    // Track numbers map to channels 1..16.
    const auto channel = juce::jlimit (1, 16, e.trackNumber);

    // A pitch still sounding on the channel is ended first: its own note-off
    // is never lost to the newer note.
    if (const auto older = findSounding (channel, note); older >= 0)
        endNoteAt (out, (size_t) older, sample);

    emit (out, sample, noteOnStatus, channel, note, velocity);
    setSounding (channel, note, true);
    // An orchestrated note stores the velocity it played at, so a revoice repeats it. The release
    // is a 32nd of a quarter before the end, but never before the start: start 2 and end 3 give
    // 2.96875, while end 2.01 gives 2.
    insertActive ({ channel, note, e.pitch, e.trackIndex, orchestrated ? velocity : e.velocity, e.endQ, e.startQ,
                    juce::jmax (e.endQ - releaseLead, e.startQ), sample });
}

void PlaybackEngine::render (BlockOutput& out, juce::int64 from, juce::int64 to, const LoopRange& loop) noexcept
{
    if (scheduleChanged)
        seekCursors (clock.positionAt (from));

    // A loop shorter than a sample would never let the walk move on.
    const bool looping = loop.enabled && (loop.endQ - loop.startQ) * clock.samplesPerQuarter >= 1.0;
    // A loop is ignored unless it spans at least one sample: at 24000 samples per quarter, 0.00001
    // quarters is only 0.24 samples.
    auto cur = from;

    for (;;)
    {
        // The next thing to happen of each kind; at one sample a release goes
        // before a controller, a controller before a note-on, and all of them
        // before the loop restarts.
        auto releaseAt = never, controllerAt = never, noteAt = never, wrapAt = never;

        // While looping, anything at or after the loop end is left for the wrap to handle.
        if (! activeNotes.empty() && ! (looping && activeNotes.front().releaseQ >= loop.endQ))
            releaseAt = juce::jmax (cur, releaseSampleOf (activeNotes.front()));

        if (nextController < controllers.size() && ! (looping && controllers[nextController].timeQ >= loop.endQ))
            controllerAt = juce::jmax (cur, clock.sampleOf (controllers[nextController].timeQ));

        if (nextNote < notes.size() && ! (looping && notes[nextNote].startQ >= loop.endQ))
            noteAt = juce::jmax (cur, clock.sampleOf (notes[nextNote].startQ));

        if (looping)
            wrapAt = juce::jmax (cur, clock.sampleOf (loop.endQ));

        const auto next = juce::jmin (juce::jmin (releaseAt, controllerAt), juce::jmin (noteAt, wrapAt));

        // to is exclusive; an event at to waits for the next call.
        if (next >= to)
            break;

        cur = next;

        // The order of these checks sets the tie order given above.
        if (releaseAt == next)
        {
            // The front entry has the earliest release.
            endNoteAt (out, 0, next);
        }
        else if (controllerAt == next)
        {
            const auto& c = controllers[nextController++];
            emit (out, next, controllerStatus, c.trackNumber, c.controller, c.value);
        }
        else if (noteAt == next)
        {
            startNote (out, notes[nextNote++], next);
        }
        else
        {
            // Notes still sounding at the loop end end there; the rest plays
            // from the loop start, at the exact sample of the loop end.
            endSoundingNotes (out, next);

            // Normally the clock jumps at the fractional sample of the loop end. If that sample is
            // already behind, the clock re-anchors at the current sample.
            if (clock.sampleOf (loop.endQ) >= next)
                clock.jump (loop.endQ, loop.startQ);
            else
                clock.anchor (loop.startQ, next); // the play head was already past the end

            // Both cursors restart at the loop start.
            seekCursors (loop.startQ);
        }
    }
}

void PlaybackEngine::endSoundingNotes (BlockOutput& out, juce::int64 sample) noexcept
{
    for (const auto& a : activeNotes)
    {
        emit (out, sample, noteOffStatus, a.channel, a.pitch, 0);
        setSounding (a.channel, a.pitch, false);
    }

    activeNotes.clear();
}

// Re-pitches sounding notes to what the orchestrator or arpeggiator now gives for their tracks.
// With no held notes, every sounding note ends instead.
void PlaybackEngine::revoiceAt (BlockOutput& out, juce::int64 sample) noexcept
{
    if (orchestrator == nullptr || orchestrator->getMode() != Orchestrator::orchestrator || activeNotes.empty())
        return;

    int held[128];
    const auto numHeld = orchestrator->copyHeldNotes (held);

    if (numHeld == 0)
    {
        endSoundingNotes (out, sample);
        return;
    }

    for (size_t i = 0; i < activeNotes.size(); ++i)
    {
        auto& a = activeNotes[i];

        // Entries marked -1 earlier in this loop, and entries with no track, are skipped.
        if (a.pitch < 0 || a.track < 0)
            continue;

        int newPitch;

        if (auto* arp = arpeggiatorFor (a.track))
            newPitch = arp->getNote (arp->getStepIndex(), held, numHeld);
        else
            newPitch = orchestrator->noteForTrack (a.track);

        if (newPitch < 0)
            continue;

        newPitch &= 0x7F;

        if (newPitch == a.pitch)
            continue;

        emit (out, sample, noteOffStatus, a.channel, a.pitch, 0);
        setSounding (a.channel, a.pitch, false);

        // Another note already on the new pitch ends; it is dropped below.
        for (auto& other : activeNotes)
        {
            if (&other != &a && other.channel == a.channel && other.pitch == newPitch)
            {
                emit (out, sample, noteOffStatus, other.channel, other.pitch, 0);
                // The counter is left set, because note a takes this pitch on the same channel
                // just below.
                other.pitch = -1;
            }
        }

        emit (out, sample, noteOnStatus, a.channel, newPitch, juce::jmin (127, a.velocity));
        setSounding (a.channel, newPitch, true);
        a.pitch = newPitch;
    }

    // Removes every entry whose note was ended by a revoice collision.
    activeNotes.erase (std::remove_if (activeNotes.begin(), activeNotes.end(), [] (const ActiveNote& n) { return n.pitch < 0; }),
                       activeNotes.end());
}

void PlaybackEngine::stopAllNotes (BlockOutput& out, juce::int64 sample) noexcept
{
    endSoundingNotes (out, sample);

    // The buffer also gets an all-notes-off on each channel; the ports get
    // one all-notes-off each.
    for (int ch = 1; ch <= 16; ++ch)
        out.midi.addEvent (juce::MidiMessage (controllerStatus + ch - 1, 123, 0), offsetIn (out, sample));

    if (portsReady && ports != nullptr)
        ports->allNotesOff();
}

//==============================================================================
void PlaybackEngine::renderBlock (juce::MidiBuffer& midi, int n, double startQ, double bpm) noexcept
{
    // The output starts at the engine's own running sample count, not a host sample.
    BlockOutput out { midi, legacySample, n };
    const auto spq = samplesPerQuarterFor (sampleRate, bpm);

    // The clock re-anchors when it was not running, after prepare, on a tempo change, or when the
    // host's position differs from where the clock places this sample by more than 1e-9 quarters.
    if (! legacyRunning || restartNeeded || spq != clock.samplesPerQuarter
        || std::abs (clock.positionAt (legacySample) - startQ) > 1.0e-9)
    {
        startAt (startQ, legacySample, bpm);
        legacyRunning = true;
    }

    // exchange clears the request, so each request revoices once.
    if (revoiceRequested.exchange (false))
        revoiceAt (out, legacySample);

    render (out, legacySample, legacySample + n, {});
    legacySample += n;
}

void PlaybackEngine::stopAllNotes (juce::MidiBuffer& midi) noexcept
{
    // A one-sample block starting at sample 0, so every event lands at offset 0.
    BlockOutput out { midi, 0, 1 };
    stopAllNotes (out, 0);
}
} // namespace morvane
