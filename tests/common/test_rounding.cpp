// The pixel-loop rounding nintf against nint, the reference: halves, the
// values next to them, the 2^23 and 2^24 steps, the 32-bit limits, and a
// sweep over every float pattern in steps.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/rounding.h"

namespace {

using xov::nint;
using xov::nintf;

float below(float x) { return std::nextafter(x, -std::numeric_limits<float>::infinity()); }
float above(float x) { return std::nextafter(x, std::numeric_limits<float>::infinity()); }

TEST(Nintf, AgreesWithNintAtTheHardValues) {
    std::vector<float> xs = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, 1e-30f, 8388607.5f, 8388608.0f, 16777215.0f, 16777216.0f,
                             2147483520.0f, 2147483648.0f, 4294967296.0f, 1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
    const std::size_t base = xs.size();
    for (std::size_t k = 0; k < base; ++k) {
        xs.push_back(below(xs[k]));
        xs.push_back(above(xs[k]));
    }
    for (float x : std::vector<float>(xs)) xs.push_back(-x);
    for (float x : xs) EXPECT_EQ(nintf(x), nint(x)) << x;
    EXPECT_EQ(nintf(0.49999997f), 0);
    EXPECT_EQ(nintf(-2.5f), -3);
    EXPECT_EQ(nintf(3.5f), 4);
    EXPECT_EQ(nintf(3e9f), INT_MAX);
    EXPECT_EQ(nintf(-3e9f), INT_MIN + 1);  // the lowest value marks a blank pixel
    EXPECT_EQ(nintf(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Nintf, AgreesWithNintOverAllFloatPatterns) {
    // Every 97th bit pattern of the 2^32: all exponents, both signs.
    for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 97) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        ASSERT_EQ(nintf(x), nint(x)) << x << " bits " << b;
    }
}

}  // namespace
