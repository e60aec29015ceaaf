// The noise of a picture's pixels from the differences of neighbours: a
// slope, a step across the lines, stars, saturated and blank pixels leave
// it at the noise drawn; along rows or columns, over a window; no pair of
// good pixels gives 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "numeric/pixnoise.h"

namespace {

using namespace xov;

constexpr int kNi = 300, kNj = 200;

struct Frame {
    std::vector<std::int32_t> words = std::vector<std::int32_t>(static_cast<std::size_t>(kNi * kNj * 2), 0);
    Pics p{words.data(), kNi, kNj, 2};
    Frame() {
        pic = pic_t{};
        pic.nii(1) = kNi;
        pic.njj(1) = kNj;
    }
    ~Frame() { pic = pic_t{}; }
};

TEST(NeighbourNoise, IsTheNoiseDrawnWhateverTheSkyDoes) {
    struct Case {
        const char* what;
        double sigma;
        std::function<double(int, int)> sky;
        bool along_rows;
    };
    const std::vector<Case> cases = {
        {"flat, along rows", 10.0, [](int, int) { return 1000.0; }, true},
        {"flat, along columns", 10.0, [](int, int) { return 1000.0; }, false},
        {"a steep slope along the rows", 10.0, [](int i, int) { return 1000.0 + 3.0 * i; }, true},
        {"a step from column to column, along the columns", 4.0, [](int i, int) { return i % 2 ? 1000.0 : 1400.0; }, false},
        {"a galaxy", 3.0, [](int i, int j) { return 40.0 + 900.0 * std::exp(-std::hypot(i - 150.0, j - 100.0) / 40.0); }, true},
        {"a sky of 30000", 170.0, [](int, int) { return 30000.0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        std::mt19937 gen(3);
        std::normal_distribution<double> n(0.0, c.sigma);
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) f.p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(c.sky(i, j) + n(gen)));
        // Stars, a saturated trail and blank pixels.
        for (int k = 0; k < 40; ++k) f.p.ix(7 * k + 5, 4 * k + 7, 1) += 20000;
        for (int j = 20; j <= 180; ++j) f.p.ix(77, j, 1) = 60000;
        for (int i = 100; i <= 140; ++i) f.p.ix(i, 50, 1) = INT_MIN;
        const float got = neighbour_noise(f.p, 1, 1, kNi, 1, kNj, c.along_rows, 59950);
        EXPECT_NEAR(got, c.sigma, 0.08 * c.sigma);
    }
}

TEST(NeighbourNoise, TakesTheWindowOnly) {
    Frame f;
    std::mt19937 gen(4);
    std::normal_distribution<double> quiet(0.0, 2.0), loud(0.0, 50.0);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) f.p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(500.0 + (i <= 100 ? quiet(gen) : loud(gen))));
    EXPECT_NEAR(neighbour_noise(f.p, 1, 1, 100, 1, kNj, true, INT_MAX), 2.0, 0.3);
    EXPECT_NEAR(neighbour_noise(f.p, 1, 1, 100, 1, kNj, false, INT_MAX), 2.0, 0.3);
    EXPECT_NEAR(neighbour_noise(f.p, 1, 101, kNi, 1, kNj, true, INT_MAX), 50.0, 4.0);
    // Beyond the picture the window is cut.
    EXPECT_NEAR(neighbour_noise(f.p, 1, -50, 100, -9, kNj + 70, true, INT_MAX), 2.0, 0.3);
}

TEST(NeighbourNoise, NoPairOfGoodPixelsGivesZero) {
    Frame f;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) f.p.ix(i, j, 1) = (i + j) % 2 ? INT_MIN : 70000;
    EXPECT_EQ(neighbour_noise(f.p, 1, 1, kNi, 1, kNj, true, 60000), 0.0f);
    EXPECT_EQ(neighbour_noise(f.p, 1, 5, 5, 1, kNj, true, 60000), 0.0f);  // one column: no pair along the rows
    const std::vector<std::int32_t> line = {5, INT_MIN, 9, 100000, 7};
    EXPECT_EQ(neighbour_noise(line.data(), 5, 60000), 0.0f);
    const std::vector<std::int32_t> steps = {10, 14, 10, 14, 10, 14};  // |d| = 4 everywhere
    EXPECT_NEAR(neighbour_noise(steps.data(), 6, 60000), 1.4826 * 4.0 / std::sqrt(2.0), 1e-4);
}

// The noise is the middle step exactly, whether the steps are small (a
// sky's, counted) or not, with ties, even and odd counts: the line's
// value of rank n / 2 among its steps, as a sort gives it.
TEST(NeighbourNoise, MiddleStepOfSmallAndLargeSteps) {
    std::mt19937 rng(131);
    for (const int spread : {3, 40, 500, 600, 5000, 300000}) {
        for (const int n : {2, 3, 4, 9, 96, 97, 200, 257, 400}) {
            std::uniform_int_distribution<int> d(-spread, spread);
            std::vector<std::int32_t> line(static_cast<std::size_t>(n));
            for (std::int32_t& v : line) v = 1000 + d(rng);
            std::vector<long long> steps;
            for (int k = 0; k + 1 < n; ++k) steps.push_back(std::llabs(static_cast<long long>(line[k + 1]) - line[k]));
            std::sort(steps.begin(), steps.end());
            const float want = static_cast<float>(1.4826 * static_cast<double>(steps[steps.size() / 2]) / std::sqrt(2.0));
            EXPECT_EQ(neighbour_noise(line.data(), n, INT_MAX), want) << spread << " " << n;
        }
    }
}

}  // namespace
