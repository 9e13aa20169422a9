/*
 * Builds each part's MIDI events from its parsed bars. collectPartEvents works out the part's tick
 * grid, then adds its voices' note-ons and note-offs and its two controller lanes to a flat list
 * of 8-byte events, keeping the name, tempo and time signature apart as meta events.
 * buildPartTrack and toMatchedSequence turn that list into a sorted juce sequence for
 * buildMidiFile, while writeMidiFile goes through ScoreMidiBytes and writes to a stream or
 * replaces a file. Events outside 0..maxTick are dropped as they are added.
 */
#include "core/score/ScoreMidiWriter.h"

#include "core/base/IntParse.h"
#include "core/score/ScoreMidiBytes.h"
#include "core/score/ScoreCellReader.h"

#include <algorithm>

namespace morvane
{
namespace
{
    using ChannelEvent = ScoreMidiWriter::ChannelEvent;

    /** Collects a track's channel events, leaving out those a MIDI file cannot
        place. */
    class TrackEvents
    {
    public:
        void add (long long tick, int status, int data1, int data2)
        {
            // Ticks arrive as long long, so a large start bar times the bar length cannot wrap; a
            // tick out of range is skipped here rather than cut down to 32 bits.
            if (tick < 0 || tick > ScoreMidiWriter::maxTick)
                return;

            events.push_back ({ (uint32_t) tick, (uint8_t) status, (uint8_t) data1, (uint8_t) data2 });
        }

        std::vector<ChannelEvent> events;
    };

    template <typename AddEvent>
    void forEachRampPoint (long long t0, long long t1, int startValue, int endValue, AddEvent&& addEvent)
    {
        // With 20-tick steps, a span of 0 to 960 gives 48 steps and 49 points, while a span of 0
        // to 30 gives 1 step, so only the two ends are written.
        auto steps = (t1 - t0) / ScoreMidiWriter::rampStepTicks;

        if (steps < 2)
            steps = 1;

        // The cap spreads the points out: a glide of 1,000,000 ticks gets 4097 points, about 244
        // ticks apart.
        steps = juce::jmin (steps, (long long) ScoreMidiWriter::maxRampSteps);

        // Exact integer steps, truncated towards zero: a float fraction lands
        // some points a tick short of the line (499 instead of 500).
        const auto span = t1 - t0;
        const auto rise = (long long) endValue - startValue;

        for (long long i = 0; i <= steps; ++i)
        {
            // Both tick and value come from the same i / steps, so a ramp from 0 to 127 over 3
            // steps gives the values 0, 42, 84 and 127, and the last tick is exactly t1.
            const auto tick = t0 + span * i / steps;
            const auto value = startValue + rise * i / steps;
            // The clamp matters for addControllerRamp, whose end values come from the caller
            // unchecked.
            addEvent (tick, (int) juce::jlimit (0LL, 127LL, value));
        }
    }

    // A hold "-" keeps the previous notes sounding, a rest "_" ends them, and an empty cell
    // carries nothing.
    bool isHold (const juce::String& cell) { return ScoreCellReader::isOnly (cell, '-'); }
    bool isRest (const juce::String& cell) { return ScoreCellReader::isOnly (cell, '_'); }
    bool carriesNoValue (const juce::String& cell) { return cell.isEmpty() || isHold (cell) || isRest (cell); }

    /** The pitch of each word of a note cell, split at single spaces; empty
        words and words that are no note give -1. */
    template <typename Visit>
    void forEachWordPitch (const juce::String& cell, Visit&& visit)
    {
        // Walks the UTF-8 text once; a space or the terminating zero ends each word.
        auto p = cell.getCharPointer();
        auto wordStart = p;

        for (;;)
        {
            const auto c = *p;

            if (c == 0 || c == ' ')
            {
                auto start = wordStart, end = p;

                // Blanks are trimmed from both ends of the word before its note name is read.
                while (start != end && ScoreCellReader::isBlank (*start))
                    ++start;

                while (end != start)
                {
                    auto before = end;
                    --before;

                    if (! ScoreCellReader::isBlank (*before))
                        break;

                    end = before;
                }

                int midi = 0;
                bool canonical = true;
                // Every word gets exactly one visit, so "C4  E4" with two spaces also visits an
                // empty word as -1.
                visit (ScoreCellReader::readNoteName (start, end, midi, canonical) ? midi : -1);

                if (c == 0)
                    return;

                wordStart = ++p;
            }
            else
            {
                ++p;
            }
        }
    }

    // Reads the velocity from velocityBars, which run in step with the note bars. A missing bar or
    // cell, an empty cell, a hold, a rest or a value outside 1-127 gives defaultVelocity, so "0"
    // gives 100.
    int velocityFor (const ParsedVoice& voice, size_t bar, size_t cell)
    {
        if (bar >= voice.velocityBars.size() || cell >= voice.velocityBars[bar].size())
            return ScoreMidiWriter::defaultVelocity;

        const auto& text = voice.velocityBars[bar][cell];

        if (carriesNoValue (text))
            return ScoreMidiWriter::defaultVelocity;

        const auto v = parseIntAtoi (text);
        return v >= 1 && v <= 127 ? v : ScoreMidiWriter::defaultVelocity;
    }

    // start is the part's first tick (start bar times bar length), bar and cell are lengths in
    // ticks, and cellsPerBar limits the note cells that are read.
    struct PartTiming
    {
        long long start;
        long long bar;
        long long cell;

        size_t cellsPerBar;

        long long cellStart (size_t barIndex, size_t cellIndex) const
        {
            // For example, with start bar 2 in 4/4 (3840) and 1/8 cells (480), bar 1, cell 3
            // starts at 7680 + 3840 + 1440 = 12960.
            return start + (long long) barIndex * bar + (long long) cellIndex * cell;
        }
    };

    void addVoice (TrackEvents& track, const ParsedVoice& voice, const PartTiming& timing, int channel)
    {
        // sounding holds the pitches struck by the last note cell; they are all released at the
        // next cell that is neither empty nor a hold.
        std::vector<int> sounding;

        auto endSounding = [&] (long long tick)
        {
            for (auto pitch : sounding)
                track.add (tick, 0x80 | (channel - 1), pitch, 0);
            sounding.clear();
        };

        for (size_t b = 0; b < voice.noteBars.size(); ++b)
        {
            const auto& bar = voice.noteBars[b];

            // Cells past the bar's end would start after the voice's last
            // note-off: a stuck note. The reader reports and drops them.
            for (size_t c = 0; c < juce::jmin (bar.size(), timing.cellsPerBar); ++c)
            {
                const auto& cell = bar[c];

                // Empty and hold cells leave the notes sounding, so "C4 | - | -" lasts three
                // cells.
                if (cell.isEmpty() || isHold (cell))
                    continue;

                const auto tick = timing.cellStart (b, c);
                // The note-offs go in before this cell's note-ons at the same tick, and the stable
                // sort later keeps that order.
                endSounding (tick);

                if (isRest (cell))
                    continue;

                const auto velocity = velocityFor (voice, b, c);

                forEachWordPitch (cell, [&] (int pitch)
                                  {
                                      // Unreadable words (-1) and note numbers outside MIDI's
                                      // range are skipped here without a note.
                                      if (pitch < 0 || pitch > 127)
                                          return;

                                      track.add (tick, 0x90 | (channel - 1), pitch, velocity);
                                      sounding.push_back (pitch); });
            }
        }

        // Notes still sounding end where the voice's last bar ends, even when that bar has fewer
        // cells.
        endSounding (timing.start + (long long) voice.noteBars.size() * timing.bar);
    }

    void addLane (TrackEvents& track, const std::vector<ScoreBar>& bars, const PartTiming& timing, int channel, int controller)
    {
        // The last valued cell's tick and value, from which the next change ramps.
        bool hasLast = false;
        long long lastTick = 0;
        int lastValue = 0;

        auto addPoint = [&] (long long tick, int value)
        { track.add (tick, 0xb0 | (channel - 1), controller, value); };

        for (size_t b = 0; b < bars.size(); ++b)
        {
            for (size_t c = 0; c < bars[b].size(); ++c)
            {
                const auto& cell = bars[b][c];

                if (carriesNoValue (cell))
                    continue;

                const auto tick = timing.cellStart (b, c);
                // The number is clamped, so "200" becomes 127.
                const auto value = juce::jlimit (0, 127, parseIntAtoi (cell));

                // A first value or an unchanged value writes one point. A changed value ramps from
                // the previous valued cell to this one, and the ramp begins by repeating the
                // previous point at lastTick.
                if (! hasLast || value == lastValue)
                    addPoint (tick, value);
                else
                    forEachRampPoint (lastTick, tick, lastValue, value, addPoint);

                hasLast = true;
                lastTick = tick;
                lastValue = value;
            }
        }
    }
} // namespace

//==============================================================================
int ScoreMidiWriter::cellTicks (const juce::String& cell)
{
    // Names must match whole and with the same case.
    static const std::pair<const char*, int> lengths[] = { { "1/32", 120 }, { "1/16T", 160 }, { "1/16", 240 }, { "1/8T", 320 }, { "1/8", 480 }, { "1/4T", 640 }, { "1/4", 960 }, { "1/2", 1920 }, { "1/1", 3840 } };

    for (const auto& [name, ticks] : lengths)
        if (cell == name)
            return ticks;

    return 960;
}

int ScoreMidiWriter::cellsPerBar (int barTicks, int cellTicks)
{
    // Rounds up: a 3/4 bar (2880) with 1/4T cells (640) gives 4.5, so 5 cells with the last one
    // cut short. A length of 0 or below gives 1.
    return cellTicks > 0 ? juce::jmax (1, (barTicks + cellTicks - 1) / cellTicks) : 1;
}

bool ScoreMidiWriter::readTimeSignature (const juce::String& text, int& numerator, int& denominator)
{
    const auto t = text.trim();
    const auto slash = t.indexOfChar ('/');

    // -1 means there is no slash, and 0 means nothing comes before it.
    if (slash <= 0)
        return false;

    const auto top = t.substring (0, slash).trim();
    const auto bottom = t.substring (slash + 1).trim();

    // Digits only and at most two of them on each side, so "-3/4" and "3/4x" fail and getIntValue
    // cannot overflow.
    if (! top.containsOnly ("0123456789") || ! bottom.containsOnly ("0123456789") || top.length() > 2
        || bottom.length() > 2 || top.isEmpty() || bottom.isEmpty())
        return false;

    const auto n = top.getIntValue();
    const auto d = bottom.getIntValue();

    if (n < 1 || n > 64 || ! (d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32))
        return false;

    numerator = n;
    denominator = d;
    return true;
}

int ScoreMidiWriter::barTicks (const juce::String& timeSignature)
{
    int n = 4, d = 4;

    if (! readTimeSignature (timeSignature, n, d))
        return defaultBarTicks;

    // For 6/8, 6 × 3840 / 8 = 2880.
    return n * defaultBarTicks / d;
}

void ScoreMidiWriter::addControllerRamp (juce::MidiMessageSequence& sequence, int channel, int controller, int startTick, int endTick, int startValue, int endValue)
{
    forEachRampPoint (startTick, endTick, startValue, endValue, [&] (long long tick, int value)
                      {
                          auto m = juce::MidiMessage::controllerEvent (channel, controller, value);
                          m.setTimeStamp ((double) tick);
                          sequence.addEvent (m); });
}

ScoreMidiWriter::PartEvents ScoreMidiWriter::collectPartEvents (const ParsedScore& score, int partIndex)
{
    const auto& part = score.parts[(size_t) partIndex];
    // Parts past the sixteenth wrap around: part 16 shares channel 1 with part 0.
    const auto channel = partIndex % 16 + 1;
    const auto bar = (long long) barTicks (score.timeSignature);
    const auto cell = cellTicks (part.cell);
    // A bar is at most 64 × 3840 = 245760 ticks, so the cast to int holds.
    const PartTiming timing{ (long long) part.startBar * bar, bar, (long long) cell, (size_t) cellsPerBar ((int) bar, cell) };

    PartEvents result;
    // Meta type 3 is the track name.
    result.meta.push_back (juce::MidiMessage::textMetaEvent (3, part.name));

    // The tempo event holds microseconds per quarter in three bytes: a tempo of 120 gives 500000,
    // and the clamp keeps very large or very small tempos within 1..0xffffff.
    if (partIndex == 0)
    {
        // A DAW opening the file should play it at the score's tempo; a tempo
        // of 0 or below (missing number) leaves the reader's default.
        if (score.tempo > 0)
            result.meta.push_back (juce::MidiMessage::tempoMetaEvent (juce::jlimit (1, 0xffffff, 60000000 / score.tempo)));

        int n = 0, d = 0;

        // Nothing is written unless the whole signature reads, so the zeros are never used.
        if (readTimeSignature (score.timeSignature, n, d))
            result.meta.push_back (juce::MidiMessage::timeSignatureMetaEvent (n, d));
    }

    TrackEvents track;

    // All voices share one track and channel, and their events are only put in time order by the
    // later sort.
    for (const auto& voice : part.voices)
        addVoice (track, voice, timing, channel);

    // Lane cells are not limited by cellsPerBar as note cells are.
    addLane (track, part.expressionBars, timing, channel, expressionController);
    addLane (track, part.modulationBars, timing, channel, modulationController);

    result.channel = std::move (track.events);
    return result;
}

juce::MidiMessageSequence ScoreMidiWriter::buildPartTrack (const ParsedScore& score, int partIndex)
{
    auto part = collectPartEvents (score, partIndex);
    // Meta events go first, so the stable sort keeps them ahead of channel events at tick 0.
    std::vector<juce::MidiMessage> events (part.meta.begin(), part.meta.end());
    events.reserve (events.size() + part.channel.size());

    for (const auto& e : part.channel)
        events.emplace_back (e.status, e.data1, e.data2, (double) e.tick);

    return toMatchedSequence (std::move (events));
}

juce::MidiMessageSequence ScoreMidiWriter::toMatchedSequence (std::vector<juce::MidiMessage> events)
{
    // Equal times keep the order in which they were added, so a note-off at a
    // cell's start stays before that cell's note-ons.
    std::stable_sort (events.begin(), events.end(), [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
                      { return a.getTimeStamp() < b.getTimeStamp(); });

    // updateMatchedPairs scans ahead from every note-on and inserts into an
    // array, which turns quadratic on a cell that names one pitch many times.
    // Its only change to the events is a note-off before a note-on whose key
    // is still down, which one pass in time order finds as well.
    bool down[16][128] = {};
    juce::MidiMessageSequence sequence;

    for (const auto& m : events)
    {
        if (m.isNoteOn())
        {
            // getChannel is 1-based, while the array is indexed from 0.
            auto& key = down[m.getChannel() - 1][m.getNoteNumber()];

            if (key)
            {
                // The extra note-off takes the note-on's timestamp and is added just before it.
                auto off = juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber());
                off.setTimeStamp (m.getTimeStamp());
                sequence.addEvent (off);
            }

            key = true;
        }
        else if (m.isNoteOff())
        {
            down[m.getChannel() - 1][m.getNoteNumber()] = false;
        }

        sequence.addEvent (m); // in time order, so appended in constant time
    }

    return sequence;
}

juce::MidiFile ScoreMidiWriter::buildMidiFile (const ParsedScore& score)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);

    for (int i = 0; i < (int) score.parts.size(); ++i)
        file.addTrack (buildPartTrack (score, i));

    return file;
}

bool ScoreMidiWriter::writeMidiFile (const ParsedScore& score, juce::OutputStream& out)
{
    const auto file = ScoreMidiBytes::write (score);
    return out.write (file.bytes.data(), file.bytes.size());
}

bool ScoreMidiWriter::writeMidiFile (const ParsedScore& score, const juce::File& target)
{
    return writeBytes (ScoreMidiBytes::write (score).bytes, target);
}

bool ScoreMidiWriter::writeBytes (const std::vector<uint8_t>& bytes, const juce::File& target)
{
    juce::FileOutputStream stream (target);

    if (! stream.openedOk())
        return false;

    // An existing file is opened at its end; moving to 0 and truncating replaces its contents
    // instead of appending to them.
    stream.setPosition (0);
    stream.truncate();
    // Flushing before the status check lets a write error that only shows at flush count as a
    // failure.
    return stream.write (bytes.data(), bytes.size()) && (stream.flush(), ! stream.getStatus().failed());
}

bool ScoreMidiWriter::writeMidiFile (const juce::MidiFile& file, const juce::File& target)
{
    juce::FileOutputStream stream (target);

    if (! stream.openedOk())
        return false;

    stream.setPosition (0);
    stream.truncate();
    // Written as a format-1 file, to match ScoreMidiBytes.
    return file.writeTo (stream, 1) && ! stream.getStatus().failed();
}

juce::File ScoreMidiWriter::newScoreFile (const juce::File& folder)
{
    return folder.getChildFile ("parsed_score_" + juce::String (juce::Time::currentTimeMillis()) + ".mid");
}

juce::File ScoreMidiWriter::writeScoreMidiFile (const ParsedScore& score)
{
    const auto file = newScoreFile (juce::File::getSpecialLocation (juce::File::tempDirectory));
    // The file is returned whether or not writing succeeded, so callers check that it exists.
    writeMidiFile (score, file);
    return file;
}
} // namespace morvane
