#pragma once

#include <cstdint>

/*  Counts heap allocations, frees and blocking lock calls made by the current
    thread while a ScopedAllocationCounter is alive on it.

    AllocationCounter.cpp replaces the global operator new/delete (every
    variant) and interposes malloc, calloc, realloc, free, posix_memalign,
    aligned_alloc, memalign, valloc, pvalloc, pthread_mutex_lock and the
    pthread_rwlock read/write locks for the whole test binary. Calls from other
    threads, and calls outside a scope, pass straight through uncounted.

    Only link this into a binary of its own: it must not meet a sanitizer's
    allocator.
*/

namespace morvane::test
{
struct AllocationCounts
{
    std::int64_t allocations = 0;   // new, malloc, calloc, realloc, the aligned forms
    std::int64_t deallocations = 0; // delete and free of a non-null pointer
    std::int64_t locks = 0;         // pthread_mutex_lock, pthread_rwlock_rdlock/wrlock

    std::int64_t total() const noexcept { return allocations + deallocations + locks; }
};

/** Counts on the constructing thread until destroyed. Scopes do not nest. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** The counts so far; reading them neither allocates nor counts. */
    AllocationCounts counts() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};

/** True when the interposed functions were resolved, i.e. this binary's
    malloc and pthread_mutex_lock really are the counting ones. */
bool allocationCounterIsInstalled() noexcept;
} // namespace morvane::test
