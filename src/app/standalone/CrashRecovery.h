#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvane
{
/** Keeps a copy of the standalone app's document on disk while it runs, so
    work survives a crash. A marker file says a session is running; a clean
    quit removes it with the copy. When a session starts and finds the marker
    of a session that is no longer running, the previous run ended abnormally
    and its copy is offered back.

    The owner polls the processor's state every couple of seconds and hands
    it to noteState, which writes only when the bytes changed, through a
    temporary sibling and a rename, so a crash during the write leaves the
    previous copy. No GUI here: the window asks and the tests drive it. */
class CrashRecovery
{
public:
    /** folder: where the copy and the marker live (created when needed). */
    explicit CrashRecovery (const juce::File& folder);
    ~CrashRecovery();

    /** Marks this session as running. Returns true when the previous session
        ended abnormally and left a document behind: offer it with
        readRecoveredState, then restore or discard. Returns false (and
        the copy is left alone) when another running instance holds the
        session; this instance then keeps no copy at all. */
    bool startSession (const juce::MemoryBlock& currentState);

    /** The document the crashed session left, as a state blob. */
    juce::Result readRecoveredState (juce::MemoryBlock& blob) const;

    /** The user answered the offer: a restored document stays on disk until
        the next change rewrites it, a discarded one is deleted. No copy is
        written while the offer is open, so the crashed session's copy
        survives until the user decides. */
    void finishOffer (bool restored);
    bool isOfferOpen() const { return offerOpen; }

    /** Called on every poll with the processor's current state. Writes the
        copy when the bytes differ from the last ones seen. Returns true when
        it wrote. Ignored before startSession, while the offer is open and in a
        session that does not own the lock. */
    bool noteState (const juce::MemoryBlock& state);

    /** Clean quit: removes the copy and the marker, unless the offer is
        still open (then the next start offers the same document again). */
    void endSession();

    juce::File recoveryFile() const { return folder.getChildFile ("recovery.morvane"); }
    juce::File markerFile() const { return folder.getChildFile ("session.running"); }
    bool isActive() const { return active; }

    /** The inter-process lock held while a session runs, named after the
        folder: it tells a crashed session from one still running in another
        process, and sessions of different folders never meet. */
    static juce::String lockNameFor (const juce::File& folder);
    int getNumWrites() const { return numWrites; }

    /** The folder the app uses: Morvane under the user's application data. */
    static juce::File defaultFolder();

private:
    juce::File folder;
    juce::InterProcessLock lock;
    bool active = false;
    bool offerOpen = false;
    juce::MemoryBlock lastState;
    int numWrites = 0;
};
} // namespace morvane
