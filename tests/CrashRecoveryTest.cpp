/*
 * Tests of CrashRecovery's session cycle on a scratch folder: startSession reports whether a
 * crashed session's copy is on offer, noteState writes the recovery copy only when the state bytes
 * change, finishOffer settles an open offer, and endSession removes the marker and the copy. A
 * crash is made by letting an object go out of scope without endSession, and another running
 * instance by holding its lock from a second process. The states are small XML blobs that differ
 * only in numTracks.
 */
#include "app/standalone/CrashRecovery.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

using morvane::CrashRecovery;

namespace
{
// Member order matters: holder is declared before dir, so dir is built from it. The destructor
// deletes the whole tree under the temporary file's path.
struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile().getChildFile ("Morvane");
    ~TempFolder() { holder.getFile().deleteRecursively(); }
};

// copyXmlToBinary gives a blob whose bytes depend only on numTracks here, so two states compare
// equal with == exactly when their track counts match.
juce::MemoryBlock stateWith (int numTracks)
{
    juce::XmlElement root ("MorvaneVSTState");
    root.setAttribute ("numTracks", numTracks);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

/** A session that changes the document from 4 tracks to numTracks and never
    ends cleanly (its lock goes with the object, as with a killed process). */
void leaveCrashedSession (const juce::File& dir, int numTracks)
{
    CrashRecovery crashed (dir);
    crashed.startSession (stateWith (4));
    // With numTracks 4 this writes nothing, since the bytes equal the start state, so no copy is
    // left behind.
    crashed.noteState (stateWith (numTracks));
}

// A failed read records a test failure and returns the still-empty blob, so the caller's
// comparison fails as well.
juce::MemoryBlock readBack (const CrashRecovery& recovery)
{
    juce::MemoryBlock blob;
    EXPECT_TRUE (recovery.readRecoveredState (blob).wasOk());
    return blob;
}
} // namespace

TEST (CrashRecovery, CleanSessionLeavesNothingBehind)
{
    TempFolder tmp;
    CrashRecovery recovery (tmp.dir);

    // False means no earlier crash is on offer; the marker is made, but the unchanged start state
    // is not copied.
    EXPECT_FALSE (recovery.startSession (stateWith (4)));
    EXPECT_TRUE (recovery.isActive());
    EXPECT_TRUE (recovery.markerFile().existsAsFile());
    EXPECT_FALSE (recovery.recoveryFile().exists()) << "an unchanged document needs no copy";

    EXPECT_TRUE (recovery.noteState (stateWith (5)));
    EXPECT_TRUE (recovery.recoveryFile().existsAsFile());

    recovery.endSession();
    EXPECT_FALSE (recovery.recoveryFile().exists());
    EXPECT_FALSE (recovery.markerFile().exists());

    // After a clean endSession, a new object on the same folder has nothing to offer.
    CrashRecovery next (tmp.dir);
    EXPECT_FALSE (next.startSession (stateWith (4)));
}

// The copy is written only when the bytes change: a poll that sees the same
// document again writes nothing, and every write holds the latest document.
TEST (CrashRecovery, WritesOnlyWhenTheDocumentChanged)
{
    TempFolder tmp;
    // A fresh seed each run; SCOPED_TRACE prints it, so a failing run can be repeated.
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random rng (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    CrashRecovery recovery (tmp.dir);
    auto current = 4;
    recovery.startSession (stateWith (current));
    int expectedWrites = 0;

    for (int poll = 0; poll < 2000; ++poll)
    {
        // About one poll in four is an edit, and an edit may draw the current count again: with
        // current 4 and next 4, noteState must return false.
        const bool edit = rng.nextInt (4) == 0;
        const int next = edit ? 1 + rng.nextInt (16) : current;
        const bool changed = next != current;
        current = next;

        ASSERT_EQ (recovery.noteState (stateWith (current)), changed) << "poll " << poll;
        expectedWrites += changed ? 1 : 0;

        // The copy is checked on every change and on every hundredth poll, once the file exists.
        if ((changed || poll % 100 == 0) && recovery.recoveryFile().exists())
        {
            ASSERT_EQ (readBack (recovery), stateWith (current)) << "poll " << poll;
        }
    }

    EXPECT_EQ (recovery.getNumWrites(), expectedWrites);
    EXPECT_FALSE (recovery.noteState ({})) << "an empty state is never written";
    recovery.endSession();
}

TEST (CrashRecovery, CrashedSessionIsOfferedBack)
{
    // The same crash is replayed twice, once restored and once discarded.
    for (const bool restore : { true, false })
    {
        SCOPED_TRACE (restore ? "restore" : "discard");
        TempFolder tmp;

        leaveCrashedSession (tmp.dir, 9);

        CrashRecovery recovery (tmp.dir);
        // The crashed copy holds 9 tracks, which differs from the start state of 4, so it is
        // offered.
        ASSERT_TRUE (recovery.startSession (stateWith (4)));
        EXPECT_TRUE (recovery.isOfferOpen());
        EXPECT_EQ (readBack (recovery), stateWith (9));

        // While the user decides, polls must not overwrite the crashed copy.
        EXPECT_FALSE (recovery.noteState (stateWith (2)));
        EXPECT_EQ (readBack (recovery), stateWith (9));

        recovery.finishOffer (restore);
        EXPECT_FALSE (recovery.isOfferOpen());
        // Restoring keeps the crashed copy on disk; discarding removes it.
        EXPECT_EQ (recovery.recoveryFile().existsAsFile(), restore);

        // Once the offer is closed, polls write again; 3 tracks differs from both earlier states.
        EXPECT_TRUE (recovery.noteState (stateWith (3)));
        EXPECT_EQ (readBack (recovery), stateWith (3));
        recovery.endSession();

        CrashRecovery after (tmp.dir);
        EXPECT_FALSE (after.startSession (stateWith (4))) << "a clean quit ends the offers";
    }
}

TEST (CrashRecovery, CrashWithoutChangesOffersNothing)
{
    TempFolder tmp;
    // The crash left only its unchanged start state, so there is no copy and nothing to offer, yet
    // the session still starts.
    leaveCrashedSession (tmp.dir, 4);

    CrashRecovery recovery (tmp.dir);
    EXPECT_FALSE (recovery.startSession (stateWith (4)));
    EXPECT_TRUE (recovery.isActive());
}

TEST (CrashRecovery, QuittingBeforeAnsweringKeepsTheOffer)
{
    TempFolder tmp;
    leaveCrashedSession (tmp.dir, 7);
    {
        CrashRecovery unanswered (tmp.dir);
        ASSERT_TRUE (unanswered.startSession (stateWith (4)));
        // Ending the session while the offer is open keeps the crashed copy, so the next start
        // offers 7 tracks again.
        unanswered.endSession();
    }

    CrashRecovery recovery (tmp.dir);
    ASSERT_TRUE (recovery.startSession (stateWith (4)));
    EXPECT_EQ (readBack (recovery), stateWith (7));
}

// A second instance started while the first still runs finds the marker but
// must not take it for a crash, nor write over the first one's copy.
TEST (CrashRecovery, AnotherRunningInstanceIsNoCrash)
{
    if (!juce::File ("/usr/bin/python3").existsAsFile())
        GTEST_SKIP() << "python3 is needed to hold the lock from another process";

    // The first instance's files, and its lock held by another process
    // (JUCE's lock is an fcntl lock, which the same process could take again).
    TempFolder tmp;
    // The marker and copy a running instance would leave are written by hand, under the names the
    // later checks look for.
    tmp.dir.createDirectory();
    tmp.dir.getChildFile ("session.running").replaceWithText ("started\n");
    tmp.dir.getChildFile ("recovery.morvane").replaceWithText ("<MorvaneVSTState numTracks=\"6\"/>");
    // The lock lives in /var/tmp when that folder exists, else in /tmp, under the name lockNameFor
    // gives for this folder; the second instance must meet the same file for the check to mean
    // anything.
    const auto lockFolder = juce::File ("/var/tmp").isDirectory() ? juce::File ("/var/tmp") : juce::File ("/tmp");
    const auto lockFile = lockFolder.getChildFile (CrashRecovery::lockNameFor (tmp.dir));

    juce::ChildProcess holder;
    juce::StringArray command;
    command.add ("/usr/bin/python3");
    command.add ("-c");
    // The script opens the lock file, takes an exclusive lockf lock, prints "locked" and then
    // holds the lock for 30 seconds.
    command.add ("import fcntl,sys,time\n"
                 "f=open(sys.argv[1],'a+')\n"
                 "fcntl.lockf(f,fcntl.LOCK_EX)\n"
                 "print('locked',flush=True)\n"
                 "time.sleep(30)\n");
    command.add (lockFile.getFullPathName());
    ASSERT_TRUE (holder.start (command));
    // Seven bytes is the length of "locked\n"; the zeroed buffer keeps the text terminated for
    // ASSERT_STREQ. Waiting for it means the lock is held before the second instance starts.
    char line[16] = {};
    holder.readProcessOutput (line, 7);
    ASSERT_STREQ (line, "locked\n");

    CrashRecovery second (tmp.dir);
    // With the lock held elsewhere the object stays inactive, so noteState writes nothing and
    // endSession removes neither file.
    EXPECT_FALSE (second.startSession (stateWith (4)));
    EXPECT_FALSE (second.isActive());
    EXPECT_FALSE (second.noteState (stateWith (1)));
    second.endSession();
    EXPECT_TRUE (tmp.dir.getChildFile ("recovery.morvane").existsAsFile()) << "the running instance's copy stays";
    EXPECT_TRUE (tmp.dir.getChildFile ("session.running").existsAsFile());

    // Killing the holder releases the lock.
    holder.kill();
}
