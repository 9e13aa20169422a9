#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace morvane
{
/** One bar line of a score: its cell texts, trimmed, in order. */
using ScoreBar = std::vector<juce::String>;

/** One voice of an instrument block: bars of note cells and, optionally,
    bars of velocity cells. */
struct ParsedVoice
{
    int number = 0;
    std::vector<ScoreBar> noteBars;
    std::vector<ScoreBar> velocityBars;
    int line = 0;                      // the "voice:" line, 1-based
    std::vector<int> noteBarLines;     // the line of each note bar
    std::vector<int> velocityBarLines; // the line of each velocity bar
};

/** One instrument block. Cell texts are kept as written; their meaning is
    applied by the MIDI conversion. */
struct ParsedPart
{
    juce::String name;
    juce::String cell;
    int startBar = 0;
    int endBar = 0;
    int voiceCount = 0;
    std::vector<ParsedVoice> voices;
    std::vector<ScoreBar> expressionBars;
    std::vector<ScoreBar> modulationBars;
    int line = 0; // the "instrument:" line, 1-based
    std::vector<int> expressionBarLines;
    std::vector<int> modulationBarLines;
};

/** A score text as read by ScoreParser. tempo keeps 120 and totalBars 0 when
    the text has no such line; the flags tell whether it had one. Cell texts,
    the cell length and the time signature are in the format's own spelling
    ("C#4", "-", "1/8", "3/4") whatever spelling the text used. */
struct ParsedScore
{
    int tempo = 120;
    juce::String timeSignature;
    int totalBars = 0;
    bool hasTempoLine = false;
    bool hasTotalBarsLine = false;
    std::vector<ParsedPart> parts;

    /** totalBars when the text gave it, else the largest end_bar. */
    int effectiveTotalBars() const
    {
        if (hasTotalBarsLine)
            return totalBars;

        int largest = 0;
        for (const auto& p : parts)
            largest = juce::jmax (largest, p.endBar);
        return largest;
    }
};
} // namespace morvane
