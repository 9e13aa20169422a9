#include "core/base/RealtimeSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace morvane;

// Two changes in a row, with a reader spinning on the other thread: after the
// second publish the writer does nothing more, and the reader must still
// reach the newest value. A hand-over that takes the new copy before it
// retires the old one lets the second publish's collect run in between and
// find nothing to free; the retired slot then keeps the newest copy waiting
// until a later change, which never comes here.
TEST (RealtimeSnapshotThreads, NewestCopyArrivesAfterTwoChangesInARow)
{
    RealtimeSnapshot<long> snapshot (std::make_unique<long> (0));
    std::atomic<long> seen { 0 };
    std::atomic<bool> done { false };

    std::thread reader ([&]
                        {
                            while (! done.load (std::memory_order_relaxed))
                                seen.store (snapshot.read(), std::memory_order_relaxed);
                        });

    const auto seconds = std::getenv ("MORVANE_STRESS_SECONDS") != nullptr ? std::atof (std::getenv ("MORVANE_STRESS_SECONDS")) : 2.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    long round = 0;
    bool lost = false;

    while (! lost && std::chrono::steady_clock::now() < end)
    {
        ++round;
        snapshot.publish (std::make_unique<long> (2 * round - 1));
        snapshot.publish (std::make_unique<long> (2 * round));

        // Generous: the reader needs nanoseconds once the copy is there. The
        // wait spins: yielding makes rounds so slow that the race is rare.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (250);
        while (seen.load() != 2 * round && std::chrono::steady_clock::now() < deadline)
        {
        }

        lost = seen.load() != 2 * round;
    }

    done.store (true);
    reader.join();

    EXPECT_FALSE (lost) << "round " << round << ": the reader still has " << seen.load() << ", not " << 2 * round;
    EXPECT_GT (round, 10);
}

TEST (RealtimeSnapshotThreads, ReaderSeesEachChangeOnceAndFreesNothing)
{
    RealtimeSnapshot<int> snapshot (std::make_unique<int> (1));
    bool changed = true;
    EXPECT_EQ (snapshot.read (&changed), 1);
    EXPECT_FALSE (changed);

    snapshot.publish (std::make_unique<int> (2));
    snapshot.publish (std::make_unique<int> (3)); // 2 was never read: freed by the writer
    EXPECT_EQ (snapshot.read (&changed), 3);
    EXPECT_TRUE (changed);
    EXPECT_EQ (snapshot.read (&changed), 3);
    EXPECT_FALSE (changed);

    // The next publish frees the copy the reader let go of; a null one is ignored.
    snapshot.publish (std::make_unique<int> (4));
    EXPECT_EQ (snapshot.read(), 4);
    snapshot.publish (nullptr); // ignored
    EXPECT_EQ (snapshot.read(), 4);
}
