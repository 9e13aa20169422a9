#include "app/standalone/CrashRecovery.h"

#include "app/standalone/ProjectFile.h"

namespace morvane
{
CrashRecovery::CrashRecovery (const juce::File& folderToUse)
    : folder (folderToUse)
    , lock (lockNameFor (folderToUse))
{
}

juce::String CrashRecovery::lockNameFor (const juce::File& folder)
{
    return "Morvane-session-" + juce::String::toHexString (folder.getFullPathName().hashCode64());
}

CrashRecovery::~CrashRecovery() = default;

juce::File CrashRecovery::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Morvane");
}

bool CrashRecovery::startSession (const juce::MemoryBlock& currentState)
{
    // The lock is the operating system's: a killed process loses it, so a
    // marker without a lock holder is the trace of a crash.
    if (!lock.enter (0))
        return false;

    active = true;
    lastState = currentState;

    const bool crashed = markerFile().existsAsFile() && recoveryFile().existsAsFile();

    folder.createDirectory();
    markerFile().replaceWithText ("started " + juce::Time::getCurrentTime().toISO8601 (true) + "\n");

    if (!crashed)
        recoveryFile().deleteFile();

    offerOpen = crashed;
    return crashed;
}

juce::Result CrashRecovery::readRecoveredState (juce::MemoryBlock& blob) const
{
    return ProjectFile::read (recoveryFile(), blob);
}

void CrashRecovery::finishOffer (bool restored)
{
    if (!offerOpen)
        return;

    offerOpen = false;

    if (!restored)
        recoveryFile().deleteFile();
}

bool CrashRecovery::noteState (const juce::MemoryBlock& state)
{
    if (!active || offerOpen || state.isEmpty() || state == lastState)
        return false;

    // Automatic writes fail silently; the next change tries again.
    if (ProjectFile::write (recoveryFile(), state).failed())
        return false;

    lastState = state;
    ++numWrites;
    return true;
}

void CrashRecovery::endSession()
{
    if (!active)
        return;

    // Quitting before answering the offer keeps the crashed session's
    // document for the next start.
    if (!offerOpen)
    {
        recoveryFile().deleteFile();
        markerFile().deleteFile();
    }

    active = false;
    offerOpen = false;
    lock.exit();
}
} // namespace morvane
