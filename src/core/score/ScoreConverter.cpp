/*
 * Turns score text into a MIDI file in one fixed sequence. parse fills result.score and
 * result.messages and logs them. convert may then stop on warnings, renders bytes with
 * ScoreMidiBytes::write, may stop when there are no notes, and writes with
 * ScoreMidiWriter::writeBytes. Every early return leaves ok false, with the flag that says why set
 * where one exists. The log callback may be empty, and each say checks it first; the remaining
 * helpers only format log lines.
 */
#include "core/score/ScoreConverter.h"

#include "core/score/ScoreMidiBytes.h"
#include "core/score/ScoreMidiWriter.h"

namespace morvane
{
bool ScoreConverter::parse (const juce::String& text, const Log& log, Result& result)
{
    auto say = [&] (const juce::String& line)
    {
        if (log)
            log (line);
    };

    // Blanks only is not empty: it goes on and fails to parse.
    if (text.isEmpty())
    {
        say (noTextMessage);
        return false;
    }

    say ("Parsing score...");
    // Messages are logged whether or not parsing succeeded, so a failed parse still shows its
    // reasons.
    const auto parsed = ScoreParser::parseScore (text, result.score, result.messages);

    for (const auto& m : result.messages.all())
        say (m.logLine());

    if (! parsed)
    {
        say (parseFailedMessage);
        return false;
    }

    const auto& score = result.score;
    say ("Score parsed successfully:");
    say ("  Tempo: " + juce::String (score.tempo));
    say ("  Time Signature: " + score.timeSignature);
    say ("  Total Bars: " + juce::String (score.effectiveTotalBars()));
    say ("  Instruments: " + juce::String ((int) score.parts.size()));
    return true;
}

ScoreConverter::Result ScoreConverter::convert (const juce::String& text, const Log& log, const juce::File& target)
{
    // Default Options write even with warnings and even when no note results.
    return convert (text, log, target, Options{});
}

ScoreConverter::Result ScoreConverter::convert (const juce::String& text, const Log& log, const juce::File& target, Options options)
{
    Result result;

    auto say = [&] (const juce::String& line)
    {
        if (log)
            log (line);
    };

    if (! parse (text, log, result))
        return result;

    // Strict mode is decided on the parse's warnings before any MIDI is built.
    if (options.stopOnWarnings && result.messages.hasWarnings())
    {
        result.stoppedOnWarnings = true;
        say (strictMessage);
        return result;
    }

    say ("Converting to MIDI...");
    const auto file = ScoreMidiBytes::write (result.score);
    // noteCount is stored before the requireNotes check, so a caller that stops there still sees
    // 0.
    result.noteCount = file.noteCount;

    if (options.requireNotes && result.noteCount == 0)
    {
        result.noNotes = true;
        say (noNotesMessage);
        return result;
    }

    // An old file left at target by a failed write must not pass as new.
    if (ScoreMidiWriter::writeBytes (file.bytes, target))
        result.file = target;

    // result.file keeps its default empty path when writeBytes fails, so this test fails; it also
    // catches a write that reported success yet left no file.
    if (result.file.getFullPathName().isEmpty() || ! result.file.existsAsFile())
    {
        say (createFailedMessage);
        return result;
    }

    say ("MIDI file created: " + result.file.getFileName());
    result.ok = true;
    return result;
}

juce::String ScoreConverter::clipLine (const ImportedClip& clip)
{
    return "  Clip: track=" + juce::String (clip.track) + ", start=" + juce::String (clip.startQ) + ", length="
           + juce::String (clip.lengthQ) + ", notes=" + juce::String ((int) clip.notes.size())
           + ", CC1=" + juce::String ((int) clip.cc1Points.size()) + ", CC11=" + juce::String ((int) clip.cc11Points.size());
}

juce::String ScoreConverter::noteLine (const Note& note)
{
    return "    Note: pitch=" + juce::String (note.pitch) + ", startTick=" + juce::String (note.startTick)
           + ", lengthTicks=" + juce::String (note.lengthTicks) + ", velocity=" + juce::String (note.velocity);
}

juce::String ScoreConverter::successLine (int clips, int tracks)
{
    return "SUCCESS: Score loaded into VST (" + juce::String (clips) + " clips, " + juce::String (tracks) + " tracks)";
}
} // namespace morvane
