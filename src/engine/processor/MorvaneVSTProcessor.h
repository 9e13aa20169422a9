#pragma once

#include "core/base/Realtime.h"
#include "core/document/DocumentModel.h"
#include "core/music/Arpeggiator.h"
#include "engine/ports/MidiOutputBackend.h"
#include "core/music/Orchestrator.h"
#include "engine/playback/PlaybackEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <array>
#include <memory>
#include <mutex>

namespace morvane
{
class DocumentSync;

/** The program's audio processor. It makes no sound: it owns the document
    (tracks, clips and settings, changed through its DocumentModel on the
    message thread), the playback engine (arrangement playback to the
    per-track MIDI ports), the orchestrator and the tracks' arpeggiators
    (live chord input), and the one transport shared by the editor and the
    audio thread. Everything works with no editor open.

    The transport values are atomics that either thread reads at any time.
    The state calls may come on any thread: the blob is written from an
    immutable copy of the document published after each change, and a blob
    set off the message thread is applied there. */
class MorvaneVSTProcessor : public juce::AudioProcessor
{
public:
    MorvaneVSTProcessor();
    /** Uses the given MIDI output devices instead of the system's. */
    explicit MorvaneVSTProcessor (std::unique_ptr<MidiOutputBackend> portBackend);
    ~MorvaneVSTProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Morvane"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) MORVANE_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Message thread: the editor's operations.

    void startPlayback();
    void stopPlayback();
    double getPositionQ() const noexcept { return positionQ.load(); }
    void setPositionQ (double q) noexcept { positionQ.store (q < 0.0 ? 0.0 : q); }

    PlaybackEngine* getEngine() noexcept { return engine.get(); }
    Orchestrator* getOrchestrator() noexcept { return orchestrator.get(); }

    double getTempoBpm() const noexcept { return tempoBpm.load(); }
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    bool isMidiInputActive() const noexcept { return midiInputActive.load(); }

    bool isLoopEnabled() const noexcept { return loopEnabled.load(); }
    double getLoopStartQ() const noexcept { return loopStartQ.load(); }
    double getLoopEndQ() const noexcept { return loopEndQ.load(); }
    void setLoopEnabled (bool on) noexcept { loopEnabled.store (on); }
    void setLoopStartQ (double q) noexcept { loopStartQ.store (q); }
    void setLoopEndQ (double q) noexcept { loopEndQ.store (q); }

    //==============================================================================
    // The document.

    /** Message thread only: the document and its edit commands. */
    DocumentModel& getDocumentModel() noexcept { return documentModel; }
    const Document& getDocument() const noexcept { return documentModel.get(); }

    /** The latest published copy of the document; any thread. */
    std::shared_ptr<const Document> getPublishedDocument() const;

    /** The saved-state element of the published document; any thread. */
    std::unique_ptr<juce::XmlElement> getStateXml() const;

    /** Applies pending document changes to the playback snapshot now. */
    void flushDocumentChanges();

    /** The arpeggiator of track index (0-15), owned here for the processor's
        life; the audio thread reads it through the engine's provider. */
    Arpeggiator& getArpeggiator (int trackIndex) noexcept { return *arpeggiators[(size_t) juce::jlimit (0, 15, trackIndex)]; }

    /** Raised whenever the held chord or the orchestration changes; a view
        takes it on its timer. */
    bool takeInputChanged() noexcept { return inputChanged.exchange (false); }

    //==============================================================================
    // Used by DocumentSync on the message thread.
    void publishDocument (const Document& d);
    void applyDocumentSettings (const Document& d);

private:
    void handleNoteOn (int note, int velocity) noexcept MORVANE_NONBLOCKING;
    void handleNoteOff (int note, juce::MidiBuffer& out, PlaybackEngine::BlockScope* engineScope) noexcept MORVANE_NONBLOCKING;
    void passThrough (juce::MidiBuffer& out, bool engineHeld) noexcept MORVANE_NONBLOCKING;
    void takeHostTempo() noexcept MORVANE_NONBLOCKING;

    std::unique_ptr<MidiOutputBackend> portBackend;

    std::unique_ptr<PlaybackEngine> engine;
    std::atomic<bool> playing { false };
    std::atomic<double> positionQ { 0.0 };
    std::atomic<double> tempoBpm { 120.0 };
    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<bool> loopEnabled { false };
    std::atomic<double> loopStartQ { 0.0 };
    std::atomic<double> loopEndQ { 16.0 };
    std::unique_ptr<Orchestrator> orchestrator;
    std::array<std::unique_ptr<Arpeggiator>, 16> arpeggiators;
    std::atomic<int> numTracks { 4 };
    std::atomic<bool> inputChanged { false };

    DocumentModel documentModel;
    std::unique_ptr<DocumentSync> documentSync;
    mutable std::mutex publishedLock; // never taken by the audio thread
    std::shared_ptr<const Document> published;
    // Lets a state handed to the message thread find out that we are gone.
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    std::atomic<bool> midiInputActive { false };
    std::atomic<juce::int64> lastMidiInputMs { 0 };

    // Block-local storage kept across blocks so that a normal block does not
    // allocate: the input is swapped in here and read twice.
    juce::MidiBuffer input;
    // A key-release stop that could not reach a busy engine runs next block.
    bool stopPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneVSTProcessor)
};
} // namespace morvane
