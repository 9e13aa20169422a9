#pragma once

#include <atomic>
#include <memory>

namespace morvane
{
/** Hands immutable values from the message thread to one real-time reader
    without locks and without the reader ever freeing memory.

    The writer (message thread) calls publish() with a fresh object. The reader
    (audio thread) calls read(): it takes the newest published object when the
    previous one it used has been collected, and keeps using its current one
    otherwise. An object the reader has let go sits in a one-place retire slot
    until the writer's next publish() or collect() deletes it, so every delete
    happens on the writer's thread and never while the reader can still see the
    object.

    Exactly one thread may call read() (or readerHasNew) at a time; exactly one
    thread may call publish()/collect() at a time. */
template <typename T>
class RealtimeSnapshot
{
public:
    explicit RealtimeSnapshot (std::unique_ptr<T> initial) : current (initial.release()) {}

    ~RealtimeSnapshot()
    {
        delete pending.exchange (nullptr);
        delete retired.exchange (nullptr);
        delete current;
    }

    /** Writer: makes value the next object the reader picks up. */
    void publish (std::unique_ptr<T> value)
    {
        if (value == nullptr)
            return;

        // An unread pending object was never used by the reader: safe to free.
        delete pending.exchange (value.release());
        collect();
    }

    /** Writer: frees the object the reader has let go of, if any. */
    void collect()
    {
        delete retired.exchange (nullptr);
    }

    /** Reader: the newest object available. Sets changed when it differs from
        the one returned by the previous call. Never blocks, never allocates. */
    const T& read (bool* changed = nullptr) noexcept
    {
        bool took = false;

        // The old copy is handed back before the new one is taken: a publish
        // and collect that fall between the two then either find the old copy
        // retired (and free it) or leave their newer copy for this exchange.
        // Taking first and retiring after would let a collect run in between
        // find nothing, and the retired slot would then hold the newest copy
        // back until the writer's next change.
        if (retired.load() == nullptr && pending.load() != nullptr)
        {
            retired.store (current);
            current = pending.exchange (nullptr); // only this reader empties it
            took = true;
        }

        if (changed != nullptr)
            *changed = took;

        return *current;
    }

private:
    T* current;
    std::atomic<T*> pending { nullptr };
    std::atomic<T*> retired { nullptr };

    RealtimeSnapshot (const RealtimeSnapshot&) = delete;
    RealtimeSnapshot& operator= (const RealtimeSnapshot&) = delete;
};
} // namespace morvane
