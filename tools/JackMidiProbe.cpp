// A small JACK MIDI client for the host checks: sends a list of MIDI events
// into a port at given frames and records what arrives from other ports.
//
// Usage: morvane_jack_midi_probe [--send-to PORT] [--send FILE] [--record PORT]...
//                                [--seconds S]
// FILE lines: "FRAME BYTE BYTE [BYTE]" (frame decimal, counted from the first
// cycle after the connections; bytes hex). Blank lines and '#' comments are
// skipped. Prints one line per recorded event, in arrival order:
// "PORT FRAME BYTE BYTE BYTE" with PORT the --record argument's index (0 on)
// and FRAME counted like the send frames. Exits 2 when the server or a port
// cannot be reached.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One MIDI message of up to three bytes. `size` counts the valid entries in `bytes`. `frame` is
// counted from `Probe::startFrame`, and for received events `port` is the index into `Probe::ins`.
struct Event
{
    long long frame = 0;
    int port = 0;
    unsigned char bytes[3]{};
    int size = 0;
};

// State shared by the main thread and the JACK process callback. `toSend` and `received` get their
// final sizes before the client is activated, so the callback only reads and fills existing slots.
// `started` keeps the callback idle until `startFrame` is set.
struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::vector<jack_port_t*> ins;
    std::vector<Event> toSend;
    // Index of the first event in `toSend` not yet written. Only `process` advances it.
    size_t nextSend = 0;
    std::vector<Event> received;
    // Number of filled slots in `received`. The callback stores it only after filling a slot, so
    // the main thread reads only complete entries.
    std::atomic<size_t> numReceived{ 0 };
    std::atomic<bool> started{ false };
    // Written before `started` is stored true. The callback loads `started` first, so it sees this
    // value.
    jack_nframes_t startFrame = 0;
};

int process (jack_nframes_t n, void* arg)
{
    auto& p = *static_cast<Probe*> (arg);

    if (!p.started.load())
        return 0;

    const auto cycle = jack_last_frame_time (p.client);
    // The unsigned 32-bit subtraction wraps, and the `int32_t` cast turns cycles that begin before
    // `startFrame` into negative values. For example, a cycle at 100 with a start at 200 gives
    // -100, not about four billion.
    const long long cycleRel = (long long) (int32_t) (cycle - p.startFrame);

    if (p.out != nullptr)
    {
        auto* buf = jack_port_get_buffer (p.out, n);
        // A JACK MIDI output buffer must be cleared every cycle, or it keeps stale events.
        jack_midi_clear_buffer (buf);

        // Writes every pending event whose frame falls before this cycle's end. Because `toSend`
        // is sorted, it stops at the first later one. With n = 256 and cycleRel = -100, events
        // with frames below 156 go out.
        while (p.nextSend < p.toSend.size() && p.toSend[p.nextSend].frame < cycleRel + (long long) n)
        {
            const auto& e = p.toSend[p.nextSend++];
            // With cycleRel = -100, frame 0 lands at offset 100. An event whose frame has already
            // passed goes at offset 0 of this cycle.
            const auto at = e.frame > cycleRel ? (jack_nframes_t) (e.frame - cycleRel) : 0;
            jack_midi_event_write (buf, at, e.bytes, (size_t) e.size);
        }
    }

    for (size_t i = 0; i < p.ins.size(); ++i)
    {
        auto* buf = jack_port_get_buffer (p.ins[i], n);
        const auto count = jack_midi_get_event_count (buf);

        for (uint32_t k = 0; k < count; ++k)
        {
            jack_midi_event_t ev;

            if (jack_midi_event_get (&ev, buf, k) != 0)
                continue;

            const auto index = p.numReceived.load();

            // Once all slots of `received` are full, further events are dropped.
            if (index >= p.received.size())
                continue;

            auto& r = p.received[index];
            // `ev.time` is the offset within the cycle, so adding cycleRel counts frames like the
            // send frames.
            r.frame = cycleRel + ev.time;
            r.port = (int) i;
            // Longer messages are cut to their first three bytes.
            r.size = (int) std::min<size_t> (3, ev.size);
            std::memcpy (r.bytes, ev.buffer, (size_t) r.size);
            p.numReceived.store (index + 1);
        }
    }

    return 0;
}

// Appends the parsed events to `events`. It returns false only when the file cannot be opened. A
// line whose frame does not parse leaves the stream failed, reads no bytes and is skipped. Tokens
// after the third byte are ignored.
bool readEvents (const char* path, std::vector<Event>& events)
{
    std::ifstream in (path);

    if (!in)
        return false;

    std::string line;

    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;

        std::istringstream fields (line);
        Event e;
        fields >> e.frame;
        std::string hex;

        while (e.size < 3 && fields >> hex)
            e.bytes[e.size++] = (unsigned char) std::strtoul (hex.c_str(), nullptr, 16);

        // A frame with no bytes is not an event.
        if (e.size > 0)
            events.push_back (e);
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Probe p;
    std::string sendTo;
    std::vector<std::string> recordFrom;
    double seconds = 2.0;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option given as the last argument has no value and falls through to the usage
        // message.
        const bool hasValue = i + 1 < argc;

        if (arg == "--send-to" && hasValue)
            sendTo = argv[++i];
        else if (arg == "--send" && hasValue)
        {
            // Several `--send` files append to one list. They are sorted by frame together below.
            if (!readEvents (argv[++i], p.toSend))
            {
                std::fprintf (stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
        }
        else if (arg == "--record" && hasValue)
            recordFrom.push_back (argv[++i]);
        else if (arg == "--seconds" && hasValue)
            seconds = std::atof (argv[++i]);
        else
        {
            std::fprintf (stderr, "usage: %s [--send-to PORT] [--send FILE] [--record PORT]... [--seconds S]\n", argv[0]);
            return 2;
        }
    }

    // `process` depends on ascending frames. The stable sort keeps file order among events with
    // equal frames.
    std::stable_sort (p.toSend.begin(), p.toSend.end(), [] (const Event& a, const Event& b)
                      { return a.frame < b.frame; });
    // Preallocated so the callback never allocates. At most 65536 events are recorded.
    p.received.resize (65536);

    jack_status_t status{};
    // `JackNoStartServer` makes this fail when no server runs, instead of starting one.
    p.client = jack_client_open ("probe", JackNoStartServer, &status);

    if (p.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 2;
    }

    // The output port exists only with `--send-to`. `process` skips sending when `out` is null.
    if (!sendTo.empty())
        p.out = jack_port_register (p.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    for (size_t i = 0; i < recordFrom.size(); ++i)
        p.ins.push_back (jack_port_register (p.client, ("in" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));

    jack_set_process_callback (p.client, process, &p);

    // Ports can only be connected on an active client. The callback already runs, but it returns
    // at once until `started` is set.
    if (jack_activate (p.client) != 0)
        return 2;

    if (!sendTo.empty() && jack_connect (p.client, jack_port_name (p.out), sendTo.c_str()) != 0)
    {
        std::fprintf (stderr, "cannot connect to %s\n", sendTo.c_str());
        return 2;
    }

    for (size_t i = 0; i < recordFrom.size(); ++i)
    {
        if (jack_connect (p.client, recordFrom[i].c_str(), jack_port_name (p.ins[i])) != 0)
        {
            std::fprintf (stderr, "cannot connect from %s\n", recordFrom[i].c_str());
            return 2;
        }
    }

    // Connections take effect within a cycle or two; start well after them.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // Frame 0 is placed two buffers past the current frame time, after the connections have
    // settled.
    p.startFrame = jack_frame_time (p.client) + jack_get_buffer_size (p.client) * 2;
    p.started.store (true);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    // Deactivating stops the callback, so `received` is no longer written while it is printed.
    jack_deactivate (p.client);

    for (size_t i = 0; i < p.numReceived.load(); ++i)
    {
        const auto& e = p.received[i];
        std::printf ("%d %lld", e.port, e.frame);

        for (int b = 0; b < e.size; ++b)
            std::printf (" %02x", e.bytes[b]);

        std::printf ("\n");
    }

    jack_client_close (p.client);
    return 0;
}
