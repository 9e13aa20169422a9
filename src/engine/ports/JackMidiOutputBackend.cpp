/*
 * Sends MIDI to JACK through a client whose libjack functions are resolved at run time. Client
 * owns the JACK client, one output port per track and a fixed array of slots. Each slot is a
 * single-producer queue held by one opened device, and that device also shares ownership of the
 * client. A send stamps its event with a due frame and queues it; the process callback moves
 * queued events into a time-sorted pending list and writes those due this cycle. A slot goes from
 * free to in use when opened, to released when its device is destroyed, and back to free once the
 * process thread has drained it.
 */
#include "engine/ports/JackMidiOutputBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace morvane
{
namespace
{
    // libjack is opened at run time, like JUCE's own JACK audio device does, so
    // that the plug-in loads on machines without it.
    struct JackApi
    {
// clang-format off
#define MORVANE_JACK_FUNCTIONS(X) \
    X (jack_client_open) X (jack_client_close) X (jack_activate) X (jack_deactivate) \
    X (jack_set_process_callback) X (jack_on_shutdown) X (jack_port_register) \
    X (jack_port_get_buffer) X (jack_port_name) X (jack_port_set_alias) X (jack_port_unset_alias) \
    X (jack_midi_clear_buffer) X (jack_midi_event_write) X (jack_last_frame_time) \
    X (jack_get_buffer_size) X (jack_get_client_name)
        // clang-format on

#define MORVANE_JACK_MEMBER(name) decltype (&::name) name = nullptr;
        MORVANE_JACK_FUNCTIONS (MORVANE_JACK_MEMBER)
#undef MORVANE_JACK_MEMBER

        bool loaded = false;

        static const JackApi& get()
        {
            static const JackApi api;
            return api;
        }

    private:
        JackApi()
        {
            auto* lib = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

            if (lib == nullptr)
                return;

            // loaded ends true only when every symbol resolved; one missing symbol makes the whole
            // API count as absent.
            loaded = true;
#define MORVANE_JACK_LOAD(name)                                       \
    name = reinterpret_cast<decltype (&::name)> (dlsym (lib, #name)); \
    loaded = loaded && name != nullptr;
            MORVANE_JACK_FUNCTIONS (MORVANE_JACK_LOAD)
#undef MORVANE_JACK_LOAD
        }
    };

    // Signed distance between two frame times; frame counters wrap.
    inline int32_t frameDistance (jack_nframes_t later, jack_nframes_t earlier) noexcept
    {
        // Unsigned subtraction wraps and the cast reads the result as signed: later 5 and earlier
        // 0xFFFFFFFE give 7. The result is right while the two times lie less than 2^31 frames
        // apart.
        return (int32_t) (later - earlier);
    }
} // namespace

//==============================================================================
/** The JACK client, shared by the backend and every device it opened. */
class JackMidiOutputBackend::Client
{
public:
    static constexpr int maxDevices = 64;
    // juce::AbstractFifo keeps one entry free, so a slot holds at most 2047 events before push
    // counts drops.
    static constexpr int queueCapacity = 2048;
    static constexpr int pendingCapacity = 8192;

    struct Event
    {
        jack_nframes_t time = 0;
        juce::uint32 packed = 0;
        int port = 0;
    };

    // One queue per open device: every device has one producer at a time.
    struct Slot
    {
        // free: only claimSlot touches it. inUse: one device pushes into it. released: the device
        // is gone but its queue may still hold events for the process thread.
        enum State
        {
            free,
            inUse,
            released
        };
        std::atomic<int> state{ free };
        int port = 0;
        juce::AbstractFifo fifo{ queueCapacity };
        std::array<Event, queueCapacity> events{};
    };

    const JackApi& api = JackApi::get();
    jack_client_t* handle = nullptr;
    std::array<jack_port_t*, numTrackPorts> ports{};
    std::array<juce::String, numTrackPorts> aliases;
    std::array<Slot, maxDevices> slots;
    // Set from JACK's shutdown callback; afterwards openDevice refuses and releaseSlot frees slots
    // itself.
    std::atomic<bool> serverGone{ false };
    std::atomic<int> dropped{ 0 };
    // numPending as published by the process thread, so the destructor on another thread can tell
    // whether events remain.
    std::atomic<int> pendingCount{ 0 };

    // Process thread only: events waiting for their cycle, sorted by time.
    std::array<Event, pendingCapacity> pending{};
    int numPending = 0;

    ~Client()
    {
        // A handle is set whenever jack_client_open succeeded, even if a later step of open
        // failed, so that client is closed here too.
        if (handle != nullptr)
        {
            // Let the last cycles send what closing devices queued (their
            // all-notes-off) before the ports disappear.
            for (int tries = 0; tries < 100 && !serverGone.load() && anySlotReleased(); ++tries)
                juce::Thread::sleep (2);

            // Deactivating first stops the process callbacks, which use this object, before the
            // client goes.
            api.jack_deactivate (handle);
            api.jack_client_close (handle);
        }
    }

    // Counts events not yet sent: pendingCount covers the sorted list, and released slots cover
    // the queues not yet drained.
    bool anySlotReleased() const noexcept
    {
        return pendingCount.load() > 0
               || std::any_of (slots.begin(), slots.end(), [] (const Slot& s)
                               { return s.state.load() == Slot::released; });
    }

    // Fails when libjack is absent, no server runs (JackNoStartServer never starts one), a port
    // cannot be registered or activation fails. The callbacks are installed before jack_activate,
    // so the first cycle already reaches process.
    bool open (const juce::String& name)
    {
        if (!api.loaded)
            return false;

        jack_status_t status{};
        handle = api.jack_client_open (name.toRawUTF8(), JackNoStartServer, &status);

        if (handle == nullptr)
            return false;

        for (int i = 0; i < numTrackPorts; ++i)
        {
            ports[(size_t) i] = api.jack_port_register (handle, portShortName (i).toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

            if (ports[(size_t) i] == nullptr)
                return false;
        }

        api.jack_set_process_callback (handle, processCallback, this);
        api.jack_on_shutdown (handle, shutdownCallback, this);
        return api.jack_activate (handle) == 0;
    }

    Slot* claimSlot (int port)
    {
        for (auto& slot : slots)
        {
            if (slot.state.load() != Slot::free)
                continue;

            // Free slots are touched by no other thread: reset before publishing.
            slot.port = port;
            slot.fifo.reset();
            // The store publishes the port and the emptied queue: the process thread skips free
            // slots and first reads this one after this store.
            slot.state.store (Slot::inUse);
            return &slot;
        }

        return nullptr;
    }

    void releaseSlot (Slot& slot)
    {
        // The process callback sends what is still queued, then frees the
        // slot; with the server gone nobody will, so it is freed here.
        slot.state.store (serverGone.load() ? Slot::free : Slot::released);
    }

    // The due frame is the current cycle's start plus offset plus one buffer: frame time 48000,
    // buffer 256 and offset 10 give 48266, which lands 10 frames into the next cycle. Negative
    // offsets count as 0.
    void push (Slot& slot, juce::uint32 packed, int sampleOffset) noexcept
    {
        const auto now = api.jack_last_frame_time (handle);
        const auto latency = api.jack_get_buffer_size (handle);
        const Event e{ now + (jack_nframes_t) juce::jmax (0, sampleOffset) + latency, packed, slot.port };

        // write (1) reserves one entry, or none when the queue is full; the scope commits on
        // destruction, after the event is stored, so the reader never sees an unfilled entry.
        const auto scope = slot.fifo.write (1);

        if (scope.blockSize1 > 0)
            slot.events[(size_t) scope.startIndex1] = e;
        else
            dropped.fetch_add (1);
    }

    // Runs on the process thread only. upper_bound with the wrap-aware comparison places the event
    // after all equal times: with pending 100, 200, 200, 300, a new 200 goes in at index 3.
    void insertPending (const Event& e) noexcept
    {
        if (numPending >= pendingCapacity)
        {
            dropped.fetch_add (1);
            return;
        }

        // After every pending event not later than this one: equal times keep send order.
        auto* begin = pending.data();
        auto* end = begin + numPending;
        auto* at = std::upper_bound (begin, end, e, [] (const Event& a, const Event& b)
                                     { return frameDistance (a.time, b.time) < 0; });
        std::memmove (at + 1, at, (size_t) (end - at) * sizeof (Event));
        *at = e;
        ++numPending;
    }

    int process (jack_nframes_t numFrames) noexcept
    {
        std::array<void*, numTrackPorts> buffers{};

        for (int i = 0; i < numTrackPorts; ++i)
        {
            buffers[(size_t) i] = api.jack_port_get_buffer (ports[(size_t) i], numFrames);
            api.jack_midi_clear_buffer (buffers[(size_t) i]);
        }

        for (auto& slot : slots)
        {
            // State is read once, before the queue: a device released after this load is freed
            // only on a later cycle, once its last events have been drained.
            const auto state = slot.state.load();

            if (state == Slot::free)
                continue;

            const auto scope = slot.fifo.read (slot.fifo.getNumReady());
            const auto drain = [&] (int start, int size)
            {
                for (int k = 0; k < size; ++k)
                    insertPending (slot.events[(size_t) (start + k)]);
            };
            drain (scope.startIndex1, scope.blockSize1);
            drain (scope.startIndex2, scope.blockSize2);

            // Released before the drain: everything it sent has been taken.
            if (state == Slot::released)
                slot.state.store (Slot::free);
        }

        const auto cycleStart = api.jack_last_frame_time (handle);
        int written = 0;

        // pending is sorted, so the first event due at or after numFrames ends the loop. With
        // cycle start 48256 and 256 frames, time 48266 goes out at frame 10 and time 48600 (offset
        // 344) waits.
        for (; written < numPending; ++written)
        {
            const auto& e = pending[(size_t) written];
            const auto offset = frameDistance (e.time, cycleStart);

            if (offset >= (int32_t) numFrames)
                break;

            // Late events (a host behind JACK's clock) go out at once.
            const auto at = (jack_nframes_t) juce::jmax (0, offset);
            const auto status = (juce::uint8) (e.packed & 0xff);
            const juce::uint8 bytes[3] = { status, (juce::uint8) ((e.packed >> 8) & 0x7f), (juce::uint8) ((e.packed >> 16) & 0x7f) };
            const auto size = (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (status);

            // Data bytes and sysex start or end cannot stand alone and are skipped; they still
            // count as written and leave the list.
            if (status >= 0x80 && status != 0xf0 && status != 0xf7)
                api.jack_midi_event_write (buffers[(size_t) e.port], at, bytes, juce::jlimit<size_t> (1, 3, size));
        }

        std::memmove (pending.data(), pending.data() + written, (size_t) (numPending - written) * sizeof (Event));
        numPending -= written;
        pendingCount.store (numPending);
        return 0;
    }

    static int processCallback (jack_nframes_t numFrames, void* arg)
    {
        return static_cast<Client*> (arg)->process (numFrames);
    }

    static void shutdownCallback (void* arg)
    {
        static_cast<Client*> (arg)->serverGone.store (true);
    }
};

//==============================================================================
namespace
{
    // Keeps the client alive through its shared pointer, which keeps the referenced slot valid for
    // the device's lifetime.
    class JackMidiOutputDevice : public MidiOutputDevice
    {
    public:
        JackMidiOutputDevice (std::shared_ptr<JackMidiOutputBackend::Client> c, JackMidiOutputBackend::Client::Slot& s)
            : client (std::move (c)), slot (s)
        {
        }

        // Releasing rather than freeing lets the process thread still send what is queued, such as
        // the port's all-notes-off.
        ~JackMidiOutputDevice() override { client->releaseSlot (slot); }

        void sendShortMessage (juce::uint32 packed) noexcept override { client->push (slot, packed, 0); }
        void sendShortMessageAt (juce::uint32 packed, int sampleOffset) noexcept override { client->push (slot, packed, sampleOffset); }

    private:
        std::shared_ptr<JackMidiOutputBackend::Client> client;
        JackMidiOutputBackend::Client::Slot& slot;
    };
} // namespace

//==============================================================================
std::unique_ptr<JackMidiOutputBackend> JackMidiOutputBackend::connect (const juce::String& clientName)
{
    auto client = std::make_shared<Client>();

    if (!client->open (clientName))
        return nullptr;

    return std::unique_ptr<JackMidiOutputBackend> (new JackMidiOutputBackend (std::move (client)));
}

bool JackMidiOutputBackend::isServerRunning()
{
    const auto& api = JackApi::get();

    if (!api.loaded)
        return false;

    jack_status_t status{};
    auto* probe = api.jack_client_open ("Morvane probe", JackNoStartServer, &status);

    if (probe == nullptr)
        return false;

    api.jack_client_close (probe);
    return true;
}

JackMidiOutputBackend::JackMidiOutputBackend (std::shared_ptr<Client> c)
    : client (std::move (c)) {}
JackMidiOutputBackend::~JackMidiOutputBackend() = default;

juce::String JackMidiOutputBackend::portShortName (int trackIndex)
{
    return "Track " + juce::String (trackIndex + 1);
}

juce::String JackMidiOutputBackend::getClientName() const
{
    return juce::String::fromUTF8 (client->api.jack_get_client_name (client->handle));
}

int JackMidiOutputBackend::getNumDevices() { return numTrackPorts; }

bool JackMidiOutputBackend::getDeviceName (int index, juce::String& name)
{
    if (!juce::isPositiveAndBelow (index, numTrackPorts))
        return false;

    // jack_port_name returns the full name, client name and port name joined by a colon.
    name = juce::String::fromUTF8 (client->api.jack_port_name (client->ports[(size_t) index]));
    return true;
}

std::unique_ptr<MidiOutputDevice> JackMidiOutputBackend::openDevice (int index)
{
    if (!juce::isPositiveAndBelow (index, numTrackPorts) || client->serverGone.load())
        return nullptr;

    auto* slot = client->claimSlot (index);
    return slot != nullptr ? std::make_unique<JackMidiOutputDevice> (client, *slot) : nullptr;
}

// Tracks map one-to-one onto the ports: track 2 goes to device 2, port "Track 3".
int JackMidiOutputBackend::defaultDeviceForTrack (int trackIndex)
{
    return juce::isPositiveAndBelow (trackIndex, numTrackPorts) ? trackIndex : -1;
}

void JackMidiOutputBackend::setTrackLabel (int trackIndex, const juce::String& label)
{
    if (!juce::isPositiveAndBelow (trackIndex, numTrackPorts))
        return;

    auto* port = client->ports[(size_t) trackIndex];
    auto& alias = client->aliases[(size_t) trackIndex];

    if (alias == label)
        return;

    // The old alias is removed before the new one is set, so a port carries at most one of ours;
    // an empty label only removes.
    if (alias.isNotEmpty())
        client->api.jack_port_unset_alias (port, alias.toRawUTF8());

    alias = label;

    if (label.isNotEmpty())
        client->api.jack_port_set_alias (port, label.toRawUTF8());
}

int JackMidiOutputBackend::getDroppedCount() const noexcept
{
    return client->dropped.load();
}
} // namespace morvane
