#include "core/score/ScoreConverter.h"

#include "core/score/ScoreMidiWriter.h"

namespace morvane
{
ScoreConverter::Result ScoreConverter::convert (const juce::String& text, const Log& log, const juce::File& target)
{
    Result result;

    auto say = [&] (const juce::String& line)
    {
        if (log)
            log (line);
    };

    // Blanks only is not empty: it goes on and fails to parse.
    if (text.isEmpty())
    {
        say (noTextMessage);
        return result;
    }

    say ("Parsing score...");

    if (! ScoreParser::parseScore (text, result.score, &result.parseError))
    {
        say (parseFailedMessage);
        return result;
    }

    const auto& score = result.score;
    say ("Score parsed successfully:");
    say ("  Tempo: " + juce::String (score.tempo));
    say ("  Time Signature: " + score.timeSignature);
    say ("  Total Bars: " + juce::String (score.effectiveTotalBars()));
    say ("  Instruments: " + juce::String ((int) score.parts.size()));
    say ("Converting to MIDI...");

    // An old file left at target by a failed write must not pass as new.
    if (ScoreMidiWriter::writeMidiFile (score, target))
        result.file = target;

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
