// The cut of the sharp-spike test and the count of low neighbours: 3 x 3
// blocks of a sky of 1000 whose noise is 32, each as a hit, a faint star
// or a piece of either leaves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/sharpcut.h"

namespace {

using xov::sharp_neighbours;
using xov::sharp_test_runs;
using xov::SharpCounts;
using xov::SharpCut;

constexpr float kLevel = 1000.0f, kNoise = 32.0f;

// A block given as excesses over the sky, row after row (the first row the
// one below the peak).
struct Block {
    const char* what;
    std::vector<int> excess;  // 9 values, the peak at [4]
    float d;
    int side, diag;
    std::vector<int> blank{};  // neighbours without data
};

TEST(SharpCut, OnlyADivisorAboveOneInSizeTests) {
    for (float d : {1.0f, 0.5f, 0.0f, -0.3f, -1.0f}) EXPECT_FALSE(sharp_test_runs(d)) << d;
    for (float d : {1.01f, 2.0f, 4.0f, -1.5f, -4.0f, 20.0f}) EXPECT_TRUE(sharp_test_runs(d)) << d;
}

TEST(SharpCut, ANeighbourWithLightIsLowOnlyItsNoiseBelowTheCut) {
    // Peak 1205 (a faint star's): base 968, step nint(237 / 2) = 119.
    const SharpCut cut(1205, kLevel, kNoise, 2.0f);
    EXPECT_EQ(cut.base, 968);
    EXPECT_EQ(cut.step, 119);
    // Without light (up to 1.5 noises above the level): the plain cut, all
    // of that band below it.
    EXPECT_TRUE(cut.low(968 + 80));
    EXPECT_TRUE(cut.low(900));
    // With light: low at the step less the noise (87), not above it, nor
    // at the step itself, where the plain cut would call it low.
    EXPECT_TRUE(cut.low(968 + 87));
    EXPECT_FALSE(cut.low(968 + 88));
    EXPECT_FALSE(cut.low(968 + 119));
    EXPECT_FALSE(cut.low(968 + 120));
    // A large divisor: the step (nint(859 / 20) = 43) lies within the band
    // of no light, and the plain cut holds.
    const SharpCut far(1827, kLevel, kNoise, 20.0f);
    EXPECT_EQ(far.step, 43);
    EXPECT_TRUE(far.low(968 + 43));
    EXPECT_FALSE(far.low(968 + 44));
    // Without noise the plain cut.
    const SharpCut plain(490, 100.0f, 0.0f, 4.0f);
    EXPECT_EQ(plain.step, 98);
    EXPECT_TRUE(plain.low(198));
    EXPECT_FALSE(plain.low(199));
}

TEST(SharpCut, LowNeighboursOfHitsAndStars) {
    const std::vector<Block> blocks = {
        {"a hit of 900 on the sky", {12, -30, 25, 40, 900, -8, 3, 31, -44}, 4.0f, 4, 4},
        {"a pair along the row (0.6 of the charge beside)", {-5, 20, 9, 14, 900, 540, 33, -12, 2}, 4.0f, 3, 4},
        {"a plus of hits: an arm, the centre at its left", {900, -10, 6, 900, 900, 48, 900, 12, -20}, 4.0f, 3, 2},
        {"a faint hit at divisor 20: every sky neighbour below the cut", {5, -20, 0, 3, 827, -1, 30, 2, -26}, 20.0f, 4, 3},
        // A faint star of 6 sky sigmas on its peak: its noise put a
        // diagonal just below the plain cut (x = 80 < 119 - 32).
        {"a faint star, a diagonal pulled down by its noise", {80, 150, 140, 170, 205, 160, 130, 172, 125}, 2.0f, 0, 0},
        // The brightest pixel of a faint star a pixel off its centre (to
        // the right): its left edge holds the star's wing (62 to 81), below
        // half the peak, across from the star's light.
        {"a faint star's peak a pixel off its centre", {140, 211, 202, 81, 279, 189, 62, 99, 119}, 2.0f, 0, 0},
        // A hit on a star's wing: light on one side, the hit far above it.
        {"a hit on a star's wing", {300, 20, -15, 320, 2300, 10, 280, 5, 30}, 4.0f, 4, 4},
        {"a hit beside blank pixels", {12, -30, 25, 40, 900, -8, 3, 31, -44}, 4.0f, 2, 3, {1, 3, 6}},
        {"a bright star", {4100, 5000, 4000, 5100, 6300, 5050, 3900, 4950, 4050}, 4.0f, 0, 0},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.what);
        std::int32_t block[9];
        bool valid[9];
        for (int k = 0; k < 9; ++k) {
            block[k] = static_cast<std::int32_t>(kLevel) + b.excess[static_cast<std::size_t>(k)];
            valid[k] = true;
        }
        for (int k : b.blank) valid[k] = false;
        const SharpCounts c = sharp_neighbours(block, valid, kLevel, kNoise, b.d);
        EXPECT_EQ(c.side, b.side);
        EXPECT_EQ(c.diag, b.diag);
    }
}

}  // namespace
