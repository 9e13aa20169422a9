#include "realtime/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

/*  How the counting works.

    The C allocation functions and the pthread lock functions defined below are
    exported by the test executable, so the dynamic linker binds every call in
    the process to them, the ones from libstdc++ and libc included; JUCE is
    linked statically into the executable and binds to them directly. Each one
    counts when the calling thread has a scope open, then forwards to the next
    definition (glibc's), found with dlsym (RTLD_NEXT, ...).

    dlsym can itself call calloc/malloc before the real functions are known;
    those few requests are served from a small static buffer and never freed.

    The replacement operators new and delete go through malloc/posix_memalign
    and free, so each C++ allocation is counted exactly once.

    Everything reached from these functions uses only constant-initialised
    statics and thread_locals of the executable (static TLS), so counting can
    itself never allocate or lock. */

namespace
{
using MallocFn = void* (*) (std::size_t);
using CallocFn = void* (*) (std::size_t, std::size_t);
using ReallocFn = void* (*) (void*, std::size_t);
using FreeFn = void (*) (void*);
using PosixMemalignFn = int (*) (void**, std::size_t, std::size_t);
using AlignedAllocFn = void* (*) (std::size_t, std::size_t);
using VallocFn = void* (*) (std::size_t);
using MutexLockFn = int (*) (pthread_mutex_t*);
using RwlockFn = int (*) (pthread_rwlock_t*);

struct RealFunctions
{
    std::atomic<MallocFn> malloc { nullptr };
    std::atomic<CallocFn> calloc { nullptr };
    std::atomic<ReallocFn> realloc { nullptr };
    std::atomic<FreeFn> free { nullptr };
    std::atomic<PosixMemalignFn> posixMemalign { nullptr };
    std::atomic<AlignedAllocFn> alignedAlloc { nullptr };
    std::atomic<AlignedAllocFn> memalign { nullptr };
    std::atomic<VallocFn> valloc { nullptr };
    std::atomic<VallocFn> pvalloc { nullptr };
    std::atomic<MutexLockFn> mutexLock { nullptr };
    std::atomic<RwlockFn> rdlock { nullptr };
    std::atomic<RwlockFn> wrlock { nullptr };
};

RealFunctions real;
std::atomic<int> resolveState { 0 }; // 0 = not yet, 1 = resolving, 2 = done
std::atomic<bool> interposedCallSeen { false };

//==============================================================================
// Bootstrap memory for the allocations dlsym makes while we resolve.

constexpr std::size_t bootstrapSize = 64 * 1024;
constexpr std::size_t bootstrapHeader = 16; // keeps the block size, keeps 16-byte alignment

alignas (16) unsigned char bootstrapBuffer[bootstrapSize] {};
std::atomic<std::size_t> bootstrapUsed { 0 };

bool isBootstrap (const void* p) noexcept
{
    const auto* c = static_cast<const unsigned char*> (p);
    return c >= bootstrapBuffer && c < bootstrapBuffer + bootstrapSize;
}

void* bootstrapAllocate (std::size_t size) noexcept
{
    const auto rounded = (size + bootstrapHeader + 15) & ~(std::size_t) 15;
    const auto offset = bootstrapUsed.fetch_add (rounded);

    if (offset + rounded > bootstrapSize)
        std::abort();

    auto* block = bootstrapBuffer + offset;
    std::memcpy (block, &size, sizeof (size));
    return block + bootstrapHeader; // the buffer is zero and never reused: calloc-clean
}

std::size_t bootstrapBlockSize (const void* p) noexcept
{
    std::size_t size = 0;
    std::memcpy (&size, static_cast<const unsigned char*> (p) - bootstrapHeader, sizeof (size));
    return size;
}

template <typename Fn>
void lookUp (std::atomic<Fn>& slot, const char* name) noexcept
{
    slot.store (reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name)));
}

void resolve() noexcept
{
    int expected = 0;

    if (! resolveState.compare_exchange_strong (expected, 1))
        return; // done, or under way (possibly further up this very stack)

    // free first: anything dlsym allocates from the real heap later must be
    // freeable by the real free.
    lookUp (real.free, "free");
    lookUp (real.calloc, "calloc");
    lookUp (real.malloc, "malloc");
    lookUp (real.realloc, "realloc");
    lookUp (real.posixMemalign, "posix_memalign");
    lookUp (real.alignedAlloc, "aligned_alloc");
    lookUp (real.memalign, "memalign");
    lookUp (real.valloc, "valloc");
    lookUp (real.pvalloc, "pvalloc");
    lookUp (real.mutexLock, "pthread_mutex_lock");
    lookUp (real.rdlock, "pthread_rwlock_rdlock");
    lookUp (real.wrlock, "pthread_rwlock_wrlock");

    if (real.free.load() == nullptr || real.malloc.load() == nullptr || real.mutexLock.load() == nullptr)
        std::abort();

    resolveState.store (2);
}

template <typename Fn>
Fn get (std::atomic<Fn>& slot) noexcept
{
    auto fn = slot.load (std::memory_order_acquire);

    if (fn == nullptr)
    {
        resolve();
        fn = slot.load (std::memory_order_acquire);
    }

    return fn;
}

//==============================================================================
// Per-thread counting state: plain values with constant initialisers, so
// touching them needs no TLS wrapper and no allocation.

thread_local bool counting = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t deallocationCount = 0;
thread_local std::int64_t lockCount = 0;

inline void countAllocation() noexcept
{
    interposedCallSeen.store (true, std::memory_order_relaxed);

    if (counting)
        ++allocationCount;
}

inline void countDeallocation (const void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocationCount;
}

inline void countLock() noexcept
{
    if (counting)
        ++lockCount;
}

//==============================================================================
void* allocateOrThrow (std::size_t size)
{
    if (size == 0)
        size = 1;

    for (;;)
    {
        if (auto* p = std::malloc (size))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (size == 0)
        size = 1;

    auto align = static_cast<std::size_t> (alignment);

    if (align < sizeof (void*))
        align = sizeof (void*);

    for (;;)
    {
        void* p = nullptr;

        if (posix_memalign (&p, align, size) == 0)
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}
} // namespace

//==============================================================================
namespace morvane::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    lockCount = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

AllocationCounts ScopedAllocationCounter::counts() const noexcept
{
    AllocationCounts c;
    c.allocations = allocationCount;
    c.deallocations = deallocationCount;
    c.locks = lockCount;
    return c;
}

bool allocationCounterIsInstalled() noexcept
{
    // Any program has called malloc by the time a test runs.
    return resolveState.load() == 2 && interposedCallSeen.load();
}
} // namespace morvane::test

//==============================================================================
// The C allocation functions.

extern "C"
{
void* memalign (std::size_t, std::size_t) noexcept;
void* pvalloc (std::size_t) noexcept;

void* malloc (std::size_t size) noexcept
{
    auto fn = get (real.malloc);

    if (fn == nullptr)
        return bootstrapAllocate (size);

    countAllocation();
    return fn (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    auto fn = get (real.calloc);

    if (fn == nullptr)
    {
        if (size != 0 && count > (std::size_t) -1 / size)
            return nullptr;

        return bootstrapAllocate (count * size);
    }

    countAllocation();
    return fn (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    if (p != nullptr && isBootstrap (p))
    {
        // Move a bootstrap block onto the heap; the old one is simply left.
        auto* fresh = malloc (size);

        if (fresh != nullptr)
        {
            const auto old = bootstrapBlockSize (p);
            std::memcpy (fresh, p, old < size ? old : size);
        }

        return fresh;
    }

    auto fn = get (real.realloc);

    if (fn == nullptr)
    {
        // Only reachable with p == nullptr while resolving.
        return bootstrapAllocate (size);
    }

    countAllocation();
    return fn (p, size);
}

void free (void* p) noexcept
{
    if (p == nullptr || isBootstrap (p))
        return;

    countDeallocation (p);

    if (auto fn = get (real.free))
        fn (p);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    auto fn = get (real.posixMemalign);

    if (fn == nullptr)
        return ENOMEM;

    countAllocation();
    return fn (out, alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    auto fn = get (real.alignedAlloc);

    if (fn == nullptr)
        return nullptr;

    countAllocation();
    return fn (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    auto fn = get (real.memalign);

    if (fn == nullptr)
        return nullptr;

    countAllocation();
    return fn (alignment, size);
}

void* valloc (std::size_t size) noexcept
{
    auto fn = get (real.valloc);

    if (fn == nullptr)
        return nullptr;

    countAllocation();
    return fn (size);
}

void* pvalloc (std::size_t size) noexcept
{
    auto fn = get (real.pvalloc);

    if (fn == nullptr)
        return nullptr;

    countAllocation();
    return fn (size);
}

//==============================================================================
// Blocking locks.

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    countLock();

    if (auto fn = get (real.mutexLock))
        return fn (mutex);

    // Only while resolving: trylock is not interposed, so spin on it.
    int result;

    while ((result = pthread_mutex_trylock (mutex)) == EBUSY)
        sched_yield();

    return result;
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    countLock();

    if (auto fn = get (real.rdlock))
        return fn (lock);

    int result;

    while ((result = pthread_rwlock_tryrdlock (lock)) == EBUSY)
        sched_yield();

    return result;
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    countLock();

    if (auto fn = get (real.wrlock))
        return fn (lock);

    int result;

    while ((result = pthread_rwlock_trywrlock (lock)) == EBUSY)
        sched_yield();

    return result;
}
} // extern "C"

//==============================================================================
// The replaceable global operators new and delete, every form.

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, alignment); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, alignment); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
