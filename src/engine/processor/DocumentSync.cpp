#include "engine/processor/DocumentSync.h"

#include "core/formats/MidiFileWriter.h"
#include "core/model/Arrangement.h"
#include "engine/processor/MorvaneVSTProcessor.h"

namespace morvane
{
DocumentSync::DocumentSync (MorvaneVSTProcessor& p, DocumentModel& m)
    : processor (p), model (m)
{
    model.addListener (this);
}

DocumentSync::~DocumentSync()
{
    model.removeListener (this);
    cancelPendingUpdate();
    stopTimer();
}

void DocumentSync::applyNow()
{
    applySettings();
    rebuildSchedule();
    cancelPendingUpdate();
}

void DocumentSync::documentChanged (DocumentModel&)
{
    processor.publishDocument (model.get());
    applySettings();
    triggerAsyncUpdate();

    const auto& d = model.get();

    if (exportEnabled && (d.clips != exportedClips || d.numTracks() != exportedTracks))
        startTimer (exportDelayMs);
}

void DocumentSync::applySettings()
{
    const auto& d = model.get();
    processor.applyDocumentSettings (d);
}

void DocumentSync::handleAsyncUpdate()
{
    rebuildSchedule();
}

void DocumentSync::rebuildSchedule()
{
    if (auto* engine = processor.getEngine())
    {
        auto snapshot = Arrangement::buildSnapshot (model.get().clipPointers());
        engine->setSchedule (std::move (snapshot.notes), std::move (snapshot.controllers));
    }
}

void DocumentSync::timerCallback()
{
    stopTimer();
    const auto& d = model.get();
    exportedClips = d.clips;
    exportedTracks = d.numTracks();
    MidiFileWriter::exportArrangement (d.clipPointers(), d.numTracks());
}
} // namespace morvane
