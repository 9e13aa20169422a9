/*
 * Builds random documents of clips with notes and CC1/CC11 points, exports them through
 * MidiFileWriter, and compares what is parsed back with what the helpers meantNotes and
 * meantControllerLines say the clips mean. The first test also reads the bytes with
 * MidiFileReader, turns them into a document with MidiImport, and exports that document again to
 * compare events with the first file. The second pairs note-ons with note-offs for the
 * arrangement, merged and clip writers. The third writes every file to a scratch folder and has
 * mido, run through Python, read them. Each test takes its seed from the system random source and
 * records it with SCOPED_TRACE so a failing run can be replayed.
 */
#include "MidiFileHelpers.h"
#include "MidiRoundTripHelpers.h"
#include "core/formats/MidiImport.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace
{
// One generated document: a track count, the clips placed on those tracks, and the tempo and meter
// that every writer is given.
struct RandomDocument
{
    int numTracks = 4;
    std::vector<Clip> clips;
    Timing timing;
};

RandomDocument randomDocument (juce::Random& r)
{
    RandomDocument d;
    // Between 1 and 16 tracks.
    d.numTracks = 1 + r.nextInt (16);
    const double tempos[] = { 120.0, 60.0, 72.5, 133.33, 97.0, 240.0, 300.0, 41.25 };
    // One time in three the tempo is any hundredth-step value from 30.00 to 299.99 BPM, for
    // example nextInt (27000) = 5000 gives 8000 / 100 = 80.0. Otherwise it is one of the eight
    // listed tempos, some of them not whole numbers.
    d.timing.tempoBpm = r.nextInt (3) == 0 ? (3000 + r.nextInt (27000)) / 100.0 : tempos[r.nextInt (8)];
    const std::pair<int, int> meters[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 4 }, { 2, 2 } };
    std::tie (d.timing.timeSigNumerator, d.timing.timeSigDenominator) = meters[r.nextInt (6)];

    // From zero to seven clips, so some rounds have an empty document and take the branch that
    // expects no import.
    const auto numClips = r.nextInt (8);
    for (int i = 0; i < numClips; ++i)
    {
        Clip c;
        // Tracks are numbered from 1, so a clip's track is between 1 and numTracks.
        c.track = 1 + r.nextInt (d.numTracks);
        // The start is a whole quarter in [0, arrangementQuarters), and clips on one track may
        // overlap.
        c.startQ = r.nextInt (arrangementQuarters);
        c.lengthQ = 1 + r.nextInt (12);
        c.curveMode = r.nextBool() ? CurveMode::linear : CurveMode::steps;
        const auto ticks = c.lengthQ * ticksPerQuarter;

        const auto numNotes = r.nextInt (10);
        for (int n = 0; n < numNotes; ++n)
        {
            // Few pitches and coarse times: repeated, overlapping and touching notes.
            const auto start = r.nextInt (ticks / 120) * 120 + (r.nextInt (4) == 0 ? r.nextInt (120) : 0);
            // One note in three is 1 to 30 ticks long and the rest are whole multiples of 120
            // ticks, up to 2880, so a note can run past the end of its clip.
            const auto length = r.nextInt (3) == 0 ? 1 + r.nextInt (30) : 120 * (1 + r.nextInt (24));
            // Four pitches from 60 upward and velocities from 1 to 127, which the lane can
            // produce; the later tests add values outside that range.
            c.notes.push_back ({ 60 + r.nextInt (4), start, length, 1 + r.nextInt (127) });
        }

        // Each controller lane gets up to four points, mostly on 60-tick steps and one in five off
        // the grid by up to 59 ticks, so two points can share a tick.
        for (auto* lane : { &c.cc1Points, &c.cc11Points })
        {
            const auto numPoints = r.nextInt (5);
            for (int p = 0; p < numPoints; ++p)
                lane->push_back ({ r.nextInt (ticks / 60) * 60 + (r.nextInt (5) == 0 ? r.nextInt (60) : 0), r.nextInt (128) });
        }

        d.clips.push_back (c);
    }

    return d;
}

std::vector<HeardNote> notesOfDocument (const std::vector<Clip>& clips)
{
    // The notes the clips mean, measured from the arrangement start, with each track mapped to the
    // channel of the same number.
    return meantNotes (pointersTo (clips), Arrangement::TimeOrigin::arrangementStart, [] (int t) { return t; });
}

// The pointers point into the given vector and stay valid only while that vector is left
// unchanged.
std::vector<const Clip*> clipsOfTrack (const std::vector<Clip>& clips, int track)
{
    std::vector<const Clip*> out;
    for (const auto& c : clips)
        if (c.track == track)
            out.push_back (&c);
    return out;
}

/** Note lines of every track, sorted per track, and controller lines in
    file order: what two exports must share. */
std::vector<std::vector<std::string>> eventsOf (const juce::MidiFile& file)
{
    // One list of event lines for each track of the parsed file, the conductor track included.
    std::vector<std::vector<std::string>> tracks;
    const auto parsed = parsedFile (file);
    for (int t = 0; t < parsed.getNumTracks(); ++t)
    {
        std::vector<std::string> notes;
        // Everything that is not a controller is described and sorted, so events that share a tick
        // compare equal whatever order a writer puts them in.
        for (const auto* e : *parsed.getTrack (t))
            if (! e->message.isController())
                notes.push_back (describe (e->message));
        std::sort (notes.begin(), notes.end());
        // Each controller's values in file order; CC1 and CC11 at one tick may come either way.
        auto ccs = controllerLines (*parsed.getTrack (t));
        // The spaces around " cc1 " keep cc11 lines out of the first group, and the stable
        // partition keeps each controller's own lines in file order.
        std::stable_partition (ccs.begin(), ccs.end(), [] (const std::string& line) { return line.find (" cc1 ") != std::string::npos; });
        notes.insert (notes.end(), ccs.begin(), ccs.end());
        tracks.push_back (notes);
    }
    return tracks;
}
} // namespace

// Random documents -> arrangement export -> import: the same notes at the
// same places, the same tempo and time signature, every value the curves
// send in the file at its tick; exporting the imported document again gives
// the same events.
TEST (MidiRoundTrip, RandomDocumentsSurviveExportAndImport)
{
    // The seed is drawn fresh on every run and shown on failure, so a failing document can be made
    // again with the same seed.
    const auto seed = juce::Random::getSystemRandom().nextInt (1000000);
    juce::Random r (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    for (int round = 0; round < 3000; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto doc = randomDocument (r);
        // Track t of the document becomes track t of the file, and track 0 is the conductor track.
        const auto file = MidiFileWriter::arrangementFile (pointersTo (doc.clips), doc.numTracks, doc.timing);
        const auto bytes = bytesOf (file);

        // Every controller value the curves send is in the file, at its tick, on the track's channel.
        const auto parsed = parsedFile (file);
        // The file has one conductor track plus one track per document track, even for tracks that
        // hold no clip.
        ASSERT_EQ (parsed.getNumTracks(), doc.numTracks + 1);
        for (int t = 1; t <= doc.numTracks; ++t)
        {
            const auto own = clipsOfTrack (doc.clips, t);
            // Here channel t stands for track t, matching the channel that arrangementFile uses
            // for that track.
            ASSERT_EQ (controllerLines (*parsed.getTrack (t)),
                       meantControllerLines (own, Arrangement::TimeOrigin::arrangementStart, [t] (int) { return t; }))
                << "track " << t;

            // Every point itself is among them.
            const auto lines = controllerLines (*parsed.getTrack (t));
            // A point's absolute tick is the clip start in quarters times 960 plus the point's
            // tick, written in the same "tick ccN channel value" form as controllerLines.
            for (const auto* c : own)
                for (const auto controller : { 1, 11 })
                    for (const auto& p : controller == 1 ? c->cc1Points : c->cc11Points)
                        ASSERT_NE (std::find (lines.begin(), lines.end(),
                                              std::to_string (c->startQ * 960LL + p.tick) + " cc" + std::to_string (controller) + " "
                                                  + std::to_string (t) + " " + std::to_string (p.value)),
                                   lines.end());
        }

        // The reader works from the exported bytes, not from the MidiFile object.
        const auto content = MidiFileReader::read (bytes.data(), bytes.size());
        ASSERT_TRUE (content.has_value());
        EXPECT_TRUE (content->hasConductor);
        EXPECT_EQ (content->timing, doc.timing);
        // No note may be lost on import, even with overlapping notes of the same pitch.
        EXPECT_EQ (content->droppedNotes, 0);

        const auto imported = MidiImport::toDocument (*content, 1);
        // A document whose clips mean no notes gives no import, even when it has controller
        // points.
        if (notesOfDocument (doc.clips).empty())
        {
            EXPECT_FALSE (imported.has_value());
            continue;
        }

        ASSERT_TRUE (imported.has_value());
        EXPECT_EQ (imported->numTracks, doc.numTracks);
        EXPECT_EQ (imported->timing, doc.timing);
        // Notes are compared as strings of their times, pitches, channels and velocities, not by
        // clip, so the import may split or merge clips freely.
        ASSERT_EQ (toStrings (notesOfDocument (imported->clips)), toStrings (notesOfDocument (doc.clips)));

        for (const auto& c : imported->clips)
        {
            // A clip starts on the bar of its first event.
            long long first = std::numeric_limits<long long>::max();
            for (const auto& n : c.notes)
                first = std::min (first, (long long) n.startTick);
            for (const auto* points : { &c.cc1Points, &c.cc11Points })
                for (const auto& p : *points)
                    first = std::min (first, (long long) p.tick);
            const auto bar = doc.timing.barTicks();
            // Rounds the first event's absolute tick down to a bar. For example, if barTicks() is
            // 3840, startQ 5 and first 100, then (4800 + 100) / 3840 * 3840 = 3840, so the clip
            // must start at quarter 4.
            const auto barStart = (c.startQ * 960LL + first) / bar * bar;
            EXPECT_EQ (c.startQ, barStart / 960);
        }

        // What plays is what was saved: the same note and controller events again.
        const auto again = MidiFileWriter::arrangementFile (pointersTo (imported->clips), imported->numTracks, imported->timing);
        const auto a = eventsOf (again), b = eventsOf (file);
        ASSERT_EQ (a.size(), b.size());
        for (size_t t = 0; t < a.size(); ++t)
        {
            // The four-iterator mismatch also catches lists of different lengths, and the message
            // names the first differing line, or "(end)" on the shorter side.
            const auto diff = std::mismatch (a[t].begin(), a[t].end(), b[t].begin(), b[t].end());
            ASSERT_TRUE (diff.first == a[t].end() && diff.second == b[t].end())
                << "track " << t << ": " << (diff.first != a[t].end() ? *diff.first : "(end)") << " against "
                << (diff.second != b[t].end() ? *diff.second : "(end)");
        }
    }
}

// The three writers, read in file order with notes paired per channel and
// pitch: the notes the clips mean, none of no length, no note-on of
// velocity 0, note-offs before note-ons at one tick.
TEST (MidiRoundTrip, EveryWriterReadsBackInFileOrder)
{
    const auto seed = juce::Random::getSystemRandom().nextInt (1000000);
    juce::Random r (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    // Pairs each note-on with the oldest waiting note-on of the same channel and pitch on the same
    // track. A note-off with nothing waiting, and any note-on still waiting at the end of the
    // track, count as unpaired. Both counters add up across all files of a round.
    const auto heard = [] (const juce::MidiFile& file, int& zeroVelocity, int& unpaired)
    {
        std::vector<HeardNote> out;
        const auto parsed = parsedFile (file);
        for (int t = 0; t < parsed.getNumTracks(); ++t)
        {
            std::map<std::pair<int, int>, std::vector<HeardNote>> waiting;
            for (const auto* e : *parsed.getTrack (t))
            {
                const auto& m = e->message;
                const auto tick = (long long) m.getTimeStamp();
                // The status nibble is tested directly because JUCE's isNoteOn is false at
                // velocity 0, while isNoteOff treats such a message as an off, so it still closes
                // a note here.
                if ((m.getRawData()[0] & 0xf0) == 0x90 && m.getVelocity() == 0)
                    ++zeroVelocity;
                if (m.isNoteOn())
                    waiting[{ m.getChannel(), m.getNoteNumber() }].push_back ({ tick, -1, m.getChannel(), m.getNoteNumber(), m.getVelocity() });
                else if (m.isNoteOff())
                {
                    auto& w = waiting[{ m.getChannel(), m.getNoteNumber() }];
                    if (w.empty())
                    {
                        ++unpaired;
                        continue;
                    }
                    auto n = w.front();
                    w.erase (w.begin());
                    n.off = tick;
                    out.push_back (n);
                }
            }
            for (const auto& [key, w] : waiting)
                unpaired += (int) w.size();
        }
        std::sort (out.begin(), out.end());
        return out;
    };

    // 2000 rounds, each drawing a new document from the same seeded source.
    for (int round = 0; round < 2000; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto doc = randomDocument (r);
        // Velocities the lane cannot make but a state can hold.
        for (auto& c : doc.clips)
            for (auto& n : c.notes)
                if (r.nextInt (10) == 0)
                    n.velocity = r.nextBool() ? 0 : 200;
        // The same clip pointers feed every writer and the expected notes, so writer and
        // expectation see the same velocities.
        const auto clips = pointersTo (doc.clips);

        int zero = 0, unpaired = 0;
        const auto exported = MidiFileWriter::arrangementFile (clips, doc.numTracks, doc.timing);
        ASSERT_EQ (toStrings (heard (exported, zero, unpaired)),
                   toStrings (meantNotes (clips, Arrangement::TimeOrigin::arrangementStart, [] (int t) { return t; })));

        juce::MidiFile merged;
        // mergedFile can decline to produce a file, and then that comparison is skipped. Tracks
        // above 16 would share channel 16, because the channel is the track clamped to 1..16.
        if (MidiFileWriter::mergedFile (clips, merged, doc.timing))
            ASSERT_EQ (toStrings (heard (merged, zero, unpaired)),
                       toStrings (meantNotes (clips, Arrangement::TimeOrigin::arrangementStart, [] (int t) { return juce::jlimit (1, 16, t); })));

        for (const auto& c : doc.clips)
        {
            juce::MidiFile dragged;
            // Each clip on its own is measured from the clip start and sent on channel 1.
            if (MidiFileWriter::clipFile (c, dragged, doc.timing))
                ASSERT_EQ (toStrings (heard (dragged, zero, unpaired)),
                           toStrings (meantNotes ({ &c }, Arrangement::TimeOrigin::clipStart, [] (int) { return 1; })));
        }

        // Checked once per round, after all three writers, so any writer's zero-velocity note-on
        // or unpaired note fails the round.
        ASSERT_EQ (zero, 0);
        ASSERT_EQ (unpaired, 0);
    }
}

namespace
{
// For each file: the notes mido reads in file order, paired per channel and
// pitch (first on, first off), and what a reader would stumble on. Exit code
// 3 when mido is not installed.
const char* const midoPairingScript = R"(
import sys, json
try:
    import mido
except ImportError:
    sys.exit(3)
out = []
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    notes, bad = [], []
    for t in f.tracks:
        now, waiting = 0, {}
        for m in t:
            now += m.time
            if m.type == 'note_on' and m.velocity > 0:
                waiting.setdefault((m.channel, m.note), []).append((now, m.velocity))
            elif m.type in ('note_on', 'note_off'):
                if m.type == 'note_on':
                    bad.append('note-on of velocity 0 at %d' % now)
                w = waiting.get((m.channel, m.note))
                if not w:
                    bad.append('note-off without a note at %d' % now)
                    continue
                on, velocity = w.pop(0)
                if now == on:
                    bad.append('note of no length at %d' % now)
                notes.append('ch%d %d %d-%d v%d' % (m.channel + 1, m.note, on, now, velocity))
        for w in waiting.values():
            for on, velocity in w:
                bad.append('note without end at %d' % on)
    out.append({'notes': sorted(notes), 'bad': bad})
print(json.dumps(out))
)";
} // namespace

// Every file the writers make, read by mido in file order: the notes the
// clips mean, and nothing a reader would stumble on.
TEST (MidiRoundTrip, MidoReadsTheNotesTheClipsMean)
{
    // The mido script checks what the C++ pairing above cannot, such as notes of no length and
    // note-offs arriving before a note exists.
    const auto seed = juce::Random::getSystemRandom().nextInt (1000000);
    juce::Random r (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));
    ScratchFolder folder;

    juce::StringArray paths;
    std::vector<std::vector<std::string>> expected;

    // Files are named by their index, so paths and expected stay parallel. If ASSERT_TRUE fails it
    // returns only from this lambda, and the file is then left out of both lists.
    const auto add = [&] (const juce::MidiFile& file, std::vector<HeardNote> notes)
    {
        const auto f = folder.file (juce::String (paths.size()) + ".mid");
        ASSERT_TRUE (MidiFileWriter::writeFile (file, f));
        paths.add (f.getFullPathName());
        // The script prints each track's sorted note lines as "chN pitch on-off vVelocity", so
        // toStrings must produce that same text for the comparison to hold.
        auto lines = toStrings (notes);
        std::sort (lines.begin(), lines.end());
        expected.push_back (lines);
    };

    for (int round = 0; round < 150; ++round)
    {
        auto doc = randomDocument (r);
        for (auto& c : doc.clips)
            for (auto& n : c.notes)
                if (r.nextInt (10) == 0)
                    n.velocity = r.nextBool() ? 0 : 300;
        const auto clips = pointersTo (doc.clips);

        add (MidiFileWriter::arrangementFile (clips, doc.numTracks, doc.timing),
             meantNotes (clips, Arrangement::TimeOrigin::arrangementStart, [] (int t) { return t; }));

        juce::MidiFile merged;
        if (MidiFileWriter::mergedFile (clips, merged, doc.timing))
            add (merged, meantNotes (clips, Arrangement::TimeOrigin::arrangementStart, [] (int t) { return juce::jlimit (1, 16, t); }));

        juce::MidiFile dragged;
        // Only the first clip of each document is written as a clip file, which keeps the number
        // of files down.
        if (! doc.clips.empty() && MidiFileWriter::clipFile (doc.clips[0], dragged, doc.timing))
            add (dragged, meantNotes ({ &doc.clips[0] }, Arrangement::TimeOrigin::clipStart, [] (int) { return 1; }));
    }

    // All files go to one Python run. An empty result means the script could not be run, and the
    // test is then skipped rather than failed.
    const auto output = runMidoScript (midoPairingScript, paths);
    if (! output.has_value())
        GTEST_SKIP() << "mido is not importable from /usr/bin/python3";

    const auto parsed = juce::JSON::parse (*output);
    ASSERT_TRUE (parsed.isArray()) << *output;
    ASSERT_EQ (parsed.size(), paths.size());

    for (int i = 0; i < paths.size(); ++i)
    {
        std::vector<std::string> notes, bad;
        for (const auto& n : *parsed[i]["notes"].getArray())
            notes.push_back (n.toString().toStdString());
        for (const auto& b : *parsed[i]["bad"].getArray())
            bad.push_back (b.toString().toStdString());

        // Each file's notes and problems are checked on their own, and the failure message names
        // the file.
        EXPECT_EQ (notes, expected[(size_t) i]) << paths[i];
        EXPECT_EQ (bad, std::vector<std::string>()) << paths[i];
    }
}
