/*
 * Listens to the document model and passes each change outward on the message thread. The
 * processor gets a fresh published copy and the new settings at once. The playback snapshot
 * rebuild waits for an async update, so a burst of changes costs one rebuild. A restartable timer
 * writes the arrangement export once the clips or track count differ from what was last written.
 * applyNow does routing, settings and the rebuild in one call and drops any queued update.
 */
#include "engine/processor/DocumentSync.h"

#include "core/formats/MidiFileWriter.h"
#include "core/model/Arrangement.h"
#include "core/music/OrchestraInstruments.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <array>

namespace morvane
{
DocumentSync::DocumentSync (MorvaneVSTProcessor& p, DocumentModel& m)
    : processor (p), model (m)
{
    model.addListener (this);
}

// Unregistering first stops a late change from queueing an update or starting the timer after they
// have been cancelled.
DocumentSync::~DocumentSync()
{
    model.removeListener (this);
    cancelPendingUpdate();
    stopTimer();
}

void DocumentSync::applyNow()
{
    applyRouting();
    applySettings();
    rebuildSchedule();
    // The snapshot was just rebuilt, so a queued async rebuild would only repeat it.
    cancelPendingUpdate();
}

void DocumentSync::documentChanged (DocumentModel&)
{
    processor.publishDocument (model.get());
    applySettings();
    scheduleOutdated = true;
    triggerAsyncUpdate();

    const auto& d = model.get();

    // Each qualifying change restarts the timer, so the export waits until edits pause for
    // exportDelayMs.
    if (exportEnabled && (d.clips != exportedClips || d.numTracks() != exportedTracks))
        startTimer (exportDelayMs);
}

void DocumentSync::applySettings()
{
    const auto& d = model.get();
    processor.applyDocumentSettings (d);
    applyPortLabels();
}

void DocumentSync::applyPortLabels()
{
    // Where a DAW shows port aliases, each track's port is named after its
    // instrument.
    auto* engine = processor.getEngine();

    if (engine == nullptr)
        return;

    const auto& d = model.get();
    juce::StringArray labels;

    for (const auto& t : d.tracks)
        labels.add (instrumentName (t.instrument));

    // An unchanged instrument list skips the backend calls.
    if (labels == portLabels)
        return;

    portLabels = labels;

    for (int i = 0; i < labels.size(); ++i)
        engine->getPortBackend().setTrackLabel (i, labels[i]);
}

void DocumentSync::applyRouting()
{
    // A document that names its tracks' devices opens them by name; one that
    // names none keeps the automatic connections.
    auto* engine = processor.getEngine();
    const auto& d = model.get();

    if (engine == nullptr)
        return;

    bool named = false;

    for (const auto& t : d.tracks)
        named = named || t.outputDevice.isNotEmpty();

    if (! named)
        return;

    auto& backend = engine->getPortBackend();
    std::array<int, 16> ids;
    ids.fill (-1);

    // Tracks past the sixteenth get no port. A track whose name matches no device keeps -1 and its
    // port stays closed. For example, a wanted name equal to device 3's name sets ids[i] to 3 and
    // stops the search.
    for (int i = 0; i < d.numTracks() && i < 16; ++i)
    {
        const auto& wanted = d.tracks[(size_t) i].outputDevice;

        for (int k = 0; k < backend.getNumDevices() && wanted.isNotEmpty(); ++k)
        {
            juce::String name;

            if (backend.getDeviceName (k, name) && name == wanted)
            {
                ids[(size_t) i] = k;
                break;
            }
        }
    }

    engine->closePorts();
    engine->openPorts (ids);
}

void DocumentSync::handleAsyncUpdate()
{
    if (scheduleOutdated)
        rebuildSchedule();
}

void DocumentSync::flushSchedule()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void DocumentSync::rebuildSchedule()
{
    // Cleared even when there is no engine, so a later async update does not retry the rebuild.
    scheduleOutdated = false;

    if (auto* engine = processor.getEngine())
    {
        auto snapshot = Arrangement::buildSnapshot (model.get().clipPointers());
        engine->setSchedule (std::move (snapshot.notes), std::move (snapshot.controllers));
    }
}

void DocumentSync::timerCallback()
{
    // The timer is stopped first so that each pause in edits writes one export. The written clips
    // and track count are recorded so that a change that leaves both unchanged starts no new
    // export.
    stopTimer();
    const auto& d = model.get();
    exportedClips = d.clips;
    exportedTracks = d.numTracks();
    MidiFileWriter::exportArrangement (d.clipPointers(), d.numTracks(), d.timing());
}
} // namespace morvane
