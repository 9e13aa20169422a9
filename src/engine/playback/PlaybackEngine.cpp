#include "engine/playback/PlaybackEngine.h"

#include "core/music/Arpeggiator.h"
#include "core/music/Orchestrator.h"

#include <algorithm>
#include <thread>

namespace morvane
{
namespace
{
    constexpr int noteOnStatus = 0x90;
    constexpr int noteOffStatus = 0x80;
    constexpr int controllerStatus = 0xB0;

    // A note is ended a 32nd of a quarter note before its written end.
    constexpr double releaseLead = 0.03125;
} // namespace

PlaybackEngine::PlaybackEngine (MorvaneVSTProcessor& owner, MidiOutputBackend& portBackend)
    : processor (owner), backend (portBackend)
{
    for (int i = 0; i < 16; ++i)
        counters[(size_t) i].channel = i + 1;

    notes.reserve (2048);
    activeNotes.reserve ((size_t) maxActiveNotes);

    ports = std::make_unique<MidiPortBank> (backend);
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
    while (access.exchange (true))
        std::this_thread::yield();
}

//==============================================================================
void PlaybackEngine::prepare (double newSampleRate, int /*blockSize*/)
{
    const MessageScope scope (*this);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    resetNotesUnlocked();
}

void PlaybackEngine::resetNotes()
{
    const MessageScope scope (*this);
    resetNotesUnlocked();
}

void PlaybackEngine::resetNotesUnlocked() noexcept
{
    for (auto& c : counters)
    {
        c.count.fill (0);
        c.distinct = 0;
    }

    activeNotes.clear();
}

void PlaybackEngine::setSchedule (std::vector<PlaybackNote> newNotes, std::vector<PlaybackController> newControllers)
{
    // Equal times keep the order they were handed over in.
    std::stable_sort (newNotes.begin(), newNotes.end(), [] (const auto& a, const auto& b) { return a.startQ < b.startQ; });
    std::stable_sort (newControllers.begin(), newControllers.end(), [] (const auto& a, const auto& b) { return a.timeQ < b.timeQ; });

    if (newNotes.capacity() < 2048)
        newNotes.reserve (2048);

    {
        const MessageScope scope (*this);
        notes.swap (newNotes);
        controllers.swap (newControllers);
    }
    // The old lists are freed here, outside the engine's access.
}

void PlaybackEngine::setArpeggiatorProvider (std::function<Arpeggiator* (int)> provider)
{
    {
        const MessageScope scope (*this);
        arpeggiatorProvider.swap (provider);
    }
}

void PlaybackEngine::closePorts()
{
    std::unique_ptr<MidiPortBank> old;

    {
        const MessageScope scope (*this);
        old = std::move (ports);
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
    return ports != nullptr ? &ports->portForChannel (channel) : nullptr;
}

//==============================================================================
Arpeggiator* PlaybackEngine::arpeggiatorFor (int track) noexcept
{
    if (! arpeggiatorProvider)
        return nullptr;

    auto* arp = arpeggiatorProvider (track);
    return arp != nullptr && arp->getRealtimeMode() != 0 ? arp : nullptr;
}

int PlaybackEngine::offsetOf (double t, double startQ, double samplesPerQuarter, int n) const noexcept
{
    const auto offset = (long long) (samplesPerQuarter * (t - startQ));
    return (int) juce::jlimit (0LL, (long long) juce::jmax (0, n - 1), offset);
}

void PlaybackEngine::send (int type, int channel, int data1, int data2, juce::MidiBuffer& midi, int offset) noexcept
{
    const auto ch = juce::jlimit (1, 16, channel);
    const auto status = type + ch - 1;
    midi.addEvent (juce::MidiMessage (status, data1 & 0x7F, data2 & 0x7F), offset);

    if (portsReady && ports != nullptr)
    {
        auto& port = ports->portForChannel (ch);

        if (port.isOpen())
            port.sendRaw (status, data1, data2, offset);
    }
}

void PlaybackEngine::countNoteOn (int channel, int pitch) noexcept
{
    if (pitch < 0 || pitch > 127)
        return;

    auto& c = counters[(size_t) juce::jlimit (1, 16, channel) - 1];

    if (c.count[(size_t) pitch]++ == 0)
        ++c.distinct;
}

bool PlaybackEngine::countNoteOff (int channel, int pitch) noexcept
{
    if (pitch < 0 || pitch > 127)
        return false;

    auto& c = counters[(size_t) juce::jlimit (1, 16, channel) - 1];
    auto& count = c.count[(size_t) pitch];
    const bool last = count == 1;

    if (count > 0 && --count == 0)
        --c.distinct;

    return last;
}

//==============================================================================
void PlaybackEngine::renderBlock (juce::MidiBuffer& midi, int n, double startQ, double bpm) noexcept
{
    if (revoiceRequested.exchange (false))
        revoice (midi);

    const auto samplesPerQuarter = sampleRate * 60.0 / (bpm > 0.0 ? bpm : 120.0);
    const auto blockEnd = startQ + n / samplesPerQuarter;

    playNotes (midi, startQ, blockEnd, samplesPerQuarter, n);
    playControllers (midi, startQ, blockEnd, samplesPerQuarter, n);
    releaseNotes (midi, blockEnd, samplesPerQuarter, n);
}

void PlaybackEngine::playNotes (juce::MidiBuffer& midi, double startQ, double blockEnd, double samplesPerQuarter, int n) noexcept
{
    const bool orchestrated = orchestrator != nullptr && orchestrator->getMode() == Orchestrator::orchestrator;
    int held[128];
    int numHeld = 0;

    if (orchestrated)
        numHeld = orchestrator->copyHeldNotes (held);

    auto it = std::lower_bound (notes.begin(), notes.end(), startQ, [] (const PlaybackNote& e, double t) { return e.startQ < t; });

    for (; it != notes.end() && it->startQ < blockEnd; ++it)
    {
        const auto& e = *it;

        if (! e.play || e.velocity < 1)
            continue;

        if ((int) activeNotes.size() >= maxActiveNotes)
            continue;

        int note = e.pitch;
        int velocity = juce::jmin (127, e.velocity);

        if (orchestrated)
        {
            if (numHeld == 0)
                continue;

            velocity = juce::jlimit (1, 127, (int) (orchestrator->getLastVelocity() * 127.0f));

            if (auto* arp = arpeggiatorFor (e.trackIndex))
            {
                note = arp->getNote (arp->getStepIndex(), held, numHeld);

                if (note < 0)
                    continue;

                arp->advanceStep();
            }
            else
            {
                note = orchestrator->noteForTrack (e.trackIndex);

                if (note < 0)
                    continue;
            }
        }

        // What sounds is the 7-bit pitch; tracking that one lets it be ended.
        note &= 0x7F;

        send (noteOnStatus, e.trackNumber, note, velocity, midi, offsetOf (e.startQ, startQ, samplesPerQuarter, n));
        countNoteOn (e.trackNumber, note);
        activeNotes.push_back ({ juce::jlimit (1, 16, e.trackNumber), note, e.pitch, e.trackIndex,
                                 orchestrated ? velocity : e.velocity, e.endQ, e.startQ });
    }
}

void PlaybackEngine::playControllers (juce::MidiBuffer& midi, double startQ, double blockEnd, double samplesPerQuarter, int n) noexcept
{
    auto it = std::lower_bound (controllers.begin(), controllers.end(), startQ, [] (const PlaybackController& c, double t) { return c.timeQ < t; });

    for (; it != controllers.end() && it->timeQ < blockEnd; ++it)
        send (controllerStatus, it->trackNumber, it->controller, it->value, midi, offsetOf (it->timeQ, startQ, samplesPerQuarter, n));
}

void PlaybackEngine::releaseNotes (juce::MidiBuffer& midi, double blockEnd, double samplesPerQuarter, int n) noexcept
{
    const auto blockStart = blockEnd - n / samplesPerQuarter;

    // Stable in-place removal keeps the remaining notes in start order.
    auto out = activeNotes.begin();

    for (auto& a : activeNotes)
    {
        // Notes shorter than the lead end where they start, after their
        // note-on, instead of before it.
        const auto release = juce::jmax (a.endQ - releaseLead, a.startQ);

        if (blockEnd < release)
        {
            *out++ = a;
            continue;
        }

        if (countNoteOff (a.channel, a.pitch))
            send (noteOffStatus, a.channel, a.pitch, 0, midi, offsetOf (release, blockStart, samplesPerQuarter, n));
    }

    activeNotes.erase (out, activeNotes.end());
}

void PlaybackEngine::revoice (juce::MidiBuffer& midi) noexcept
{
    if (orchestrator == nullptr || orchestrator->getMode() != Orchestrator::orchestrator || activeNotes.empty())
        return;

    int held[128];
    const auto numHeld = orchestrator->copyHeldNotes (held);

    if (numHeld == 0)
    {
        for (const auto& a : activeNotes)
        {
            if (a.channel < 1 || a.channel > 16)
                continue;

            send (noteOffStatus, a.channel, a.pitch, 0, midi, 0);
            countNoteOff (a.channel, a.pitch);
        }

        activeNotes.clear();
        return;
    }

    for (auto& a : activeNotes)
    {
        if (a.channel < 1 || a.channel > 16 || a.track < 0)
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

        send (noteOffStatus, a.channel, a.pitch, 0, midi, 0);
        countNoteOff (a.channel, a.pitch);
        send (noteOnStatus, a.channel, newPitch, juce::jmin (127, a.velocity), midi, 0);
        countNoteOn (a.channel, newPitch);
        a.pitch = newPitch;
    }
}

void PlaybackEngine::stopAllNotes (juce::MidiBuffer& midi) noexcept
{
    for (const auto& a : activeNotes)
    {
        send (noteOffStatus, a.channel, a.pitch, 0, midi, 0);
        countNoteOff (a.channel, a.pitch);
    }

    activeNotes.clear();

    // The buffer also gets an all-notes-off and a note-off for every pitch
    // still counted on each channel; the ports get one all-notes-off each.
    for (auto& c : counters)
    {
        const auto ch = c.channel;
        midi.addEvent (juce::MidiMessage (controllerStatus + ch - 1, 123, 0), 0);

        for (int pitch = 0; pitch < 128; ++pitch)
            if (c.count[(size_t) pitch] > 0)
                midi.addEvent (juce::MidiMessage (noteOffStatus + ch - 1, pitch, 0), 0);

        c.count.fill (0);
        c.distinct = 0;
    }

    if (portsReady && ports != nullptr)
        ports->allNotesOff();
}
} // namespace morvane
