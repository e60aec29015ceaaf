// The lines the row and column flattenings leave out of their running
// means: a line whose level departs from what the lines on each side of it
// predict, by far more than such departures scatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imageops/straylines.h"
#include "support/noise.h"

namespace {

using xov::drop_stray_lines;

struct Case {
    const char* name;
    int n;
    std::function<double(int)> level;  // the lines' levels, noise aside
    double noise;                      // of a line's level
    std::vector<int> bad;              // lines set to `bad_level` times their level
    double bad_level;
    std::vector<int> out;              // lines not in use before
    std::vector<int> stray;            // the lines taken out
};

double wave(int k) { return 1000.0 * (1.0 + 0.05 * std::sin(2.0 * M_PI * k / 150.0)); }

const std::vector<Case> kCases = {
    {"FlatWithoutNoise", 60, [](int) { return 500.0; }, 0.0, {}, 1.0, {}, {}},
    {"RampWithoutNoise", 60, [](int k) { return 100.0 + 10.0 * k; }, 0.0, {}, 1.0, {}, {}},
    {"WaveWithNoise", 300, wave, 2.3, {}, 1.0, {}, {}},
    // Two halves of a chip: the lines beside the step are predicted by
    // their own side and stay in.
    {"Step", 300, [](int k) { return k <= 150 ? 1000.0 : 1100.0; }, 2.3, {}, 1.0, {}, {}},
    {"HotOnAWave", 300, wave, 2.3, {150}, 2.85, {}, {150}},
    {"WarmOnAWave", 300, wave, 2.3, {150}, 1.3, {}, {150}},
    {"WeakOnAWave", 300, wave, 2.3, {150}, 0.9, {}, {150}},
    {"TwoAdjacent", 300, wave, 2.3, {150, 151}, 1.5, {}, {150, 151}},
    {"ATrailThreeWide", 300, wave, 2.3, {150, 151, 152}, 20.0, {}, {150, 151, 152}},
    {"TwoInOneRunningMean", 300, wave, 2.3, {150, 157}, 0.6, {}, {150, 157}},
    {"TheFirstLine", 300, wave, 2.3, {1}, 1.3, {}, {1}},
    {"TheLastLine", 300, wave, 2.3, {300}, 0.7, {}, {300}},
    // Lines out of use (saturated, near 0) are neither judged nor used.
    {"BesideLinesOutOfUse", 300, wave, 2.3, {160}, 1.3, {155, 156, 157, 158, 159, 161, 162}, {160}},
    // A line with fewer than five lines in use on either side is not
    // judged, and a bad one among five does not move a side's prediction.
    {"TooFewAbout", 9, [](int) { return 1000.0; }, 2.3, {5}, 2.0, {}, {}},
};

class StrayLines : public ::testing::TestWithParam<Case> {};

TEST_P(StrayLines, TakesOutTheLinesThatStray) {
    const Case& c = GetParam();
    xovtest::Noise noise(3);
    std::vector<float> levels(static_cast<std::size_t>(c.n) + 1, 0.0f);
    std::vector<char> use(levels.size(), 1);
    use[0] = 0;
    for (int k = 1; k <= c.n; ++k) levels[static_cast<std::size_t>(k)] = static_cast<float>(c.level(k) + c.noise * noise());
    for (const int k : c.bad) levels[static_cast<std::size_t>(k)] *= static_cast<float>(c.bad_level);
    for (const int k : c.out) use[static_cast<std::size_t>(k)] = 0;
    const float floor = static_cast<float>(std::max(c.noise, 0.5));
    drop_stray_lines(levels, use, floor);
    std::vector<int> taken;
    for (int k = 1; k <= c.n; ++k) {
        const bool was = std::find(c.out.begin(), c.out.end(), k) == c.out.end();
        if (was && !use[static_cast<std::size_t>(k)]) taken.push_back(k);
        if (!was) {
            EXPECT_EQ(use[static_cast<std::size_t>(k)], 0) << "line " << k << " put back in use";
        }
    }
    EXPECT_EQ(taken, c.stray);
}

INSTANTIATE_TEST_SUITE_P(Levels, StrayLines, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

// On ordinary levels (a wave of 5 % and a line-to-line pattern of up to 3 %
// rms on a sky of 1000, the noise of a line's sky 2.3) almost no line is
// taken out: fewer than one in ten thousand, so the running means are the
// plain ones.
TEST(StrayLinesOrdinary, AlmostNoLineOfAPatternIsTakenOut) {
    xovtest::Noise noise(9);
    long taken = 0, lines = 0;
    for (int t = 0; t < 100; ++t) {
        const double pattern = 0.01 * (t % 4);
        std::vector<float> levels(501, 0.0f);
        std::vector<char> use(levels.size(), 1);
        use[0] = 0;
        for (int k = 1; k <= 500; ++k)
            levels[static_cast<std::size_t>(k)] = static_cast<float>(wave(k) + 1000.0 * pattern * noise() + 2.3 * noise());
        drop_stray_lines(levels, use, 2.3f);
        for (int k = 1; k <= 500; ++k) {
            ++lines;
            taken += use[static_cast<std::size_t>(k)] == 0;
        }
    }
    EXPECT_LT(static_cast<double>(taken), 1e-4 * static_cast<double>(lines)) << taken << " of " << lines;
}

}  // namespace
