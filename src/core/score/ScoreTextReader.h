#pragma once

#include "core/score/ParsedScore.h"
#include "core/score/ScoreLines.h"
#include "core/score/ScoreMessages.h"

namespace morvane
{
/** The work of ScoreParser::parseScore on one text: classifies every line
    once, reads the header lines wherever they are, then the parts, their
    voices, velocity blocks and lanes, and finally checks each part against
    itself (bars written against start_bar/end_bar, cells against the bar). */
class ScoreTextReader
{
public:
    ScoreTextReader (const juce::String& text, ParsedScore& score, ScoreMessages& messages);

    /** True when the text had no error. */
    bool read();

private:
    /** Where the bars of a bar line go. */
    enum class Target
    {
        none,
        ignored,
        notes,
        velocity,
        expression,
        modulation
    };

    struct PartLines
    {
        int cell = 0, startBar = 0, endBar = 0;
    };

    void parseHeader();
    void parseBody();
    void readBar (int index, Target target);
    void flushText();
    void decideBarCounting();
    void checkPart (ParsedPart& part, const PartLines& at, size_t partIndex);
    void checkBars (std::vector<ScoreBar>& bars, const std::vector<int>& barLines, int capacity, bool notes, const juce::String& cell, size_t partIndex);

    ParsedScore& score;
    ScoreMessages& messages;
    juce::StringArray lines;
    std::vector<ScoreLines::Line> kinds;
    std::vector<PartLines> partLines;
    int lastScoreLine = -1;
    int textStart = -1, textEnd = -1;
    juce::String defaultCell;
    bool countsFromOne = false;

    ParsedPart* part = nullptr;
    Target target = Target::none;
    size_t voiceIndex = 0;
};
} // namespace morvane
