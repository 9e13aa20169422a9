#pragma once

#include "engine/ports/MidiOutputBackend.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace morvane
{
/** A fake list of MIDI output devices that records what is sent to them.

    Recording is lock-free and allocation-free: every device index gets a
    fixed-capacity log when it is first opened, and messages beyond the
    capacity are dropped and counted. All ports opened on one index share its
    log, so messages from any of them appear there in send order.

    sendShortMessage may run on any thread. Everything else (configuration,
    opening, reading, clearing) belongs to one control thread at a time, and
    clearMessages must not overlap a send. Opened devices may outlive the
    backend. */
class InMemoryMidiOutputBackend : public MidiOutputBackend
{
public:
    static constexpr size_t defaultCapacity = (size_t) 1 << 16;

    explicit InMemoryMidiOutputBackend (const juce::StringArray& deviceNames,
                                        size_t messageCapacityPerDevice = defaultCapacity);
    ~InMemoryMidiOutputBackend() override;

    int getNumDevices() override;
    bool getDeviceName (int index, juce::String& name) override;
    std::unique_ptr<MidiOutputDevice> openDevice (int index) override;

    /** openDevice fails for this index while refused. */
    void setRefuseOpen (int index, bool refuse);
    /** getDeviceName fails for this index while unreadable. */
    void setCapsUnreadable (int index, bool unreadable);

    /** Packed messages received by the device, oldest first. */
    std::vector<juce::uint32> messagesFor (int index) const;
    /** The sample offset each of those messages was sent with (0 when none). */
    std::vector<juce::uint32> offsetsFor (int index) const;
    /** Messages that did not fit into the device's log. */
    int droppedCount (int index) const;
    /** Successful opens of the device so far. */
    int openCount (int index) const;
    /** True while at least one opened handle of the device is alive. */
    bool isOpen (int index) const;
    /** Every call to openDevice, including refused and out-of-range ones. */
    int openRequestCount() const noexcept { return openRequests; }

    /** Forgets the recorded and dropped messages of every device. */
    void clearMessages();

private:
    struct Log;
    class Handle;

    struct Device
    {
        juce::String name;
        bool refuseOpen = false;
        bool capsUnreadable = false;
        int opens = 0;
        std::shared_ptr<Log> log;
    };

    Device* deviceAt (int index) noexcept;
    const Device* deviceAt (int index) const noexcept;

    std::vector<Device> devices;
    size_t capacity;
    int openRequests = 0;

    JUCE_DECLARE_NON_COPYABLE (InMemoryMidiOutputBackend)
};
} // namespace morvane
