#pragma once

#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "core/formats/StateBlob.h"

#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (used by runDispatchLoop).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace morvane::test
{
/** Runs the message loop for about ms milliseconds: async updates, timers
    and messages posted from other threads are delivered. */
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Hands the element to the processor as a host would, in a state blob. */
inline void setState (MorvaneVSTProcessor& p, const juce::XmlElement& state)
{
    juce::MemoryBlock blob;
    StateBlob::write (state, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** One event of a rendered MidiBuffer. */
struct Event
{
    int position;
    std::vector<juce::uint8> bytes;

    int status() const { return bytes.empty() ? 0 : bytes[0]; }
    int data1() const { return bytes.size() > 1 ? bytes[1] : -1; }
    int data2() const { return bytes.size() > 2 ? bytes[2] : -1; }
    bool operator== (const Event& o) const { return position == o.position && bytes == o.bytes; }
};

inline std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
{
    std::vector<Event> out;

    for (const auto meta : buffer)
        out.push_back ({ meta.samplePosition, std::vector<juce::uint8> (meta.data, meta.data + meta.numBytes) });

    return out;
}

inline Event ev (int position, std::initializer_list<int> bytes)
{
    Event e { position, {} };
    for (auto b : bytes)
        e.bytes.push_back ((juce::uint8) b);
    return e;
}

inline juce::StringArray loopMidiNames()
{
    juce::StringArray names { "loopMIDI Port" };
    for (int i = 1; i < 16; ++i)
        names.add ("loopMIDI Port " + juce::String (i));
    return names;
}

/** Gives a block's MIDI buffer the room a host's reused buffer has after its
    first blocks, so that the block itself has no reason to allocate (the
    RealtimeSanitizer build reports any allocation inside a block). */
inline void reserveLikeAHost (juce::MidiBuffer& midi) { midi.ensureSize (65536); }

/** A processor on in-memory MIDI devices, by default the 16 loopMIDI cables
    (device i is the port of track i). */
struct ProcessorFixture
{
    explicit ProcessorFixture (juce::StringArray deviceNames = loopMidiNames(), double sampleRate = 44100.0, int blockSize = 512)
    {
        auto owned = std::make_unique<InMemoryMidiOutputBackend> (deviceNames);
        devices = owned.get();
        processor = std::make_unique<MorvaneVSTProcessor> (std::move (owned));
        processor->prepareToPlay (sampleRate, blockSize);
        audio.setSize (2, juce::jmax (blockSize, 8192));
    }

    /** Runs one block of n samples with the given input; returns the output. */
    std::vector<Event> render (int n, const juce::MidiBuffer& in = {})
    {
        juce::MidiBuffer midi (in);
        reserveLikeAHost (midi);
        if (audio.getNumSamples() < n)
            audio.setSize (2, n);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
        processor->processBlock (block, midi);
        return eventsOf (midi);
    }

    Orchestrator& orchestrator() { return *processor->getOrchestrator(); }
    PlaybackEngine& engine() { return *processor->getEngine(); }

    InMemoryMidiOutputBackend* devices = nullptr;
    std::unique_ptr<MorvaneVSTProcessor> processor;
    juce::AudioBuffer<float> audio;
};

inline juce::MidiBuffer midiIn (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer b;
    for (const auto& [pos, m] : events)
        b.addEvent (m, pos);
    return b;
}
} // namespace morvane::test
