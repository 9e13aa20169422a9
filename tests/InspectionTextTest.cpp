/*
 * Checks that InspectionText::appendClip, which appends to a std::string, gives exactly the text
 * that the reference linesOf builds one juce::String at a time. Each of 3000 rounds fills a random
 * clip and compares the two texts. Values mix edge integers, small numbers and arbitrary ints. The
 * seed comes from the system generator and is printed with the round on failure, so a failing case
 * can be replayed.
 */
#include "app/cli/InspectionText.h"
#include "core/score/ScoreConverter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morvane;

namespace
{
/** The lines as the inspect command printed them one juce::String at a time. */
std::string linesOf (const ImportedClip& clip)
{
    // The reference order is fixed: the clip header, then every note line, then CC1 points, then
    // CC11 points, each line ending in a newline.
    juce::String text = ScoreConverter::clipLine (clip) + "\n";

    for (const auto& n : clip.notes)
        text << ScoreConverter::noteLine (n) << "\n";
    for (const auto& p : clip.cc1Points)
        text << "    CC1: tick=" << juce::String (p.tick) << ", value=" << juce::String (p.value) << "\n";
    for (const auto& p : clip.cc11Points)
        text << "    CC11: tick=" << juce::String (p.tick) << ", value=" << juce::String (p.value) << "\n";

    return text.toStdString();
}
} // namespace

TEST (InspectionText, SameLinesAsOneStringPerLine)
{
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random random (seed);
    // Zero, both signs, the points where the digit count changes, and the int limits.
    const int extremes[] = { 0, -1, 1, 9, 10, 99, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };

    auto value = [&]
    {
        switch (random.nextInt (3))
        {
            case 0:
                return extremes[random.nextInt ((int) std::size (extremes))];
            case 1:
                return random.nextInt (2000) - 1000;
            default:
                return random.nextInt();
        }
    };

    for (int round = 0; round < 3000; ++round)
    {
        ImportedClip clip;
        clip.track = value();
        clip.startQ = value();
        clip.lengthQ = value();

        // nextInt (6) gives 0 to 5 and the loop runs that many times, so empty note lists are
        // covered too.
        for (int i = random.nextInt (6); --i >= 0;)
            clip.notes.push_back ({ value(), value(), value(), value() });
        for (int i = random.nextInt (4); --i >= 0;)
            clip.cc1Points.push_back ({ value(), value() });
        for (int i = random.nextInt (4); --i >= 0;)
            clip.cc11Points.push_back ({ value(), value() });

        std::string text;
        InspectionText::appendClip (text, clip);
        ASSERT_EQ (text, linesOf (clip)) << "seed " << seed << ", round " << round;
    }
}
