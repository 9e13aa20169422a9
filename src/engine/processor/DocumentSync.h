#pragma once

#include "core/document/DocumentModel.h"

#include <juce_events/juce_events.h>

namespace morvane
{
class MorvaneVSTProcessor;

/** Keeps the audio side in step with the document. Settings (mode, scale,
    tracks, arpeggiators, loop, tempo) go to the orchestrator, arpeggiators
    and transport at once; the playback snapshot is rebuilt once per
    message-loop turn however many changes the turn made; the arrangement
    export file is rewritten a little after the clips stop changing. */
class DocumentSync : private DocumentModel::Listener,
                     private juce::AsyncUpdater,
                     private juce::Timer
{
public:
    DocumentSync (MorvaneVSTProcessor& processor, DocumentModel& model);
    ~DocumentSync() override;

    /** Applies everything now (start-up, tests, before an offline render). */
    void applyNow();

    /** Rebuilds the playback snapshot now if a change is waiting (also where
        no message loop runs, as in the command-line tool). */
    void flushSchedule();

    /** The arrangement export: written when the clips changed, after this delay. */
    static constexpr int exportDelayMs = 1000;
    void setExportEnabled (bool enabled) { exportEnabled = enabled; }

private:
    void documentChanged (DocumentModel&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void applySettings();
    void applyPortLabels();
    void applyRouting();
    void rebuildSchedule();

    MorvaneVSTProcessor& processor;
    DocumentModel& model;
    bool scheduleOutdated = false;
    juce::StringArray portLabels;
    std::vector<Clip> exportedClips;
    int exportedTracks = -1;
    bool exportEnabled = true;
};
} // namespace morvane
