/*
 * Implements the processor. Construction wires the engine, the orchestrator and sixteen
 * arpeggiators together through callbacks, then pushes the initial document through DocumentSync.
 * Each audio block moves the host's MIDI input into a kept buffer and tries to take the engine's
 * block hold. It feeds notes to the orchestrator, which can start or stop the transport in
 * orchestrator mode. While playing, it renders the schedule and advances positionQ, then forwards
 * controller, pitch-bend and pressure messages, either as they are or copied to every track's
 * channel. Other threads see the document only as an immutable copy swapped under a mutex.
 */
#include "engine/processor/MorvaneVSTProcessor.h"

#include "core/document/DocumentState.h"
#include "engine/ports/JuceMidiOutputBackend.h"
#include "engine/processor/DocumentSync.h"

#include <optional>

namespace morvane
{
namespace
{
    // Room kept in the block's buffers so that ordinary blocks never grow them.
    constexpr int midiBufferReserveBytes = 65536;
} // namespace

MorvaneVSTProcessor::MorvaneVSTProcessor()
    : MorvaneVSTProcessor (std::make_unique<JuceMidiOutputBackend>())
{
}

MorvaneVSTProcessor::MorvaneVSTProcessor (std::unique_ptr<MidiOutputBackend> backend)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      portBackend (std::move (backend))
{
    // portBackend is filled by the initializer list, so it exists before the engine that refers to
    // it.
    engine = std::make_unique<PlaybackEngine> (*this, *portBackend);
    orchestrator = std::make_unique<Orchestrator>();
    engine->setOrchestrator (orchestrator.get());
    // Reserving now lets the first block run without growing the input buffer.
    input.ensureSize (midiBufferReserveBytes);

    for (auto& a : arpeggiators)
        a = std::make_unique<Arpeggiator>();

    // The arpeggiators live as long as the processor, so the audio thread may
    // hold one across a block whatever the message thread does to the tracks.
    engine->setArpeggiatorProvider ([this] (int index) -> Arpeggiator*
                                    {
                                        // An index at or above the current track count gets
                                        // nullptr, so tracks dropped from the document stop using
                                        // their arpeggiators while the objects stay alive.
                                        if (index < 0 || index >= numTracks.load (std::memory_order_relaxed))
                                            return nullptr;
                                        return arpeggiators[(size_t) index].get();
                                    });

    // Runs on the audio thread: atomics only.
    orchestrator->setOnChange ([this]
                               {
                                   // A change only asks the engine to revoice while the transport
                                   // is playing, but the view flag is raised every time.
                                   if (engine != nullptr && playing.load())
                                       engine->revoiceRequested.store (true);
                                   inputChanged.store (true);
                               });

    // Publishing before applyNow means getPublishedDocument returns a document from construction
    // onward, which the state calls dereference.
    documentSync = std::make_unique<DocumentSync> (*this, documentModel);
    publishDocument (documentModel.get());
    documentSync->applyNow();
}

MorvaneVSTProcessor::~MorvaneVSTProcessor()
{
    // Dropping the token first turns any state-apply already queued on the message thread into a
    // no-op. DocumentSync goes next, so it stops listening to the model.
    aliveToken.reset();
    documentSync.reset();

    if (engine != nullptr)
    {
        // Clearing the callbacks first keeps the engine and orchestrator from calling into this
        // object while they are torn down.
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
        // The previous copy moves into old, so if this held its last reference it is freed after
        // the lock is released. Readers still holding it keep it alive.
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
        // A mode of 1 selects orchestrator mode; any other value selects sequencer mode.
        orchestrator->setMode (d.mode == 1 ? Orchestrator::orchestrator : Orchestrator::sequencer);
    }

    // Only the first sixteen tracks have arpeggiators, and setSettings runs only where the
    // settings differ.
    for (int i = 0; i < n && i < (int) arpeggiators.size(); ++i)
        if (arpeggiators[(size_t) i]->getSettings() != d.tracks[(size_t) i].arpeggiator)
            arpeggiators[(size_t) i]->setSettings (d.tracks[(size_t) i].arpeggiator);

    numTracks.store (n);
    loopEnabled.store (d.loopEnabled);
    loopStartQ.store (d.loopStartQ);
    loopEndQ.store (d.loopEndQ);
    // The document tempo holds only until a block finds a positive host tempo, because
    // takeHostTempo overwrites it each block.
    tempoBpm.store (d.tempoBpm);
}

//==============================================================================
void MorvaneVSTProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate.store (sampleRate);
    input.ensureSize (midiBufferReserveBytes);

    if (engine != nullptr)
        engine->prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void MorvaneVSTProcessor::releaseResources()
{
    if (engine != nullptr)
        engine->resetNotes();
}

bool MorvaneVSTProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    // The output buffer is always cleared, so the channel count matters only to the host's
    // routing.
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void MorvaneVSTProcessor::takeHostTempo() noexcept
{
    // A tempo of zero or less would stall the transport; it is ignored.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                tempoBpm.store (*bpm);
}

void MorvaneVSTProcessor::handleNoteOn (int note, int velocity) noexcept
{
    if (orchestrator == nullptr)
        return;

    // Velocity is scaled to 0 to 1: 127 gives 1.0 and 64 gives about 0.504.
    orchestrator->noteOn (note, (float) velocity / 127.0f);

    // In orchestrator mode, the first key pressed while stopped starts playback at the loop start
    // with looping switched on.
    if (orchestrator->getMode() == Orchestrator::orchestrator && ! playing.load())
    {
        loopEnabled.store (true);
        positionQ.store (loopStartQ.load());
        playing.store (true);
    }
}

void MorvaneVSTProcessor::handleNoteOff (int note, juce::MidiBuffer& out, PlaybackEngine::BlockScope* engineScope) noexcept
{
    if (orchestrator == nullptr)
        return;

    orchestrator->noteOff (note);

    // Releasing the last held key in orchestrator mode stops the transport. If this block holds
    // the engine, note-offs go into this block's output. Otherwise stopPending carries the stop to
    // the next block that gets the hold.
    if (orchestrator->getMode() == Orchestrator::orchestrator && orchestrator->getNumHeldNotes() == 0 && playing.load())
    {
        playing.store (false);

        if (engine != nullptr)
        {
            if (engineScope != nullptr && engineScope->isActive())
                engine->stopAllNotes (out);
            else
                stopPending = true;
        }
    }
}

void MorvaneVSTProcessor::passThrough (juce::MidiBuffer& out, bool engineHeld) noexcept
{
    // Without an orchestrator the processor behaves as in sequencer mode: messages pass through
    // unchanged.
    const auto mode = orchestrator != nullptr ? orchestrator->getMode() : (int) Orchestrator::sequencer;
    const bool fanOut = mode == Orchestrator::orchestrator;

    // In orchestrator mode nothing is forwarded while no key is held.
    if (fanOut && orchestrator->getNumHeldNotes() == 0)
        return;

    const int numTracks = fanOut ? orchestrator->getRealtimeNumTracks() : 0;

    // The port bank may only be touched while this block holds the engine:
    // the message thread replaces and closes it under its own hold. A block
    // that found the engine busy fans out into the host buffer only.
    const bool portsUsable = engineHeld && engine != nullptr && engine->arePortsReady();

    for (const auto meta : input)
    {
        const auto* data = meta.data;
        const auto type = data[0] & 0xF0;

        // Only controller (0xB0), pitch bend (0xE0), poly aftertouch (0xA0) and channel pressure
        // (0xD0) pass here. Notes were consumed in processBlock, and every other type is dropped.
        if (type != 0xB0 && type != 0xE0 && type != 0xA0 && type != 0xD0)
            continue;

        if (! fanOut)
        {
            out.addEvent (data, meta.numBytes, meta.samplePosition);
            continue;
        }

        // Missing data bytes read as 0.
        const int data1 = meta.numBytes > 1 ? data[1] : 0;
        const int data2 = meta.numBytes > 2 ? data[2] : 0;

        for (int i = 0; i < numTracks; ++i)
        {
            // Track i goes out on channel i + 1, and any tracks past the sixteenth share channel
            // 16.
            const auto channel = juce::jmin (i, 15) + 1;
            auto* port = portsUsable ? engine->portForChannel (channel) : nullptr;
            const bool portOpen = port != nullptr && port->isOpen();

            switch (type)
            {
                case 0xB0:
                    out.addEvent (juce::MidiMessage::controllerEvent (channel, data1 & 0x7F, data2 & 0x7F), meta.samplePosition);
                    if (portOpen)
                        port->sendRaw (0xB0 + channel - 1, data1, data2);
                    break;

                case 0xE0:
                {
                    // Pitch bend's two 7-bit bytes arrive least significant first. For example,
                    // bytes 0x00 and 0x40 give 64 * 128 = 8192, the centre.
                    const auto value = data2 * 128 + data1;
                    out.addEvent (juce::MidiMessage::pitchWheel (channel, value), meta.samplePosition);
                    // The value is split back into two 7-bit bytes for the raw port message.
                    if (portOpen)
                        port->sendRaw (0xE0 + channel - 1, value & 0x7F, (value >> 7) & 0x7F);
                    break;
                }

                // Aftertouch and channel pressure go only to the host buffer, never to the ports.
                case 0xA0:
                    out.addEvent (juce::MidiMessage::aftertouchChange (channel, data1 & 0x7F, data2 & 0x7F), meta.samplePosition);
                    break;

                default:
                    out.addEvent (juce::MidiMessage::channelPressureChange (channel, data1 & 0x7F), meta.samplePosition);
                    break;
            }
        }
    }
}

void MorvaneVSTProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    // The processor makes no sound, so the audio buffer is always silent.
    buffer.clear();
    takeHostTempo();

    // The input moves into our buffer; midiMessages starts empty and collects
    // the block's output from here on.
    input.clear();
    // The swap hands the host's input to input without copying, and gives midiMessages input's
    // cleared storage.
    input.swapWith (midiMessages);
    midiMessages.ensureSize (midiBufferReserveBytes);

    // Holding the engine for the whole block keeps the port bank, the
    // schedule and the sounding notes still while we use them. When the
    // message thread has it, this block plays nothing and the transport waits.
    std::optional<PlaybackEngine::BlockScope> engineScope;

    if (engine != nullptr)
        engineScope.emplace (*engine);

    // A scope that could not take the hold is passed on as inactive, so handleNoteOff defers its
    // stop instead of touching the engine.
    auto* scope = engineScope.has_value() ? &*engineScope : nullptr;
    const bool engineHeld = scope != nullptr && scope->isActive();

    // A stop deferred by an earlier block runs first, before this block's notes.
    if (stopPending && engineHeld)
    {
        stopPending = false;
        engine->stopAllNotes (midiMessages);
    }

    bool anyInput = false;

    for (const auto meta : input)
    {
        anyInput = true;

        // Empty events are skipped but still count as input activity.
        if (meta.numBytes < 1)
            continue;

        const auto* data = meta.data;
        const auto type = data[0] & 0xF0;
        const int note = meta.numBytes > 1 ? data[1] & 0x7F : 0;
        const int velocity = meta.numBytes > 2 ? data[2] & 0x7F : 0;

        // A note-on with velocity 0 is treated as a note-off, following the MIDI convention.
        if (type == 0x90 && velocity > 0)
            handleNoteOn (note, velocity);
        else if (type == 0x80 || type == 0x90)
            handleNoteOff (note, midiMessages, scope);
    }

    const auto now = (juce::int64) juce::Time::getMillisecondCounter();

    if (anyInput)
    {
        midiInputActive.store (true);
        // The activity flag stays true until an empty block comes more than 100 ms after the last
        // event.
        lastMidiInputMs.store (now);
    }
    else if (now - lastMidiInputMs.load() > 100)
    {
        midiInputActive.store (false);
    }

    if (engine != nullptr && playing.load() && engineHeld)
    {
        const int n = buffer.getNumSamples();
        auto pos = positionQ.load();
        const auto tempo = tempoBpm.load();
        const bool loopOn = loopEnabled.load();
        const auto loopStart = loopStartQ.load();
        const auto loopEnd = loopEndQ.load();

        // The editor may seek at any moment: the position is only replaced
        // if it still holds the value this block started from, so a seek made
        // during the block is kept and the next block starts there.
        if (loopOn && loopEnd > loopStart && pos >= loopEnd)
        {
            // For example, with a loop from 0 to 16 and a position of 16.2, rendering starts at 0.
            auto seen = pos;
            pos = loopStart;
            positionQ.compare_exchange_strong (seen, pos);
        }

        engine->renderBlock (midiMessages, n, pos, tempo);

        // One quarter lasts sampleRate * 60 / tempo samples. At 48000 Hz and 120 bpm that is 24000
        // samples, so a 480-sample block advances 0.02 quarters.
        auto newPos = pos + n / (currentSampleRate.load() * 60.0 / tempo);

        // Clamping to the loop end makes the next block wrap exactly. For example, 15.99 plus 0.02
        // becomes 16, and the next block restarts at the loop start.
        if (loopOn && loopEnd <= newPos && loopEnd > loopStart)
            newPos = loopEnd;

        // If the editor sought during the block, positionQ no longer equals pos and the seek is
        // kept.
        positionQ.compare_exchange_strong (pos, newPos);
    }

    // Runs even when stopped or when the engine is busy. Ports are only used when this block holds
    // the engine.
    passThrough (midiMessages, engineHeld);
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
    {
        juce::MidiBuffer scratch;
        // The message-thread hold keeps this stop from overlapping a block. Note-offs written into
        // scratch are dropped, since no host block carries them.
        const PlaybackEngine::MessageScope scope (*engine);
        engine->stopAllNotes (scratch);
    }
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

    // Loading the document and calling applyNow reapply routing, settings and the schedule from
    // the restored state.
    auto apply = [this, d = std::move (*document)]() mutable
    {
        documentModel.load (std::move (d));
        if (documentSync != nullptr)
            documentSync->applyNow();
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // With no message manager, or when already on the message thread, the state is applied at
    // once.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        apply();
        return;
    }

    // The weak token lets the queued call see whether the processor still exists, since the
    // destructor drops aliveToken first.
    juce::MessageManager::callAsync ([token = std::weak_ptr<int> (aliveToken), apply = std::move (apply)]() mutable
                                     {
                                         if (token.lock() != nullptr)
                                             apply();
                                     });
}
} // namespace morvane
