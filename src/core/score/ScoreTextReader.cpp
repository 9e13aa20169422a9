/*
 * Turns score text into a ParsedScore and logs warnings and errors to ScoreMessages. The
 * constructor trims and classifies every line once, notes keywords read in another spelling, and
 * records the last line that belongs to the score. read then runs parseHeader, parseBody,
 * decideBarCounting and checkPart on each part, in that order, because checkPart depends on the
 * countsFromOne and defaultCell values that the earlier passes set. While parseBody runs, part,
 * target and voiceIndex say where the next bar line goes. partLines records which text line gave
 * each part its cell, start_bar and end_bar, with 0 meaning none. The text counts as read when no
 * error was logged; warnings are allowed.
 */
#include "core/score/ScoreTextReader.h"

#include "core/base/IntParse.h"
#include "core/score/ScoreCellReader.h"
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include <climits>

namespace morvane
{
using Kind = ScoreLines::Kind;

namespace
{
    juce::String quoted (const juce::String& s)
    {
        // Wraps a value in double quotes for message text.
        return "\"" + s + "\"";
    }

    juce::String excerpt (const juce::String& s)
    {
        // Longer texts keep their first 37 characters plus "...", so a quoted body never exceeds
        // 40 characters; a 50-character line shows 37 characters and the dots.
        return quoted (s.length() > 40 ? s.substring (0, 37) + "..." : s);
    }

    int mostBars (const ParsedPart& part)
    {
        // Counts only note bar lines, taking the largest count among the voices; a part with no
        // voices gives 0.
        size_t most = 0;
        for (const auto& v : part.voices)
            most = juce::jmax (most, v.noteBars.size());
        return (int) most;
    }

} // namespace

ScoreTextReader::ScoreTextReader (const juce::String& text, ParsedScore& s, ScoreMessages& m)
    : score (s), messages (m)
{
    lines.addLines (ScoreLines::wellFormed (text));
    // One kind per line, at the same index as lines.
    kinds.resize ((size_t) lines.size());

    for (int i = 0; i < lines.size(); ++i)
    {
        auto& line = lines.getReference (i);
        // Lines are trimmed in place, so every later pass and every excerpt sees the trimmed text.
        line = line.trim();
        const char* respelledAs = nullptr;
        kinds[(size_t) i] = ScoreLines::classify (line, respelledAs);

        // classify sets respelledAs only when it accepted a keyword in another spelling.
        if (respelledAs != nullptr)
            messages.warningOnce ("keyword", i + 1, "keyword read as " + quoted (respelledAs) + ": " + excerpt (line));

        // Index of the last line that is neither free text nor blank; flushText uses it to word
        // text that follows the score.
        if (kinds[(size_t) i].kind != Kind::text && kinds[(size_t) i].kind != Kind::blank)
            lastScoreLine = i;
    }
}

bool ScoreTextReader::read()
{
    parseHeader();
    parseBody();

    // A text with no instrument line and no other error still gets one error, so read returns
    // false.
    if (score.parts.empty() && ! messages.hasErrors())
        messages.error (0, "no \"instrument:\" line found");

    // Must run before checkPart, which moves each start bar back by one when countsFromOne is set.
    decideBarCounting();

    // partLines holds one entry per part, because parseBody pushes both together.
    for (size_t i = 0; i < score.parts.size(); ++i)
        checkPart (score.parts[i], partLines[i], i);

    return ! messages.hasErrors();
}

void ScoreTextReader::parseHeader()
{
    // The first tempo and the first signature win. A later, different value warns and is skipped,
    // while an equal repeat is stored again with no warning.
    bool tempoRead = false, signatureRead = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& [kind, value] = kinds[(size_t) i];
        const auto line = i + 1;

        if (kind == Kind::tempo)
        {
            // "96", "96 bpm", "Allegro (132)": the first number.
            const auto signed_ = value.startsWithChar ('-') || value.startsWithChar ('+');
            const auto firstDigit = value.indexOfAnyOf ("0123456789");
            // A leading sign makes the whole value parsed, so "-96" falls below 1 and warns. A
            // value with no digit at all gives 0.
            const auto bpm = signed_ ? parseIntAtoi (value) : firstDigit < 0 ? 0
                                                                             : parseIntAtoi (value.substring (firstDigit));

            if (bpm < 1)
            {
                messages.warning (line, "no tempo in " + excerpt (value) + "; the tempo stays " + juce::String (score.tempo));
                continue;
            }

            // Any text before the number warns with the value actually read, so "Allegro (132)"
            // does and "96 bpm" does not. "+96" also does, since its first digit is at index 1.
            if (firstDigit != 0)
                messages.warning (line, "tempo " + excerpt (value) + " read as " + juce::String (bpm));

            if (tempoRead && bpm != score.tempo)
            {
                messages.warning (line, "a second tempo (" + juce::String (bpm) + ") is left out; the first (" + juce::String (score.tempo) + ") holds");
                continue;
            }

            score.tempo = bpm;
            score.hasTempoLine = tempoRead = true;
        }
        else if (kind == Kind::timeSignature)
        {
            juce::String canonical;
            bool respelled = false;

            // An unreadable signature is an error, not a warning, so read fails.
            if (! ScoreCellReader::readTimeSignature (value, canonical, respelled))
            {
                messages.error (line, "cannot read the time signature " + excerpt (value) + "; write it like \"3/4\"");
                continue;
            }

            if (respelled)
                messages.warning (line, "time signature " + excerpt (value) + " read as " + quoted (canonical));

            if (signatureRead && canonical != score.timeSignature)
            {
                messages.warning (line, "a second time signature (" + canonical + ") is left out; the first (" + score.timeSignature + ") holds");
                continue;
            }

            score.timeSignature = canonical;
            signatureRead = true;
        }
        else if (kind == Kind::totalBars)
        {
            // Only a value that starts with a digit is read, so "about 32" is left out. A later
            // total_bars line overwrites an earlier one without a warning.
            if (! juce::CharacterFunctions::isDigit (value[0]))
            {
                messages.warning (line, "no number in " + excerpt (value) + "; left out");
                continue;
            }

            score.totalBars = parseIntAtoi (value);
            score.hasTotalBarsLine = true;
        }
    }
}

// Reports a run of collected free-text lines as one warning, then clears the run.
void ScoreTextReader::flushText()
{
    if (textStart < 0)
        return;

    // A run that starts after the last score line gets the "after the score" wording.
    const auto after = textStart > lastScoreLine;
    auto text = (after ? "text after the score left out: " : "text left out: ") + excerpt (lines[textStart]);

    // A run of several lines names its last line, counted from 1.
    if (textEnd > textStart)
        text << " (to line " << (textEnd + 1) << ")";

    messages.warning (textStart + 1, text);
    textStart = textEnd = -1;
}

void ScoreTextReader::parseBody()
{
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& [kind, value] = kinds[(size_t) i];
        const auto line = i + 1;

        if (kind == Kind::text)
        {
            // Blank and comment lines continue before flushText is reached, so text broken by them
            // still forms one run.
            if (textStart < 0)
                textStart = i;
            textEnd = i;
            continue;
        }

        if (kind == Kind::blank || kind == Kind::comment)
            continue;

        // Any other kind of line ends the run, so the run's warning comes before this line's own
        // messages.
        flushText();

        switch (kind)
        {
            case Kind::fence:
                messages.warningOnce ("fence", line, "code fence mark left out");
                break;
            case Kind::tableRule:
                messages.warningOnce ("rule", line, "markdown table rule left out");
                break;

            case Kind::instrument:
                score.parts.emplace_back();
                partLines.emplace_back();
                part = &score.parts.back();
                part->name = value;
                part->line = line;
                part->startBar = part->endBar = INT_MIN; // none given yet
                // A new instrument resets the target, so a bar line before its first voice or lane
                // is stray.
                target = Target::none;
                break;

            case Kind::cell:
            case Kind::startBar:
            case Kind::endBar:
            {
                juce::String canonical;

                if (kind == Kind::cell)
                {
                    if (! ScoreCellReader::readCellLength (value, canonical))
                    {
                        messages.error (line, "cell " + excerpt (value) + " is no length this format has: 1/32, 1/16, 1/8, "
                                                                          "1/4, 1/2, 1/1 or the triplets 1/16T, 1/8T, 1/4T");
                        // The bad line is still recorded, so checkPart does not add a second "no
                        // cell line" error for this part.
                        if (part != nullptr)
                            partLines.back().cell = line;
                        break;
                    }

                    if (canonical != value)
                        messages.warning (line, "cell " + excerpt (value) + " read as " + quoted (canonical));
                }

                // Before any instrument, the first cell line becomes the default for parts without
                // one. A start_bar, an end_bar or a second cell line there is only warned about.
                if (part == nullptr)
                {
                    if (kind == Kind::cell && defaultCell.isEmpty())
                        defaultCell = canonical;
                    else
                        messages.warning (line, excerpt (lines[i]) + " belongs to no instrument; left out");
                    break;
                }

                // at is the slot in partLines for this kind of line. A repeat warns and the later
                // line wins.
                auto& at = kind == Kind::cell       ? partLines.back().cell
                           : kind == Kind::startBar ? partLines.back().startBar
                                                    : partLines.back().endBar;
                if (at > 0)
                    messages.warning (line, excerpt (lines[i]) + " repeats a line of " + quoted (part->name) + "; it replaces line " + juce::String (at));
                at = line;

                if (kind == Kind::cell)
                    part->cell = canonical;
                else
                    (kind == Kind::startBar ? part->startBar : part->endBar) = parseIntAtoi (value);
                break;
            }

            case Kind::voice:
                // Setting ignored drops the following bar lines quietly, since this one warning
                // already covers them.
                if (part == nullptr)
                {
                    messages.warning (line, "voice outside an instrument block; its bars are left out");
                    target = Target::ignored;
                    break;
                }

                part->voices.emplace_back();
                part->voices.back().number = parseIntAtoi (value);
                part->voices.back().line = line;
                ++part->voiceCount;
                // An index rather than a pointer, since later voices may grow the vector.
                voiceIndex = part->voices.size() - 1;
                target = Target::notes;
                break;

            case Kind::velocity:
            {
                // Stays ignored unless a matching voice is found below.
                target = Target::ignored;

                if (part == nullptr || part->voices.empty())
                {
                    messages.warning (line, "velocity block with no voice before it; its bars are left out");
                    break;
                }

                // An empty "velocity:" value means the voice most recently selected.
                const auto number = value.isEmpty() ? part->voices[voiceIndex].number : parseIntAtoi (value);
                bool found = false;

                // Searches from the last voice backward, so with duplicate numbers the latest
                // wins. With voices 1, 2, 1, "velocity: 1" picks the third.
                for (size_t v = part->voices.size(); v-- > 0 && ! found;)
                    if (part->voices[v].number == number)
                        voiceIndex = v, found = true;

                if (! found)
                    messages.warning (line, quoted (part->name) + " has no voice " + juce::String (number) + "; the bars of this velocity block are left out");
                else
                    target = Target::velocity;
                break;
            }

            case Kind::expression:
            case Kind::modulation:
                if (part == nullptr)
                {
                    messages.warning (line, "controller lane outside an instrument block; its bars are left out");
                    target = Target::ignored;
                }
                else
                {
                    target = kind == Kind::expression ? Target::expression : Target::modulation;
                }
                break;

            case Kind::bar:
                // A target of none occurs before any instrument, or after an instrument line but
                // before its first voice or lane. An ignored target drops the bar quietly, because
                // its block already warned.
                if (target == Target::none)
                    messages.warningOnce ("stray", line, "bar line outside a voice or lane left out");
                else if (target != Target::ignored)
                    readBar (i, target);
                break;

            default:
                break; // header lines, read before
        }
    }

    flushText();
}

void ScoreTextReader::readBar (int index, Target where)
{
    const auto line = index + 1;
    juce::String before, after;
    auto cells = ScoreParser::splitBarLine (lines[index], before, after);
    const bool notes = where == Target::notes;

    auto isCell = [&] (const juce::String& t)
    { return notes ? ScoreCellReader::looksLikeNoteCell (t) : ScoreCellReader::looksLikeValueCell (t); };

    // "C4 | D4 | E4" has no outer pipes; "m3 | C4 |" has a label.
    if (before.isNotEmpty() && isCell (before) && (notes || after.isNotEmpty()))
    {
        // For a lane, text before the first pipe counts as a cell only when text also follows the
        // last pipe, so a lane line with only leading text keeps that text as a label.
        cells.insert (cells.begin(), before);
        messages.warningOnce ("pipes", line, "bar line without the outer \"|\": " + excerpt (before) + " read as a cell");
    }

    // Text after the last pipe that starts with "//" or "#" is taken as a comment and dropped
    // without a message.
    if (after.isNotEmpty() && ! after.startsWith ("//") && ! after.startsWith ("#"))
    {
        if (isCell (after))
        {
            cells.push_back (after);
            messages.warningOnce ("pipes", line, "bar line without the outer \"|\": " + excerpt (after) + " read as a cell");
        }
        else
        {
            messages.warning (line, "text after the last \"|\" left out: " + excerpt (after));
        }
    }

    if (notes)
    {
        // Marks where this line's cell messages begin, so they can be withdrawn below.
        const auto messagesBefore = messages.size();
        int withSomething = 0, withNothing = 0;

        for (size_t c = 0; c < cells.size(); ++c)
        {
            // Cells are numbered from 1 in the messages that readNoteCell logs.
            const auto kind = ScoreCellReader::readNoteCell (cells[c], messages, line, (int) c + 1);
            withNothing += kind == ScoreCellReader::NoteCell::nothing ? 1 : 0;
            withSomething += kind == ScoreCellReader::NoteCell::notes || kind == ScoreCellReader::NoteCell::hold
                                     || kind == ScoreCellReader::NoteCell::rest
                                 ? 1
                                 : 0;
        }

        // A table's header row ("| Beat 1 | Beat 2 |") is no bar.
        if (withSomething == 0 && withNothing > 0)
        {
            messages.truncate (messagesBefore); // one message for the line, not one per cell
            // One warning replaces the per-cell messages, and the line adds no bar.
            messages.warning (line, "no note, hold or rest in this bar line; the line is left out");
            return;
        }

        // Target notes is set only after a voice line inside a part, so part and voiceIndex are
        // valid here.
        auto& voice = part->voices[voiceIndex];
        voice.noteBars.push_back (std::move (cells));
        voice.noteBarLines.push_back (line);
        return;
    }

    for (size_t c = 0; c < cells.size(); ++c)
    {
        // Lane cells are only checked here; they are stored as written.
        if (where == Target::velocity)
            ScoreCellReader::readVelocityCell (cells[c], messages, line, (int) c + 1);
        else
            ScoreCellReader::readControllerCell (cells[c], messages, line, (int) c + 1);
    }

    // A lane may come before any voice; only a velocity block has one.
    auto* voice = where == Target::velocity ? &part->voices[voiceIndex] : nullptr;
    // Expression and modulation targets are set only inside a part, so part is non-null here.
    auto& bars = voice != nullptr ? voice->velocityBars : where == Target::expression ? part->expressionBars
                                                                                      : part->modulationBars;
    auto& barLines = voice != nullptr              ? voice->velocityBarLines
                     : where == Target::expression ? part->expressionBarLines
                                                   : part->modulationBarLines;
    bars.push_back (std::move (cells));
    barLines.push_back (line);
}

// Scores from language models often number bars from 1 and include
// end_bar. A score that never says start_bar 0 and whose written bars
// match that reading is taken that way, and the log says so.
void ScoreTextReader::decideBarCounting()
{
    // fromZero: any part whose start_bar line gives 0 rules out the shift for every part.
    bool fromZero = false;
    int hint = 0;

    for (size_t i = 0; i < score.parts.size(); ++i)
    {
        const auto& p = score.parts[i];
        const auto& at = partLines[i];

        if (at.startBar > 0 && p.startBar == 0)
            fromZero = true;

        // The first part whose start and end are both written, whose start is at least 1, and
        // whose longest voice has exactly end - start + 1 bars supplies the hint. For example,
        // start_bar 1, end_bar 8 and 8 bar lines match. The sum is done in long long so extreme
        // values cannot overflow.
        if (at.startBar > 0 && at.endBar > 0 && p.startBar >= 1 && hint == 0
            && (long long) mostBars (p) == (long long) p.endBar - p.startBar + 1)
            hint = at.startBar;
    }

    // hint holds the line of that start_bar, which is also where the warning is logged.
    countsFromOne = ! fromZero && hint > 0;

    if (countsFromOne)
        messages.warning (hint, "start_bar and end_bar read as bar numbers counted from 1 with end_bar included (the "
                                "format counts from 0, end_bar being the bar after the last): each part starts a bar earlier");
}

void ScoreTextReader::checkPart (ParsedPart& p, const PartLines& at, size_t partIndex)
{
    const auto name = quoted (p.name);

    // An error, so read fails.
    if (p.voices.empty())
        messages.error (p.line, "instrument " + name + " has no \"voice:\" line");

    if (p.cell.isEmpty())
    {
        // A part with no cell line takes the default cell. A cell line that failed to read already
        // logged an error, so none is added here.
        if (defaultCell.isNotEmpty())
            p.cell = defaultCell;
        else if (at.cell == 0)
            messages.error (p.line, "instrument " + name + " has no \"cell:\" line; give the length of one cell, e.g. \"cell: 1/8\"");
    }

    const auto written = mostBars (p);

    // A missing start_bar gives 0 and is never shifted, even when counting from 1.
    if (at.startBar == 0)
    {
        p.startBar = 0;
        messages.warning (p.line, "instrument " + name + " has no \"start_bar:\" line; it starts at bar 0");
    }
    else if (countsFromOne)
    {
        // In the example above, start 1 becomes 0 and end_bar 8 is kept, which the format reads as
        // bars 0 to 7. long long keeps INT_MIN from wrapping.
        p.startBar = (int) juce::jmax ((long long) INT_MIN, (long long) p.startBar - 1);
    }

    if (at.endBar == 0)
    {
        // No end_bar: the part ends after its longest voice, so start 4 with 6 bar lines gives end
        // 10, capped at INT_MAX.
        p.endBar = (int) juce::jmin ((long long) INT_MAX, (long long) p.startBar + written);
        messages.warning (p.line, "instrument " + name + " has no \"end_bar:\" line; it ends after its " + juce::String (written) + " bars");
    }

    // Bars the part spans, with an end before its start giving 0.
    const auto range = (int) juce::jlimit (0LL, (long long) INT_MAX, (long long) p.endBar - (long long) p.startBar);

    for (auto& v : p.voices)
    {
        const auto bars = (int) v.noteBars.size();

        if (bars != range)
            messages.warning (v.line, "voice " + juce::String (v.number) + " of " + name + " has " + juce::String (bars) + " bar lines where start_bar and end_bar give " + juce::String (range) + (bars < range ? "; the rest is silent" : "; all are played"));

        if (! v.velocityBars.empty() && v.velocityBars.size() != v.noteBars.size())
        {
            const auto velocities = (int) v.velocityBars.size();
            messages.warning (v.velocityBarLines.front(),
                              "velocity of voice " + juce::String (v.number) + " has " + juce::String (velocities)
                                  + " bar lines for " + juce::String (bars) + " bars of notes"
                                  + (velocities < bars ? "; the rest play at velocity 100" : "; the extra bars are left out"));

            // Extra velocity bars and their line numbers are trimmed to the note bars; fewer are
            // kept as they are.
            if (velocities > bars)
            {
                v.velocityBars.resize ((size_t) bars);
                v.velocityBarLines.resize ((size_t) bars);
            }
        }
    }

    // More written bars than the range moves the end out, matching "all are played": start 0, end
    // 4 and 6 bars give end 6.
    if (written > range)
        p.endBar = (int) juce::jmin ((long long) INT_MAX, (long long) p.startBar + written);

    // Lanes are measured against the larger of range and written bars, and are only warned about,
    // never trimmed.
    for (const auto* lane : { &p.expressionBarLines, &p.modulationBarLines })
        if ((int) lane->size() > juce::jmax (range, written))
            messages.warning (lane->front(), juce::String (lane == &p.expressionBarLines ? "expression" : "modulation") + " of " + name + " has " + juce::String ((int) lane->size()) + " bar lines for " + juce::String (juce::jmax (range, written)) + " bars");

    if (score.hasTotalBarsLine && p.endBar > score.totalBars)
        messages.warning (p.line, name + " ends at bar " + juce::String (p.endBar) + ", after total_bars " + juce::String (score.totalBars));

    // Without a cell there is no capacity to check; an error or the default covered this already.
    if (p.cell.isEmpty())
        return;

    const auto barTicks = ScoreMidiWriter::barTicks (score.timeSignature);
    const auto cellTicks = ScoreMidiWriter::cellTicks (p.cell);

    // The key includes the cell length, so each uneven length warns once. An empty signature is
    // named as 4/4.
    if (barTicks % cellTicks != 0)
        messages.warningOnce ("uneven:" + p.cell, at.cell > 0 ? at.cell : p.line, "a " + (score.timeSignature.isEmpty() ? juce::String ("4/4") : score.timeSignature) + " bar is no whole number of " + p.cell + " cells; the last cell of each bar is cut short");

    const auto capacity = ScoreMidiWriter::cellsPerBar (barTicks, cellTicks);

    for (auto& v : p.voices)
    {
        checkBars (v.noteBars, v.noteBarLines, capacity, true, p.cell, partIndex);
        checkBars (v.velocityBars, v.velocityBarLines, capacity, false, p.cell, partIndex);
    }

    checkBars (p.expressionBars, p.expressionBarLines, capacity, false, p.cell, partIndex);
    checkBars (p.modulationBars, p.modulationBarLines, capacity, false, p.cell, partIndex);
}

void ScoreTextReader::checkBars (std::vector<ScoreBar>& bars, const std::vector<int>& barLines, int capacity, bool notes, const juce::String& cell, size_t partIndex)
{
    const auto signature = score.timeSignature.isEmpty() ? juce::String ("4/4") : score.timeSignature;
    const auto holds = " cells where a " + signature + " bar holds " + juce::String (capacity) + " cells of " + cell;

    for (size_t b = 0; b < bars.size(); ++b)
    {
        auto& bar = bars[b];
        const auto size = (int) bar.size();

        // Cells beyond capacity warn only if one of them holds something; empty trailing cells are
        // dropped quietly. With capacity 4 and 6 cells the message says "cells 5-6 are left out".
        if (size > capacity)
        {
            bool lost = false;
            for (auto c = (size_t) capacity; c < bar.size(); ++c)
                lost = lost || bar[c].isNotEmpty();

            if (lost)
                messages.warning (barLines[b], juce::String (size) + holds + (size == capacity + 1 ? "; cell " + juce::String (size) + " is left out" : "; cells " + juce::String (capacity + 1) + "-" + juce::String (size) + " are left out"), capacity + 1);

            bar.resize ((size_t) capacity);
        }
        else if (notes && size < capacity)
        {
            messages.warningOnce ("short:" + juce::String ((int) partIndex), barLines[b], juce::String (size) + holds + "; the missing cells are read as empty");
        }
    }
}
} // namespace morvane
