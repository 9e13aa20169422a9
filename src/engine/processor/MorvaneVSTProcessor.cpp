#include "engine/processor/MorvaneVSTProcessor.h"

#include "core/document/DocumentState.h"
#include "engine/ports/CombinedMidiOutputBackend.h"
#include "engine/ports/JuceMidiOutputBackend.h"
#include "engine/ports/VirtualMidiOutputBackend.h"
#include "engine/processor/DocumentSync.h"
#if JUCE_LINUX
 #include "engine/ports/JackMidiOutputBackend.h"
#endif

#include <cmath>
#include <optional>

namespace morvane
{
namespace
{
    // Room kept in the block's buffers so that ordinary blocks never grow them.
    constexpr int midiBufferReserveBytes = 65536;

    std::unique_ptr<MidiOutputBackend> makeDefaultBackend()
    {
        std::vector<std::unique_ptr<MidiOutputBackend>> parts;

       #if JUCE_LINUX
        // Linux DAWs record from JACK: with a server running, the tracks get
        // JACK ports of their own, listed first and chosen by default. Where
        // an ALSA sequencer exists, virtual outputs per track are offered too.
        if (auto jack = JackMidiOutputBackend::connect())
            parts.push_back (std::move (jack));

        if (VirtualMidiOutputBackend::isAvailable())
            parts.push_back (std::make_unique<VirtualMidiOutputBackend>());
       #endif

        if (parts.empty())
            return std::make_unique<JuceMidiOutputBackend>();

        parts.push_back (std::make_unique<JuceMidiOutputBackend>());
        return std::make_unique<CombinedMidiOutputBackend> (std::move (parts));
    }
} // namespace

MorvaneVSTProcessor::MorvaneVSTProcessor()
    : MorvaneVSTProcessor (makeDefaultBackend())
{
}

MorvaneVSTProcessor::MorvaneVSTProcessor (std::unique_ptr<MidiOutputBackend> backend)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      portBackend (std::move (backend))
{
    engine = std::make_unique<PlaybackEngine> (*this, *portBackend);
    orchestrator = std::make_unique<Orchestrator>();
    engine->setOrchestrator (orchestrator.get());
    reserveOutput();

    for (auto& a : arpeggiators)
        a = std::make_unique<Arpeggiator>();

    // The arpeggiators live as long as the processor, so the audio thread may
    // hold one across a block whatever the message thread does to the tracks.
    engine->setArpeggiatorProvider ([this] (int index) -> Arpeggiator*
                                    {
                                        if (index < 0 || index >= numTracks.load (std::memory_order_relaxed))
                                            return nullptr;
                                        return arpeggiators[(size_t) index].get();
                                    });

    // Runs on the audio thread: atomics only.
    orchestrator->setOnChange ([this]
                               {
                                   if (engine != nullptr && playing.load())
                                       engine->revoiceRequested.store (true);
                                   inputChanged.store (true);
                               });

    documentSync = std::make_unique<DocumentSync> (*this, documentModel);
    publishDocument (documentModel.get());
    documentSync->applyNow();
}

MorvaneVSTProcessor::~MorvaneVSTProcessor()
{
    aliveToken.reset();
    documentSync.reset();

    if (engine != nullptr)
    {
        engine->setArpeggiatorProvider (nullptr);
        engine->setOrchestrator (nullptr);
    }

    if (orchestrator != nullptr)
        orchestrator->setOnChange (nullptr);

    orchestrator.reset();
    engine.reset();
}

//==============================================================================
void MorvaneVSTProcessor::publishDocument (const Document& d)
{
    auto copy = std::make_shared<const Document> (d);
    std::shared_ptr<const Document> old;

    {
        const std::lock_guard<std::mutex> lock (publishedLock);
        old = std::move (published);
        published = std::move (copy);
    }
}

std::shared_ptr<const Document> MorvaneVSTProcessor::getPublishedDocument() const
{
    const std::lock_guard<std::mutex> lock (publishedLock);
    return published;
}

std::unique_ptr<juce::XmlElement> MorvaneVSTProcessor::getStateXml() const
{
    return DocumentState::toXml (*getPublishedDocument());
}

void MorvaneVSTProcessor::flushDocumentChanges()
{
    if (documentSync != nullptr)
        documentSync->flushSchedule();
}

void MorvaneVSTProcessor::applyDocumentSettings (const Document& d)
{
    const auto n = d.numTracks();

    if (orchestrator != nullptr)
    {
        TrackSettings t;
        t.resize (n);

        for (int i = 0; i < n; ++i)
        {
            t.registers[(size_t) i] = d.tracks[(size_t) i].voiceRegister;
            t.instruments[(size_t) i] = d.tracks[(size_t) i].instrument;
            t.octaveOffsets[(size_t) i] = d.tracks[(size_t) i].octaveOffset;
        }

        orchestrator->applySettings (d.rootNote, d.scaleMode, t);
        orchestrator->setMode (d.mode == 1 ? Orchestrator::orchestrator : Orchestrator::sequencer);
    }

    for (int i = 0; i < n && i < (int) arpeggiators.size(); ++i)
        if (arpeggiators[(size_t) i]->getSettings() != d.tracks[(size_t) i].arpeggiator)
            arpeggiators[(size_t) i]->setSettings (d.tracks[(size_t) i].arpeggiator);

    numTracks.store (n);
    loopEnabled.store (d.loopEnabled);
    loopStartQ.store (d.loopStartQ);
    loopEndQ.store (d.loopEndQ);
    setTempoBpm (d.tempoBpm);
}

//==============================================================================
void MorvaneVSTProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate.store (sampleRate);
    reserveOutput();

    if (engine != nullptr)
        engine->prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void MorvaneVSTProcessor::reserveOutput()
{
    output.ensureSize (midiBufferReserveBytes);
    spareOutput.ensureSize (midiBufferReserveBytes);
    reservedStorage = { output.data.begin(), spareOutput.data.begin() };
}

void MorvaneVSTProcessor::releaseResources()
{
    if (engine != nullptr)
        engine->resetNotes();
}

bool MorvaneVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
/** What one call of processBlock works with. */
struct MorvaneVSTProcessor::BlockState
{
    BlockOutput out;
    bool engineHeld = false;
    LoopRange loop;
    double tempo = 120.0;
    juce::int64 playedTo = 0; // the engine has played the samples before this
    double positionSeen = 0.0; // positionQ as this block last stored or read it
};

void MorvaneVSTProcessor::takeHostTempo() noexcept
{
    auto bpm = documentTempoBpm.load();

    // A tempo of zero or less would stall the transport; it is ignored.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && *hostBpm > 0.0)
                bpm = *hostBpm;

    tempoBpm.store (bpm);
}

void MorvaneVSTProcessor::setTempoBpm (double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return;

    const auto clamped = juce::jlimit (minTempoBpm, maxTempoBpm, bpm);
    documentTempoBpm.store (clamped);
    // A host tempo, if any, takes over again at the next block.
    tempoBpm.store (clamped);
}

void MorvaneVSTProcessor::playUpTo (BlockState& block, juce::int64 sample) noexcept
{
    if (sample <= block.playedTo)
        return;

    if (block.engineHeld && enginePlaying)
        engine->render (block.out, block.playedTo, sample, block.loop);

    block.playedTo = sample;
}

void MorvaneVSTProcessor::applyTransportChanges (BlockState& block) noexcept
{
    const auto at = block.out.blockStart;
    const auto seek = pendingSeekQ.exchange (std::numeric_limits<double>::quiet_NaN());
    const int mode = orchestrator != nullptr ? orchestrator->getMode() : (int) Orchestrator::sequencer;

    if (! playing.load())
    {
        // Stopped while notes sounded (a stop from the editor ends them
        // itself; this catches one that raced with a block).
        if (enginePlaying)
            engine->endSoundingNotes (block.out, at);

        enginePlaying = false;
    }
    else if (! enginePlaying || engine->needsRestart())
    {
        engine->endSoundingNotes (block.out, at);
        const auto from = std::isnan (seek) ? positionQ.load() : seek;
        engine->startAt (from, at, block.tempo);
        enginePlaying = true;
    }
    else
    {
        // Each of these moves the play head or changes what the notes mean:
        // nothing that sounded may hang on.
        const bool jump = ! std::isnan (seek);

        if (jump || block.loop.enabled != lastLoopEnabled || mode != lastMode)
            engine->endSoundingNotes (block.out, at);

        if (jump)
            engine->startAt (seek, at, block.tempo);
        else if (block.tempo != lastTempo)
            engine->setTempo (block.tempo, at);
    }

    if (enginePlaying && engine->revoiceRequested.exchange (false))
        engine->revoiceAt (block.out, at);

    lastLoopEnabled = block.loop.enabled;
    lastMode = mode;
    lastTempo = block.tempo;
    block.positionSeen = positionQ.load();
}

void MorvaneVSTProcessor::handleNoteOn (int note, int velocity, BlockState& block) noexcept
{
    if (orchestrator == nullptr)
        return;

    const auto heldBefore = orchestrator->getNumHeldNotes();
    orchestrator->noteOn (note, (float) velocity / 127.0f);

    if (orchestrator->getMode() != Orchestrator::orchestrator)
        return;

    if (! playing.load())
    {
        loopEnabled.store (true);
        const auto start = loopStartQ.load();
        positionQ.store (start);
        playing.store (true);
        block.positionSeen = start;
        block.loop = { true, start, loopEndQ.load() };
        lastLoopEnabled = true;

        // The key starts the transport at its own sample.
        if (block.engineHeld)
        {
            engine->endSoundingNotes (block.out, block.playedTo);
            engine->startAt (start, block.playedTo, block.tempo);
            enginePlaying = true;
        }
    }
    else if (block.engineHeld && enginePlaying && orchestrator->getNumHeldNotes() != heldBefore)
    {
        // A changed chord re-pitches what sounds, at the key's sample.
        engine->revoiceAt (block.out, block.playedTo);
    }
}

void MorvaneVSTProcessor::handleNoteOff (int note, BlockState& block) noexcept
{
    if (orchestrator == nullptr)
        return;

    const auto heldBefore = orchestrator->getNumHeldNotes();
    orchestrator->noteOff (note);

    if (orchestrator->getMode() != Orchestrator::orchestrator || ! playing.load())
        return;

    if (orchestrator->getNumHeldNotes() == 0)
    {
        playing.store (false);

        if (engine != nullptr)
        {
            if (block.engineHeld)
            {
                engine->stopAllNotes (block.out, block.playedTo);
                enginePlaying = false;
            }
            else
            {
                stopPending = true;
            }
        }
    }
    else if (block.engineHeld && enginePlaying && orchestrator->getNumHeldNotes() != heldBefore)
    {
        engine->revoiceAt (block.out, block.playedTo);
    }
}

void MorvaneVSTProcessor::passThrough (const juce::MidiMessageMetadata& meta, BlockState& block) noexcept
{
    auto& out = block.out.midi;
    const auto mode = orchestrator != nullptr ? orchestrator->getMode() : (int) Orchestrator::sequencer;
    const auto* data = meta.data;
    const auto type = data[0] & 0xF0;
    const auto position = meta.samplePosition;

    if (mode != Orchestrator::orchestrator)
    {
        out.addEvent (data, meta.numBytes, position);
        return;
    }

    if (orchestrator->getNumHeldNotes() == 0)
        return;

    const int numTracks = orchestrator->getRealtimeNumTracks();

    // The port bank may only be touched while this block holds the engine:
    // the message thread replaces and closes it under its own hold. A block
    // that found the engine busy fans out into the host buffer only.
    const bool portsUsable = block.engineHeld && engine != nullptr && engine->arePortsReady();
    const int data1 = meta.numBytes > 1 ? data[1] : 0;
    const int data2 = meta.numBytes > 2 ? data[2] : 0;

    for (int i = 0; i < numTracks; ++i)
    {
        const auto channel = juce::jmin (i, 15) + 1;
        auto* port = portsUsable ? engine->portForChannel (channel) : nullptr;
        const bool portOpen = port != nullptr && port->isOpen();

        switch (type)
        {
            case 0xB0:
                out.addEvent (juce::MidiMessage::controllerEvent (channel, data1 & 0x7F, data2 & 0x7F), position);
                if (portOpen)
                    port->sendRaw (0xB0 + channel - 1, data1, data2, position);
                break;

            case 0xE0:
            {
                const auto value = data2 * 128 + data1;
                out.addEvent (juce::MidiMessage::pitchWheel (channel, value), position);
                if (portOpen)
                    port->sendRaw (0xE0 + channel - 1, value & 0x7F, (value >> 7) & 0x7F, position);
                break;
            }

            case 0xA0:
                out.addEvent (juce::MidiMessage::aftertouchChange (channel, data1 & 0x7F, data2 & 0x7F), position);
                break;

            default:
                out.addEvent (juce::MidiMessage::channelPressureChange (channel, data1 & 0x7F), position);
                break;
        }
    }
}

void MorvaneVSTProcessor::handOverOutput (juce::MidiBuffer& midiMessages) noexcept
{
    // The host gets our buffer and we keep the storage it had. After the
    // first block that is the storage we gave it before, so a host that
    // reuses its buffer hands our reserved ones back and forth; a smaller one
    // (the host's own, first time) is parked in the spare slot.
    midiMessages.swapWith (output);
    output.clear();

    auto reserved = [this] (const juce::MidiBuffer& b)
    { return b.data.begin() != nullptr && (b.data.begin() == reservedStorage[0] || b.data.begin() == reservedStorage[1]); };

    if (! reserved (output) && reserved (spareOutput))
        output.swapWith (spareOutput);
}

void MorvaneVSTProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    takeHostTempo();

    const int n = juce::jmax (1, buffer.getNumSamples());
    output.clear();

    // Holding the engine for the whole block keeps the port bank, the
    // schedule and the sounding notes still while we use them. When the
    // message thread has it, this block plays nothing and the transport waits.
    std::optional<PlaybackEngine::BlockScope> engineScope;

    if (engine != nullptr)
        engineScope.emplace (*engine);

    BlockState block { { output, engineSample, n }, engineScope.has_value() && engineScope->isActive(), {}, tempoBpm.load(), engineSample, 0.0 };
    block.loop = { loopEnabled.load(), loopStartQ.load(), loopEndQ.load() };
    if (block.loop.endQ <= block.loop.startQ)
        block.loop.enabled = false;

    if (block.engineHeld)
    {
        engine->flushMessageThreadNoteOffs (block.out);

        if (stopPending)
        {
            stopPending = false;
            engine->stopAllNotes (block.out, engineSample);
            enginePlaying = false;
        }

        applyTransportChanges (block);
    }

    // The input is read where the host left it; the output goes to our own
    // buffer. Before each input event the engine plays up to its sample, so
    // the buffer and the ports get everything in sample order.
    bool anyInput = false;

    for (const auto meta : midiMessages)
    {
        anyInput = true;

        if (meta.numBytes < 1)
            continue;

        playUpTo (block, engineSample + juce::jlimit (0, n - 1, meta.samplePosition));

        const auto* data = meta.data;
        const auto type = data[0] & 0xF0;
        const int note = meta.numBytes > 1 ? data[1] & 0x7F : 0;
        const int velocity = meta.numBytes > 2 ? data[2] & 0x7F : 0;

        if (type == 0x90 && velocity > 0)
            handleNoteOn (note, velocity, block);
        else if (type == 0x80 || type == 0x90)
            handleNoteOff (note, block);
        else if (type == 0xB0 || type == 0xE0 || type == 0xA0 || type == 0xD0)
            passThrough (meta, block);
    }

    const auto now = (juce::int64) juce::Time::getMillisecondCounter();

    if (anyInput)
    {
        midiInputActive.store (true);
        lastMidiInputMs.store (now);
    }
    else if (now - lastMidiInputMs.load() > 100)
    {
        midiInputActive.store (false);
    }

    if (block.engineHeld)
    {
        playUpTo (block, engineSample + n);

        // A seek made during the block is kept: the position is replaced only
        // if it still holds what this block saw.
        if (enginePlaying)
        {
            auto seen = block.positionSeen;
            positionQ.compare_exchange_strong (seen, engine->positionAt (engineSample + n));
        }

        engineSample += n;
    }

    handOverOutput (midiMessages);
}

//==============================================================================
void MorvaneVSTProcessor::startPlayback()
{
    playing.store (true);
}

void MorvaneVSTProcessor::stopPlayback()
{
    playing.store (false);

    if (engine != nullptr)
        engine->stopFromMessageThread();
}

void MorvaneVSTProcessor::setPositionQ (double q) noexcept
{
    const auto value = q < 0.0 || std::isnan (q) ? 0.0 : q;
    positionQ.store (value);
    pendingSeekQ.store (value);
}

//==============================================================================
void MorvaneVSTProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Any thread: only the published copy is read.
    DocumentState::toBlob (*getPublishedDocument(), destData);
}

void MorvaneVSTProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto document = DocumentState::fromBlob (data, sizeInBytes);

    // A blob we cannot read must not cost the user the document they have.
    if (! document.has_value())
        return;

    // Asked right after, the host gets back what it set.
    publishDocument (*document);

    auto apply = [this, d = std::move (*document)]() mutable
    {
        documentModel.load (std::move (d));
        if (documentSync != nullptr)
            documentSync->applyNow();
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        apply();
        return;
    }

    juce::MessageManager::callAsync ([token = std::weak_ptr<int> (aliveToken), apply = std::move (apply)]() mutable
                                     {
                                         if (token.lock() != nullptr)
                                             apply();
                                     });
}
} // namespace morvane
