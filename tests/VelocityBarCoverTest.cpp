/*
 * Checks VelocityBarCover::hiddenBars, which marks bars that later bars cover. A randomised test
 * checks the covering rule for every hidden bar, and a small fixed stack checks exactly which bars
 * are kept.
 */
#include "gui/pianoroll/VelocityBarCover.h"

#include <gtest/gtest.h>

using namespace morvane;

// The seed is random on each run and printed with every failure so that run can be replayed. In
// each column a hidden bar touches, it must lie under at least coveringBars later bars that are
// drawn, span that whole column and are at least one pixel taller. Heights are multiples of 0.93,
// so they rarely fall on whole pixels.
TEST (VelocityBarCover, AHiddenBarLiesUnderSixLaterTallerDrawnBarsInEveryColumn)
{
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random random (seed);
    constexpr int columns = 200;

    for (int round = 0; round < 300; ++round)
    {
        std::vector<juce::Rectangle<float>> bars;
        const auto count = 1 + random.nextInt (400);
        const auto spread = 1.0f + random.nextFloat() * (float) columns;

        for (int i = 0; i < count; ++i)
        {
            const auto x = random.nextFloat() * spread - 5.0f; // some start left of the first column
            const auto height = (float) random.nextInt (101) * 0.93f;
            bars.emplace_back (x, 100.0f - height, 4.0f + random.nextFloat() * 16.0f, height);
        }

        const auto hidden = VelocityBarCover::hiddenBars (
            bars.size(),
            [&] (size_t i)
            { return bars[i]; },
            0,
            columns);
        int numHidden = 0;

        for (size_t i = 0; i < bars.size(); ++i)
        {
            if (! hidden[i])
                continue;

            ++numHidden;
            const auto& b = bars[i];

            for (int c = (int) std::floor (b.getX()); c < (int) std::ceil (b.getRight()); ++c)
            {
                int over = 0;

                for (size_t j = i + 1; j < bars.size(); ++j)
                {
                    const auto& l = bars[j];
                    over += ! hidden[j] && std::ceil (l.getX()) <= (float) c && std::floor (l.getRight()) >= (float) (c + 1)
                                    && l.getHeight() >= b.getHeight() + 1.0f
                                ? 1
                                : 0;
                }

                ASSERT_GE (over, VelocityBarCover::coveringBars) << "seed " << seed << ", round " << round << ", bar " << i << ", column " << c;
            }
        }

        // Bars drawn last are never hidden.
        ASSERT_FALSE (hidden.back()) << "seed " << seed;
        (void) numHidden;
    }
}

// Bar 13, of height 39, has six later bars over its columns, each at least 3 taller, so it is
// hidden. Bar 14 has only five, so it and every bar after it are drawn.
TEST (VelocityBarCover, StackedBarsGrowingTallerHideAllButTheTopSix)
{
    // Twenty bars on whole pixels, each taller than the one before: only the
    // last six are drawn.
    std::vector<juce::Rectangle<float>> bars;

    for (int i = 0; i < 20; ++i)
        bars.emplace_back (10.0f, 100.0f - (float) (i * 3), 8.0f, (float) (i * 3));

    const auto hidden = VelocityBarCover::hiddenBars (
        bars.size(),
        [&] (size_t i)
        { return bars[i]; },
        0,
        100);

    for (size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ (hidden[i], i < 14) << i;
}
