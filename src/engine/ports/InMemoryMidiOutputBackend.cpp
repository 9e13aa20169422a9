/*
 * Records the short messages sent to each device in memory so they can be read back, with switches
 * that make a device refuse to open or hide its name. openDevice makes a device's Log on its first
 * open, and every Handle opened for that device shares it. A send claims the next slot with an
 * atomic counter and fills it without locking. Readers take the filled slots up to the first gap.
 * Once the slots are used up, further messages are only counted as dropped.
 */
#include "engine/ports/InMemoryMidiOutputBackend.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace morvane
{
// Each slot holds the message in its low 32 bits, a written flag above them
// (so a reader never takes a slot that was claimed but not yet filled) and
// the sample offset in the top 24 bits.
struct InMemoryMidiOutputBackend::Log
{
    explicit Log (size_t capacity) : slots (capacity) {}

    static constexpr std::uint64_t writtenFlag = (std::uint64_t) 1 << 32;
    static constexpr int offsetShift = 40;
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "sends must not lock");

    void record (juce::uint32 packed, int sampleOffset) noexcept
    {
        // Offsets are clamped to 0..0xffffff so they fit the 24 bits above offsetShift: -5 becomes
        // 0 and 20,000,000 becomes 16,777,215.
        const auto offset = (std::uint64_t) juce::jlimit (0, 0xffffff, sampleOffset) << offsetShift;
        // Concurrent senders each claim a distinct index. The counter keeps growing past the
        // capacity and the log never wraps, so every message past the capacity is dropped.
        const auto index = writeIndex.fetch_add (1, std::memory_order_relaxed);

        if (index >= slots.size())
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // The release store pairs with the acquire load in read, so a reader that sees the written
        // flag also sees the whole slot.
        slots[index].store (offset | writtenFlag | packed, std::memory_order_release);
    }

    /** The messages, or with offsets true their sample offsets. */
    std::vector<juce::uint32> read (bool offsets = false) const
    {
        // After drops, writeIndex can exceed the number of slots, so the count is capped.
        const auto count = std::min (writeIndex.load (std::memory_order_acquire), slots.size());
        std::vector<juce::uint32> result;
        result.reserve (count);

        for (size_t i = 0; i < count; ++i)
        {
            const auto slot = slots[i].load (std::memory_order_acquire);

            // A slot that was claimed but not yet filled stops the read, so the result is an
            // unbroken prefix in claim order; slots filled later show up in a later read.
            if ((slot & writtenFlag) == 0)
                break;

            // Shifting right by 40 leaves only the offset, and the cast keeps the low 32 bits,
            // which hold the message.
            result.push_back (offsets ? (juce::uint32) (slot >> offsetShift) : (juce::uint32) slot);
        }

        return result;
    }

    void clear() noexcept
    {
        const auto count = std::min (writeIndex.load (std::memory_order_acquire), slots.size());

        // A zeroed slot has no written flag, so read will not take it once the index is reset.
        for (size_t i = 0; i < count; ++i)
            slots[i].store (0, std::memory_order_relaxed);

        dropped.store (0, std::memory_order_relaxed);
        writeIndex.store (0, std::memory_order_release);
    }

    std::vector<std::atomic<std::uint64_t>> slots;
    std::atomic<size_t> writeIndex { 0 };
    std::atomic<int> dropped { 0 };
    std::atomic<int> liveHandles { 0 };
};

// Shares the log so a handle stays valid even after the backend is gone.
class InMemoryMidiOutputBackend::Handle : public MidiOutputDevice
{
public:
    explicit Handle (std::shared_ptr<Log> deviceLog)
        : log (std::move (deviceLog))
    {
        // The count rises while a Handle lives and falls when it is destroyed; isOpen reads it.
        log->liveHandles.fetch_add (1);
    }

    ~Handle() override
    {
        log->liveHandles.fetch_sub (1);
    }

    void sendShortMessage (juce::uint32 packed) noexcept override
    {
        log->record (packed, 0);
    }

    void sendShortMessageAt (juce::uint32 packed, int sampleOffset) noexcept override
    {
        log->record (packed, sampleOffset);
    }

private:
    std::shared_ptr<Log> log;
};

InMemoryMidiOutputBackend::InMemoryMidiOutputBackend (const juce::StringArray& deviceNames,
                                                      size_t messageCapacityPerDevice)
    : capacity (messageCapacityPerDevice)
{
    devices.resize ((size_t) deviceNames.size());

    for (int i = 0; i < deviceNames.size(); ++i)
        devices[(size_t) i].name = deviceNames[i];
}

InMemoryMidiOutputBackend::~InMemoryMidiOutputBackend() = default;

InMemoryMidiOutputBackend::Device* InMemoryMidiOutputBackend::deviceAt (int index) noexcept
{
    return juce::isPositiveAndBelow (index, (int) devices.size()) ? &devices[(size_t) index] : nullptr;
}

const InMemoryMidiOutputBackend::Device* InMemoryMidiOutputBackend::deviceAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) devices.size()) ? &devices[(size_t) index] : nullptr;
}

int InMemoryMidiOutputBackend::getNumDevices()
{
    return (int) devices.size();
}

bool InMemoryMidiOutputBackend::getDeviceName (int index, juce::String& name)
{
    auto* device = deviceAt (index);

    // An unreadable device fails the name lookup even though its index is valid.
    if (device == nullptr || device->capsUnreadable)
        return false;

    name = device->name;
    return true;
}

std::unique_ptr<MidiOutputDevice> InMemoryMidiOutputBackend::openDevice (int index)
{
    // This counts every request, including refused and out-of-range ones; opens counts only the
    // successful ones.
    ++openRequests;
    auto* device = deviceAt (index);

    if (device == nullptr || device->refuseOpen)
        return nullptr;

    // The log is made here, on the control thread, so sends never allocate.
    if (device->log == nullptr)
        device->log = std::make_shared<Log> (capacity);

    // Later opens reuse the same log, so messages from all handles of a device pile up in one
    // sequence.
    ++device->opens;
    return std::make_unique<Handle> (device->log);
}

void InMemoryMidiOutputBackend::setRefuseOpen (int index, bool refuse)
{
    if (auto* device = deviceAt (index))
        device->refuseOpen = refuse;
}

void InMemoryMidiOutputBackend::setCapsUnreadable (int index, bool unreadable)
{
    if (auto* device = deviceAt (index))
        device->capsUnreadable = unreadable;
}

std::vector<juce::uint32> InMemoryMidiOutputBackend::messagesFor (int index) const
{
    auto* device = deviceAt (index);
    return device != nullptr && device->log != nullptr ? device->log->read() : std::vector<juce::uint32>();
}

std::vector<juce::uint32> InMemoryMidiOutputBackend::offsetsFor (int index) const
{
    auto* device = deviceAt (index);
    return device != nullptr && device->log != nullptr ? device->log->read (true) : std::vector<juce::uint32>();
}

int InMemoryMidiOutputBackend::droppedCount (int index) const
{
    auto* device = deviceAt (index);
    return device != nullptr && device->log != nullptr ? device->log->dropped.load() : 0;
}

int InMemoryMidiOutputBackend::openCount (int index) const
{
    auto* device = deviceAt (index);
    return device != nullptr ? device->opens : 0;
}

bool InMemoryMidiOutputBackend::isOpen (int index) const
{
    auto* device = deviceAt (index);
    // The log outlives its handles, so a closed device still reports the messages it received.
    return device != nullptr && device->log != nullptr && device->log->liveHandles.load() > 0;
}

void InMemoryMidiOutputBackend::clearMessages()
{
    // Devices that were never opened have no log and are skipped; the logs themselves and any live
    // handles stay in place.
    for (auto& device : devices)
        if (device.log != nullptr)
            device.log->clear();
}
} // namespace morvane
