// The processor playing into its JACK ports under a JACK dummy server of our
// own: a host client runs the processor in its process callback, a recorder
// client listens on "Track 1" and "Track 2".
#include <juce_core/juce_core.h>

#if JUCE_LINUX

#include "engine/ports/JackMidiOutputBackend.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// posix_spawn is given environ so jackd inherits this process's environment, including the
// JACK_DEFAULT_SERVER set just before the spawn.
extern char** environ;

namespace morvane
{
namespace
{
    constexpr int sampleRate = 48000;
    // Both values go to jackd's dummy driver; period is also the latency every event is expected
    // to show at the recorder.
    constexpr int period = 256;

    // One MIDI event stamped with the absolute JACK frame it fell on; only the first three bytes
    // are kept.
    struct Stamped
    {
        jack_nframes_t frame = 0;
        int port = 0; // channel (host side) or recorder port index
        juce::uint8 bytes[3]{};
    };

    /** Fixed-size log filled on a JACK thread, read after it stopped. */
    struct Log
    {
        // Preallocated, so add only assigns into existing slots; events past 8192 are dropped.
        std::vector<Stamped> events = std::vector<Stamped> (8192);
        std::atomic<size_t> size{ 0 };

        // Meant for a single writer: the element is written before the new size is stored, so a
        // reader never sees a slot counted that was not yet filled.
        void add (const Stamped& e) noexcept
        {
            const auto n = size.load();
            if (n < events.size())
            {
                events[n] = e;
                size.store (n + 1);
            }
        }

        // Copies the first size events; read only after the client filling the log has been
        // deactivated.
        std::vector<Stamped> taken() const { return { events.begin(), events.begin() + (long) size.load() }; }
    };

    // Starts a jackd of its own with the dummy driver, under a name unique to this process, and
    // stops it on destruction; running is true only once a client could connect.
    class JackServer
    {
    public:
        JackServer()
        {
            const auto jackd = juce::File ("/usr/bin/jackd");
            // Without jackd, running stays false and the test skips.
            if (!jackd.existsAsFile())
                return;

            name = "morvane-gtest-" + juce::String (getpid());
            // JACK clients opened later in this process find this server by name through
            // JACK_DEFAULT_SERVER.
            setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
            const juce::StringArray args{ "jackd", "-n", name, "-d", "dummy", "-r", juce::String (sampleRate), "-p", juce::String (period) };
            std::vector<char*> argv;
            // argv points into the strings held by args, so args must outlive the spawn.
            for (auto& a : args)
                argv.push_back (const_cast<char*> (a.toRawUTF8()));
            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // jackd's stdout and stderr go to /dev/null to keep test output quiet.
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            // A failed spawn leaves pid 0, which skips both the wait loop and the kill in the
            // destructor.
            if (posix_spawn (&pid, jackd.getFullPathName().toRawUTF8(), &actions, nullptr, argv.data(), environ) != 0)
                pid = 0;
            posix_spawn_file_actions_destroy (&actions);

            // Polls up to 100 times with 50 ms sleeps, about 5 s, for the server to accept a
            // client; JackNoStartServer keeps jack_client_open from launching a server of its own.
            for (int i = 0; i < 100 && pid != 0 && !running; ++i)
            {
                jack_status_t status{};
                if (auto* c = jack_client_open ("wait", JackNoStartServer, &status))
                {
                    jack_client_close (c);
                    running = true;
                }
                else
                    juce::Thread::sleep (50);
            }
        }

        ~JackServer()
        {
            if (pid != 0)
            {
                kill (pid, SIGTERM);
                int status = 0;
                // Waits until jackd has exited, reaping the child.
                waitpid (pid, &status, 0);
            }
        }

        bool running = false;

    private:
        juce::String name;
        pid_t pid = 0;
    };

    /** Runs the processor inside a JACK process callback, like a DAW would. */
    struct Host
    {
        MorvaneVSTProcessor& processor;
        jack_client_t* client = nullptr;
        // Stereo scratch audio for periods up to 8192 frames; each cycle hands the processor a
        // view of the first n frames.
        juce::AudioBuffer<float> audio{ 2, 8192 };
        juce::MidiBuffer midi;
        Log out;

        explicit Host (MorvaneVSTProcessor& p)
            : processor (p)
        {
            // Reserved up front so filling the buffer inside the process callback does not have to
            // grow it in normal runs.
            midi.ensureSize (65536);
            jack_status_t status{};
            client = jack_client_open ("host", JackNoStartServer, &status);
            // The captureless lambda converts to JACK's C callback; this is passed as arg and cast
            // back to reach process.
            jack_set_process_callback (
                client,
                [] (jack_nframes_t n, void* arg)
                { return static_cast<Host*> (arg)->process (n); },
                this);
        }

        ~Host() { jack_client_close (client); }

        int process (jack_nframes_t n)
        {
            // jack_last_frame_time is the frame at which this cycle starts, so start plus
            // samplePosition is an absolute frame comparable with the recorder's stamps.
            const auto start = jack_last_frame_time (client);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, (int) n);
            midi.clear();
            processor.processBlock (block, midi);

            for (const auto meta : midi)
            {
                // port holds the channel 1 to 16 from the status byte's low nibble; e.g. 0x91
                // gives 2, which is later matched against recorder port 1.
                Stamped e{ start + (jack_nframes_t) meta.samplePosition, (meta.data[0] & 0x0f) + 1, {} };
                // Shorter messages leave the remaining bytes zero; longer ones are cut to three.
                std::memcpy (e.bytes, meta.data, (size_t) juce::jmin (3, meta.numBytes));
                out.add (e);
            }
            return 0;
        }
    };

    struct Recorder
    {
        jack_client_t* client = nullptr;
        std::vector<jack_port_t*> ports;
        Log in;

        // One input port per source, named in0, in1 and so on, each connected to the source at the
        // same index; connected ends false if any connection fails.
        explicit Recorder (const juce::StringArray& sources)
        {
            jack_status_t status{};
            client = jack_client_open ("recorder", JackNoStartServer, &status);
            for (int i = 0; i < sources.size(); ++i)
                ports.push_back (jack_port_register (client, ("in" + juce::String (i)).toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
            jack_set_process_callback (
                client,
                [] (jack_nframes_t n, void* arg)
                { return static_cast<Recorder*> (arg)->process (n); },
                this);
            jack_activate (client);
            for (int i = 0; i < sources.size(); ++i)
                connected = jack_connect (client, sources[i].toRawUTF8(), jack_port_name (ports[(size_t) i])) == 0 && connected;
        }

        ~Recorder() { jack_client_close (client); }

        int process (jack_nframes_t n)
        {
            const auto start = jack_last_frame_time (client);
            for (size_t i = 0; i < ports.size(); ++i)
            {
                // ev.time is the event's offset within this cycle, so start plus ev.time gives the
                // absolute frame.
                auto* buf = jack_port_get_buffer (ports[i], n);
                for (uint32_t k = 0; k < jack_midi_get_event_count (buf); ++k)
                {
                    jack_midi_event_t ev;
                    if (jack_midi_event_get (&ev, buf, k) != 0)
                        continue;
                    // Here port is the recorder port index, 0 for Track 1 and 1 for Track 2, one
                    // less than the host-side channel.
                    Stamped e{ start + ev.time, (int) i, {} };
                    std::memcpy (e.bytes, ev.buffer, juce::jmin<size_t> (3, ev.size));
                    in.add (e);
                }
            }
            return 0;
        }

        bool connected = true;
    };

    // Masking the status byte with 0xe0 lets both note-off (0x8n) and note-on (0x9n) through, e.g.
    // 0x91 & 0xe0 = 0x80; controllers and other messages are ignored.
    bool isNote (const Stamped& e) { return (e.bytes[0] & 0xe0) == 0x80; }
} // namespace

TEST (JackMidiOutput, TracksPlayIntoTheirPortsAtTheirSamples)
{
    JackServer server;
    if (!server.running)
        GTEST_SKIP() << "jackd (package jackd2) is not installed or did not start";

    // The backend is moved into the processor below, so its client name is kept first to build the
    // port names.
    auto backend = JackMidiOutputBackend::connect ("Morvane");
    ASSERT_NE (backend, nullptr);
    const auto clientName = backend->getClientName();
    auto processor = std::make_unique<MorvaneVSTProcessor> (std::move (backend));
    processor->prepareToPlay (sampleRate, period);
    auto& engine = *processor->getEngine();
    ASSERT_TRUE (engine.hasAnyOpenOutput());

    // Three tracks with notes at odd positions; only tracks 1 and 2 are recorded.
    juce::Random random (1401);
    // With the fixed seed every attempt plays the same notes. i % 3 gives each of the three tracks
    // 8 of the 24 notes, so the two recorded tracks carry the 16 checked at the end. Starts fall
    // in [0.1, 1.7) and lengths in [0.05, 0.35), so every note ends before 2.05.
    std::vector<PlaybackNote> notes;
    for (int i = 0; i < 24; ++i)
    {
        const auto track = i % 3;
        const auto start = 0.1 + random.nextDouble() * 1.6;
        notes.push_back ({ track, track + 1, 48 + random.nextInt (24), 1 + random.nextInt (126), start, start + 0.05 + random.nextDouble() * 0.3, true });
    }
    engine.setSchedule (notes, {});

    // One run of the arrangement through a JACK host; what went wrong, or
    // nothing. A machine too busy for the dummy server's cycles (an xrun)
    // shifts the ports' timing, so a run is tried again a few times.
    auto run = [&]() -> juce::String
    {
        // A fresh recorder and host per attempt, so their logs start empty; their destructors
        // close both clients when run returns.
        Recorder recorder ({ clientName + ":Track 1", clientName + ":Track 2" });
        if (! recorder.connected)
            return "recorder not connected";
        Host host (*processor);
        // Rewound before each attempt so every run plays the arrangement from the start.
        processor->setPositionQ (0.0);
        processor->startPlayback();
        // The host is activated only after playback has started, so its first cycle already plays.
        jack_activate (host.client);
        juce::Thread::sleep (1500); // 2 quarters at 120 BPM = 1 s of notes
        // The host stops first while the recorder keeps running, so output the ports give one
        // period later is still recorded.
        jack_deactivate (host.client);
        processor->stopPlayback();
        juce::Thread::sleep (100); // one more period brings out the last events
        jack_deactivate (recorder.client);

        // Per track: what the host buffer held on its channel against what its port gave.
        juce::String problems;
        size_t total = 0;
        for (int channel = 1; channel <= 2; ++channel)
        {
            std::vector<Stamped> expected, got;
            // Only note messages are compared; the host side is keyed by channel and the recorder
            // side by port index, hence channel - 1.
            for (const auto& e : host.out.taken())
                if (isNote (e) && e.port == channel)
                    expected.push_back (e);
            for (auto e : recorder.in.taken())
                if (isNote (e) && e.port == channel - 1)
                    got.push_back (e);

            // A count mismatch ends the attempt at once, because the check below pairs events by
            // index.
            if (got.size() != expected.size())
                return "channel " + juce::String (channel) + ": " + juce::String ((int) got.size()) + " events on the port, "
                       + juce::String ((int) expected.size()) + " in the host buffer";

            // Counts note-ons with nonzero velocity; a note-on with velocity 0 acts as a note-off
            // in MIDI.
            for (const auto& e : got)
                total += (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0 ? 1 : 0;

            for (size_t i = 0; i < got.size(); ++i)
            {
                // The unsigned frame difference is cast to signed so an early event shows a
                // negative lag; e.g. host frame 1000 and port frame 1256 give 256, which passes.
                const auto lag = (int32_t) (got[i].frame - expected[i].frame);

                // The same bytes, one period of latency for every event.
                if (std::memcmp (got[i].bytes, expected[i].bytes, 3) != 0 || std::abs (lag - (int32_t) period) > 1)
                    problems << "channel " << channel << " event " << (int) i << ": lag " << lag << "\n";
            }
        }

        // Tracks 1 and 2 had 16 notes, all started.
        if (total < 16)
            problems << "only " << (int) total << " of 16 notes started\n";

        return problems;
    };

    juce::String problems;
    // Up to four attempts; problems holds the last attempt's report, so a clean attempt ends the
    // loop with it empty.
    for (int attempt = 0; attempt < 4; ++attempt)
        if ((problems = run()).isEmpty())
            break;

    EXPECT_TRUE (problems.isEmpty()) << problems;

    // Destroying the processor should take its JACK client away; an observer then checks that no
    // port of that client name is left.
    processor.reset();

    jack_status_t status{};
    auto* observer = jack_client_open ("observer", JackNoStartServer, &status);
    ASSERT_NE (observer, nullptr);
    EXPECT_EQ (jack_port_by_name (observer, (clientName + ":Track 1").toRawUTF8()), nullptr);
    // jack_get_ports returns null when nothing matches; any list it does return is freed with
    // jack_free.
    const char** left = jack_get_ports (observer, (clientName + ":.*").toRawUTF8(), nullptr, 0);
    EXPECT_EQ (left, nullptr);
    if (left != nullptr)
        jack_free (left);
    jack_client_close (observer);
}
} // namespace morvane

#endif
