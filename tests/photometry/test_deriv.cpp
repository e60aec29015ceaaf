// First and second derivatives of short series: exact for quadratics at
// every point, the one-sided forms at the ends, the spacing applied; the
// centring step limited to one pixel and damped.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "photometry/deriv.h"

namespace {

using xov::damp_step;
using xov::deriv;

// y = 3x^2 - 2x + 1 has y' = 6x - 2 and y'' = 6. Three-point differences are exact on any
// quadratic, so every point, ends included, must match within 1e-4.
TEST(Deriv, QuadraticsAreExactEverywhere) {
    struct Case {
        int nop;
        float dx;
    };
    // Three points leave one interior point between two one-sided ends, and spacings 0.5 and 2
    // check that dx scales both derivatives. The 99 fill makes any unwritten point fail.
    for (const Case& c : std::vector<Case>{{5, 1.0f}, {3, 1.0f}, {5, 0.5f}, {7, 2.0f}}) {
        // y = 3x^2 - 2x + 1 at x = k dx.
        std::vector<float> y(static_cast<std::size_t>(c.nop)), d1(y.size(), 99.0f), d2(y.size(), 99.0f);
        for (int k = 0; k < c.nop; ++k) {
            const float x = static_cast<float>(k) * c.dx;
            y[static_cast<std::size_t>(k)] = 3.0f * x * x - 2.0f * x + 1.0f;
        }
        deriv(y, d1, d2, c.dx, c.nop);
        for (int k = 0; k < c.nop; ++k) {
            const float x = static_cast<float>(k) * c.dx;
            EXPECT_NEAR(d1[static_cast<std::size_t>(k)], 6.0f * x - 2.0f, 1e-4f) << c.nop << " " << k;
            EXPECT_NEAR(d2[static_cast<std::size_t>(k)], 6.0f, 1e-4f) << c.nop << " " << k;
        }
    }
}

TEST(Deriv, InteriorIsTheCentralDifference) {
    const std::array<float, 5> y = {1.0f, 4.0f, 10.0f, 5.0f, 2.0f};
    std::array<float, 5> d1{}, d2{};
    deriv(y, d1, d2, 1.0f, 5);
    // Central forms, worked: d1[1] = (10 - 1) / 2 = 4.5 and d2[2] = 4 - 20 + 5 = -11.
    EXPECT_FLOAT_EQ(d1[1], 4.5f);
    EXPECT_FLOAT_EQ(d1[2], 0.5f);
    EXPECT_FLOAT_EQ(d1[3], -4.0f);
    EXPECT_FLOAT_EQ(d2[2], -11.0f);
    // One-sided ends.
    EXPECT_FLOAT_EQ(d1[0], (-3.0f * 1.0f + 16.0f - 10.0f) / 2.0f);
    // The last point uses the mirrored one-sided form (y2 - 4y3 + 3y4) / 2.
    EXPECT_FLOAT_EQ(d1[4], (10.0f - 20.0f + 6.0f) / 2.0f);
    // The end second derivatives repeat the nearest interior second difference: d2[0] = y0 - 2y1 +
    // y2 = 3.
    EXPECT_FLOAT_EQ(d2[0], 1.0f - 8.0f + 10.0f);
    EXPECT_FLOAT_EQ(d2[4], 10.0f - 10.0f + 2.0f);
}

// Steps are clipped to one pixel, then scaled: 3 becomes 0.8 and 0.2 becomes 0.16, a factor of
// 0.8. At 0.15 and below the expected factor is 0.75, so 0.1 becomes 0.075.
TEST(DampStep, LimitedToOnePixelThenDamped) {
    struct Case {
        float in, out;
    };
    for (const Case& c : std::vector<Case>{{3.0f, 0.8f},
                                           {-3.2f, -0.8f},
                                           {1.0f, 0.8f},
                                           {0.2f, 0.16f},
                                           {0.15f, 0.1125f},
                                           {0.1f, 0.075f},
                                           {-0.1f, -0.075f},
                                           {0.0f, 0.0f}})
        EXPECT_FLOAT_EQ(damp_step(c.in), c.out) << c.in;
}

}  // namespace
