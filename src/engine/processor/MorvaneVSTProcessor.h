#pragma once

#include "core/base/Realtime.h"
#include "core/document/DocumentModel.h"
#include "core/music/Arpeggiator.h"
#include "engine/ports/MidiOutputBackend.h"
#include "core/music/Orchestrator.h"
#include "engine/playback/PlaybackEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <array>
#include <limits>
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
    // Hosts list the one program as a preset and need a label for it.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Message thread: the editor's operations.

    /** Starts the transport at positionQ. */
    void startPlayback();
    /** Stops the transport: the sounding notes end on the ports now and in
        the host's buffer in the next block. */
    void stopPlayback();
    double getPositionQ() const noexcept { return positionQ.load(); }
    /** A seek: the next block ends the sounding notes and plays from q. */
    void setPositionQ (double q) noexcept;

    PlaybackEngine* getEngine() noexcept { return engine.get(); }
    Orchestrator* getOrchestrator() noexcept { return orchestrator.get(); }

    /** The tempo that plays: the host's when it reports one, else the
        document's. */
    double getTempoBpm() const noexcept { return tempoBpm.load(); }
    /** The document's tempo, 20-300 BPM (values outside are clamped). Message
        thread; a host that reports a tempo overrides it while it does. */
    void setTempoBpm (double bpm) noexcept;
    double getDocumentTempoBpm() const noexcept { return documentTempoBpm.load(); }
    static constexpr double minTempoBpm = 20.0, maxTempoBpm = 300.0;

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
    struct BlockState;

    void handleNoteOn (int note, int velocity, BlockState& block) noexcept MORVANE_NONBLOCKING;
    void handleNoteOff (int note, BlockState& block) noexcept MORVANE_NONBLOCKING;
    void passThrough (const juce::MidiMessageMetadata& meta, BlockState& block) noexcept MORVANE_NONBLOCKING;
    void takeHostTempo() noexcept MORVANE_NONBLOCKING;
    void applyTransportChanges (BlockState& block) noexcept MORVANE_NONBLOCKING;
    void playUpTo (BlockState& block, juce::int64 sample) noexcept MORVANE_NONBLOCKING;
    void handOverOutput (juce::MidiBuffer& midiMessages) noexcept MORVANE_NONBLOCKING;
    void reserveOutput();

    std::unique_ptr<MidiOutputBackend> portBackend;

    std::unique_ptr<PlaybackEngine> engine;
    std::atomic<bool> playing { false };
    std::atomic<double> positionQ { 0.0 };
    std::atomic<double> tempoBpm { 120.0 };
    std::atomic<double> documentTempoBpm { 120.0 };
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
    // A seek not yet taken by the audio thread (NaN: none).
    std::atomic<double> pendingSeekQ { std::numeric_limits<double>::quiet_NaN() };

    // Audio thread only: what the engine plays and what it last saw of the
    // transport, so that each change can end the sounding notes.
    juce::int64 engineSample = 0; // running count of the samples the engine played
    bool enginePlaying = false;
    bool lastLoopEnabled = false;
    int lastMode = 0;
    double lastTempo = 120.0;
    // A key-release stop that could not reach a busy engine runs next block.
    bool stopPending = false;

    // The block's output is written into one of these, both reserved in
    // prepareToPlay, and then swapped into the host's buffer; the storage the
    // host had comes back and is used for a later block, so the host's buffer
    // never has to grow on the audio thread.
    juce::MidiBuffer output, spareOutput;
    std::array<const juce::uint8*, 2> reservedStorage {}; // recognised when the host hands them back

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneVSTProcessor)
};
} // namespace morvane
