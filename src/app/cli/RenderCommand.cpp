/*
 * Renders a document offline through a MorvaneVSTProcessor whose MIDI output goes to an in-memory
 * backend, and reports the MIDI it emits. run parses options, then loads the document by
 * extension: a saved state, a MIDI file, or score text converted through a temporary MIDI file. It
 * can also read a performance file as timed channel messages. It then feeds blocks of fixed or
 * random size, cutting a block where a seek is due and placing performance events at their
 * offsets, and keeps each emitted message with its absolute sample. At the end it stops playback,
 * renders one more sample, and prints the events, writes them as a Standard MIDI File, or both.
 */
#include "app/cli/RenderCommand.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/document/DocumentState.h"
#include "core/formats/MidiImport.h"
#include "core/model/Arrangement.h"
#include "core/score/ScoreConverter.h"
#include "engine/ports/InMemoryMidiOutputBackend.h"
#include "engine/processor/MorvaneVSTProcessor.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>

namespace morvane::RenderCommand
{
namespace
{
    constexpr int maxTracks = 16;

    // The parsed command line, with defaults for absent options; each entry of seeks pairs the
    // sample at which to jump with the quarter to jump to.
    struct Options
    {
        juce::String document, input, outputFile;
        int mode = -1; // -1: the document's
        double sampleRate = 44100.0;
        int blockSize = 512; // 0: random
        double seconds = -1.0; // < 0: the document's length
        bool loop = false;
        double loopStartQ = 0.0, loopEndQ = 0.0;
        std::vector<std::pair<juce::int64, double>> seeks;
        bool events = false;
    };

    // A parse or load error; run prints its message after "morvane: render: " and returns status
    // 1.
    struct Failure
    {
        juce::String message;
    };

    // Succeeds only when strtod consumes the whole trimmed text and the result is finite, so
    // "12abc", "inf" and "nan" fail; value may already be overwritten when false is returned.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto s = text.trim().toStdString();

        if (s.empty())
            return false;

        char* end = nullptr;
        value = std::strtod (s.c_str(), &end);
        return end == s.c_str() + s.size() && std::isfinite (value);
    }

    // Digits only, so signs, decimal points and exponents are refused; the 9e15 bound stays below
    // 2^53, where a double still holds every whole number exactly, so "4096" gives exactly 4096.
    bool parseWhole (const juce::String& text, juce::int64& value)
    {
        double d = 0.0;

        if (! text.trim().containsOnly ("0123456789") || ! parseNumber (text, d) || d > 9.0e15)
            return false;

        value = (juce::int64) d;
        return true;
    }

    // Splits at the first colon, so "1:2:3" gives "1" and "2:3", which then fails number parsing;
    // text without a colon is refused.
    bool parsePair (const juce::String& text, juce::String& a, juce::String& b)
    {
        if (! text.containsChar (':'))
            return false;

        a = text.upToFirstOccurrenceOf (":", false, false);
        b = text.fromFirstOccurrenceOf (":", false, false);
        return true;
    }

    /** Reads the options; a message names what was wrong. */
    std::optional<Failure> parseOptions (const juce::StringArray& args, Options& o)
    {
        // A value-taking option consumes the next argument even when it starts with '-', so
        // "--seconds -o" reads "-o" as the number and fails there.
        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const bool takesValue = a == "--input" || a == "--mode" || a == "--sample-rate" || a == "--block-size"
                                    || a == "--seconds" || a == "--loop" || a == "--seek" || a == "-o";

            if (takesValue && i + 1 >= args.size())
                return Failure { a + " needs a value" };

            const auto value = takesValue ? args[++i] : juce::String();

            if (a == "--input")
                o.input = value;
            else if (a == "-o")
                o.outputFile = value;
            else if (a == "--events")
                o.events = true;
            else if (a == "--mode")
            {
                if (value == "sequencer")
                    o.mode = Orchestrator::sequencer;
                else if (value == "orchestrator")
                    o.mode = Orchestrator::orchestrator;
                else
                    return Failure { "--mode must be sequencer or orchestrator, not '" + value + "'" };
            }
            else if (a == "--sample-rate")
            {
                if (! parseNumber (value, o.sampleRate) || o.sampleRate < 1000.0 || o.sampleRate > 768000.0)
                    return Failure { "--sample-rate must be a rate in Hz from 1000 to 768000, not '" + value + "'" };
            }
            else if (a == "--block-size")
            {
                juce::int64 n = 0;

                if (value == "random")
                    o.blockSize = 0;
                else if (parseWhole (value, n) && n >= 1 && n <= 65536)
                    o.blockSize = (int) n;
                else
                    return Failure { "--block-size must be 1 to 65536 samples or 'random', not '" + value + "'" };
            }
            else if (a == "--seconds")
            {
                if (! parseNumber (value, o.seconds) || o.seconds <= 0.0 || o.seconds > 86400.0)
                    return Failure { "--seconds must be above 0 and at most 86400, not '" + value + "'" };
            }
            else if (a == "--loop")
            {
                juce::String from, to;

                // For example, "--loop 4:8" loops quarters 4 to 8, while "8:4", "4:4" or a
                // negative start are refused.
                if (! parsePair (value, from, to) || ! parseNumber (from, o.loopStartQ) || ! parseNumber (to, o.loopEndQ)
                    || o.loopStartQ < 0.0 || o.loopEndQ <= o.loopStartQ)
                    return Failure { "--loop must be A:B in quarter notes with 0 <= A < B, not '" + value + "'" };

                o.loop = true;
            }
            else if (a == "--seek")
            {
                juce::String sample, quarter;
                juce::int64 at = 0;
                double q = 0.0;

                // For example, "--seek 44100:8" jumps to quarter 8 once 44100 samples have been
                // rendered; seeks may be repeated and given in any order.
                if (! parsePair (value, sample, quarter) || ! parseWhole (sample, at) || ! parseNumber (quarter, q) || q < 0.0)
                    return Failure { "--seek must be SAMPLE:QUARTER with a whole sample and a quarter of 0 or more, not '" + value + "'" };

                o.seeks.push_back ({ at, q });
            }
            else if (a.startsWith ("-"))
                return Failure { "unknown option '" + a + "'" };
            else if (o.document.isEmpty())
                o.document = a;
            else
                return Failure { "more than one document given" };
        }

        if (o.document.isEmpty())
            return Failure { "no document given" };

        // Sorting by sample lets run walk the seeks with one index; because the sort is stable,
        // several seeks at one sample are applied in the order given, so the last one sets the
        // position.
        std::stable_sort (o.seeks.begin(), o.seeks.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });
        return std::nullopt;
    }

    //==============================================================================
    std::optional<Failure> loadScore (const juce::File& file, Document& doc)
    {
        // As "Convert to MIDI": the score becomes a MIDI file, which is read
        // back into clips with their controller curves; every clip gets a
        // track of its own number plus a spare one.
        const auto temp = juce::File::createTempFile (".mid");
        // Only lines starting with "ERROR: " are collected; they become the failure message when
        // conversion fails.
        juce::String problems;
        const auto result = ScoreConverter::convert (file.loadFileAsString(), [&] (const juce::String& line)
                                                     {
                                                         if (line.startsWith ("ERROR: "))
                                                             problems << line << "\n";
                                                     },
                                                     temp);
        std::vector<ImportedClip> clips;
        // The temporary file is read only after a successful conversion, and it is deleted before
        // either failure return.
        const bool read = result.ok && readMidiFileClips (temp, clips);
        temp.deleteFile();

        if (! result.ok)
            return Failure { problems.trim() };

        if (! read)
            return Failure { ScoreConverter::importFailedMessage };

        // The track count starts from the document's own and grows to cover the highest clip
        // track; for example, 4 tracks and a clip on track 5 give 6.
        int wanted = doc.numTracks();

        for (const auto& c : clips)
        {
            wanted = juce::jmax (wanted, c.track + 1);
            doc.clips.push_back ({ c.track, c.startQ, c.lengthQ, c.notes, c.cc1Points, c.cc11Points });
        }

        doc.growTracks (wanted);
        // The score's tempo is clamped into the processor's tempo range.
        doc.tempoBpm = juce::jlimit (MorvaneVSTProcessor::minTempoBpm, MorvaneVSTProcessor::maxTempoBpm, (double) result.score.tempo);
        return std::nullopt;
    }

    std::optional<Failure> loadMidi (const juce::File& file, Document& doc)
    {
        // As "Load MIDI": the clips at their places, tracks added as needed,
        // the file's tempo and metre.
        const auto content = MidiFileReader::read (file);

        if (! content.has_value())
            return Failure { "'" + file.getFileName() + "': " + ScoreConverter::importFailedMessage };

        // The result replaces any clips already in doc, and it also supplies the needed track
        // count and the timing.
        const auto imported = MidiImport::toDocument (*content, doc.numTracks());

        if (! imported.has_value())
            return Failure { "'" + file.getFileName() + "': " + MidiImport::noNotesMessage };

        doc.clips = imported->clips;
        doc.growTracks (imported->numTracks);
        doc.setTiming (imported->timing);
        return std::nullopt;
    }

    std::optional<Failure> loadSavedState (const juce::File& file, Document& doc)
    {
        auto restored = DocumentState::fromText (file.loadFileAsString());

        if (! restored.has_value())
            return Failure { "'" + file.getFileName() + "' is not a saved Morvane document (a \"MorvaneVSTState\" element)" };

        // The whole Document is replaced, including its tracks and tempo.
        doc = std::move (*restored);
        return std::nullopt;
    }

    std::optional<Failure> loadDocument (const juce::File& file, Document& doc)
    {
        // The file's existence is checked once for all three loaders; the extension picks the
        // format, and any other extension is read as score text.
        if (! file.existsAsFile())
            return Failure { "cannot read '" + file.getFullPathName() + "': no such file" };

        if (file.hasFileExtension (".morvane"))
            return loadSavedState (file, doc);

        if (file.hasFileExtension (".mid;.midi"))
            return loadMidi (file, doc);

        return loadScore (file, doc);
    }

    /** The performance's channel messages at their sample times. */
    std::optional<Failure> loadPerformance (const juce::File& file, double sampleRate,
                                            std::vector<std::pair<juce::int64, juce::MidiMessage>>& events)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);

        // A non-positive time format means SMPTE timing, which is refused; after the conversion
        // below, every timestamp is in seconds.
        if (! file.existsAsFile() || ! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() <= 0)
            return Failure { "cannot read the performance '" + file.getFullPathName() + "' as a Standard MIDI File" };

        midi.convertTimestampTicksToSeconds();

        // Meta and sysex events have channel 0 and are dropped; for example, a note at 0.5 s at
        // 44100 Hz lands on sample 22050.
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.getChannel() > 0)
                    events.push_back ({ (juce::int64) std::llround (e->message.getTimeStamp() * sampleRate), e->message });

        // Merges all tracks into one timeline; the stable sort keeps the track-then-file order
        // among events at the same sample.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        return std::nullopt;
    }

    // Returns the latest document quarter at which any note ends or any controller point sits; for
    // example, a clip at quarter 4 whose note spans two quarters from tick 0 gives 6.
    double lastEventQ (const Document& doc)
    {
        double end = 0.0;

        for (const auto& c : doc.clips)
        {
            for (const auto& n : c.notes)
                end = juce::jmax (end, c.startQ + (n.startTick + n.lengthTicks) / (double) ticksPerQuarter);
            for (const auto* points : { &c.cc1Points, &c.cc11Points })
                for (const auto& p : *points)
                    end = juce::jmax (end, c.startQ + p.tick / (double) ticksPerQuarter);
        }

        return end;
    }

    // One emitted message; at most three bytes are kept, and size tells how many of them are
    // valid.
    struct Emitted
    {
        juce::int64 sample;
        std::array<juce::uint8, 3> bytes;
        int size;
    };

    // Two hex digits of the low byte, so 0x9 prints as "09".
    juce::String hexByte (int b) { return juce::String::toHexString (b & 0xFF).paddedLeft ('0', 2); }

    bool writeSmf (const std::vector<Emitted>& events, double sampleRate, double bpm, const juce::File& target)
    {
        // One track per channel, in channel order; ticks at 960 per quarter
        // from the sample times at the tempo.
        std::map<int, juce::MidiMessageSequence> tracks;
        // For example, 44100 Hz at 120 bpm gives 22050 samples per quarter, so sample 44100
        // becomes tick 2 * ticksPerQuarter; ticks are clamped to what MidiFileWriter accepts.
        const auto samplesPerQuarter = sampleRate * 60.0 / bpm;

        for (const auto& e : events)
        {
            const auto tick = juce::jlimit (0.0, (double) MidiFileWriter::maxEventTick,
                                            std::round ((double) e.sample / samplesPerQuarter * ticksPerQuarter));
            // The status byte's low nibble plus one is the channel, 1 to 16; std::map iterates
            // keys in ascending order, which gives the track order.
            tracks[(e.bytes[0] & 0x0F) + 1].addEvent (juce::MidiMessage (e.bytes.data(), e.size, tick));
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        bool first = true;

        for (auto& [channel, sequence] : tracks)
        {
            // Only the first track carries the tempo, at tick 0, in microseconds per quarter; for
            // example, 120 bpm gives 500000.
            if (first)
                sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0.0);

            first = false;
            file.addTrack (sequence);
        }

        // With no events, the file still gets one track carrying the tempo.
        if (tracks.empty())
        {
            juce::MidiMessageSequence conductor;
            conductor.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0.0);
            file.addTrack (conductor);
        }

        return MidiFileWriter::writeFile (file, target);
    }
} // namespace

//==============================================================================
void loadIntoProcessor (MorvaneVSTProcessor& processor, const Document& document)
{
    // The load is followed by flushDocumentChanges, just as run does after setMode.
    processor.getDocumentModel().load (document);
    processor.flushDocumentChanges();
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& cwd)
{
    // Prefixes every error with the command name and gives exit status 1.
    auto fail = [&err] (const juce::String& message)
    {
        err << ("morvane: render: " + message).toStdString() << '\n';
        return 1;
    };

    Options o;

    if (auto problem = parseOptions (args, o))
        return fail (problem->message);

    Document doc;

    if (auto problem = loadDocument (cwd.getChildFile (o.document), doc))
        return fail (problem->message);

    std::vector<std::pair<juce::int64, juce::MidiMessage>> performance;

    if (o.input.isNotEmpty())
        if (auto problem = loadPerformance (cwd.getChildFile (o.input), o.sampleRate, performance))
            return fail (problem->message);

    // No MIDI device is touched: the ports have nothing to connect to.
    MorvaneVSTProcessor processor (std::make_unique<InMemoryMidiOutputBackend> (juce::StringArray()));
    loadIntoProcessor (processor, doc);

    auto& orchestrator = *processor.getOrchestrator();

    // A mode of -1 keeps whatever mode the loaded document has.
    if (o.mode >= 0)
    {
        // As choosing the mode in the header (ORCHESTRATOR loops all clips).
        processor.getDocumentModel().setMode (o.mode == Orchestrator::orchestrator ? 1 : 0);
        processor.flushDocumentChanges();
    }

    // Read after any mode change above, so it reflects the mode actually in effect.
    const bool orchestrated = orchestrator.getMode() == Orchestrator::orchestrator;
    const auto spanEndQ = lastEventQ (doc);

    if (o.loop)
    {
        processor.setLoopStartQ (o.loopStartQ);
        processor.setLoopEndQ (o.loopEndQ);
        processor.setLoopEnabled (true);
    }

    auto seconds = o.seconds;

    if (seconds < 0.0)
    {
        // The default length runs to the last event plus one second; for example, a last event at
        // quarter 16 at 120 bpm gives 8 + 1 = 9 s. A performance that ends later extends it to its
        // last message plus one second.
        seconds = spanEndQ * 60.0 / doc.tempoBpm + 1.0;

        if (! performance.empty())
            seconds = juce::jmax (seconds, (double) performance.back().first / o.sampleRate + 1.0);
    }

    // The render is at least one sample long; random blocks run from 1 to 4096 samples, so 4096 is
    // then the maximum block size passed to prepareToPlay.
    const auto totalSamples = juce::jmax ((juce::int64) 1, (juce::int64) std::llround (seconds * o.sampleRate));
    const int maxBlock = o.blockSize > 0 ? o.blockSize : 4096;
    processor.prepareToPlay (o.sampleRate, maxBlock);

    // In orchestrator mode with a performance the first key starts the
    // transport; otherwise play is pressed before the first block.
    if (! (orchestrated && ! performance.empty()))
        processor.startPlayback();

    // A fixed seed makes random block sizes repeat from run to run.
    std::mt19937 random (16);
    // Allocated once at the largest block size; each block wraps these channels with its own
    // length.
    juce::AudioBuffer<float> audio (2, maxBlock);
    juce::MidiBuffer midi;
    std::vector<Emitted> emitted;
    size_t nextInput = 0, nextSeek = 0;

    // One block through the processor; what it emitted is kept with its
    // sample in the whole render.
    auto renderBlock = [&] (int n, juce::int64 blockStart)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
        processor.processBlock (block, midi);

        // Messages longer than three bytes keep only their first three.
        for (const auto meta : midi)
        {
            Emitted e { blockStart + meta.samplePosition, {}, juce::jmin (3, meta.numBytes) };
            for (int i = 0; i < e.size; ++i)
                e.bytes[(size_t) i] = meta.data[i];
            emitted.push_back (e);
        }
    };

    for (juce::int64 done = 0; done < totalSamples;)
    {
        // Every seek due at or before done is applied here; because the previous block ended at
        // the next seek's sample, n below is always at least 1.
        while (nextSeek < o.seeks.size() && o.seeks[nextSeek].first <= done)
            processor.setPositionQ (o.seeks[nextSeek++].second);

        // A block ends where a seek is due, as a ruler click between blocks.
        auto n = (juce::int64) (o.blockSize > 0 ? o.blockSize : (int) (random() % 4096) + 1);
        n = juce::jmin (n, totalSamples - done);
        if (nextSeek < o.seeks.size())
            n = juce::jmin (n, o.seeks[nextSeek].first - done);

        midi.clear();
        // Performance messages before the block's end go into it at their offset from done,
        // clamped at 0.
        for (; nextInput < performance.size() && performance[nextInput].first < done + n; ++nextInput)
            midi.addEvent (performance[nextInput].second, (int) juce::jmax ((juce::int64) 0, performance[nextInput].first - done));

        renderBlock ((int) n, done);
        done += n;
    }

    // Stop is pressed at the end, so that no note is left without its end.
    processor.stopPlayback();
    // A one-sample block after stop collects the messages the stop produced, stamped at
    // totalSamples.
    midi.clear();
    renderBlock (1, totalSamples);

    if (o.events)
    {
        for (const auto& e : emitted)
        {
            // Each line reads: sample, channel, status, data1, data2, with the bytes in hex;
            // missing data bytes print as 00.
            const auto line = juce::String (e.sample) + " " + juce::String ((e.bytes[0] & 0x0F) + 1) + " " + hexByte (e.bytes[0])
                              + " " + hexByte (e.size > 1 ? e.bytes[1] : 0) + " " + hexByte (e.size > 2 ? e.bytes[2] : 0);
            out << line.toStdString() << '\n';
        }
    }

    // The tempo is taken from the processor, so the ticks match the tempo it played at.
    if (o.outputFile.isNotEmpty() && ! writeSmf (emitted, o.sampleRate, processor.getDocumentTempoBpm(), cwd.getChildFile (o.outputFile)))
        return fail ("cannot write '" + o.outputFile + "'");

    return 0;
}

juce::String usage()
{
    return "       morvane render DOC.morvane|SCORE.txt|FILE.mid [--input PERFORMANCE.mid]\n"
           "              [--mode sequencer|orchestrator] [--sample-rate R] [--block-size N|random]\n"
           "              [--seconds S] [--loop A:B] [--seek SAMPLE:QUARTER]... [-o OUT.mid] [--events]\n";
}
} // namespace morvane::RenderCommand
