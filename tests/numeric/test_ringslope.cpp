// The slope of the light under an object (ring_slope): a plane sky of
// known slopes under a star comes back from the ring around it, with a
// bright star in the ring, blank pixels in it, and the ring cut by the
// picture's edge; a flat sky gives no slope; too few pixels give none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "numeric/ringslope.h"
#include "support/noise.h"

namespace {

using xov::ring_slope;

// An 80 x 80 picture in frame words of 90 x 85: the words beyond the
// picture hold a value far above anything on it, so that a read of them
// would show in the slopes.
constexpr int kNu = 90, kNv = 85, kNi = 80, kNj = 80;
constexpr std::int32_t kBeyond = 500000;
constexpr double kNoise = 10.0;

struct Sky {
    double level = 1000.0, gx = 0.0, gy = 0.0;  // the plane: level at (40, 40), slopes per pixel
};

struct Source {
    double x, y, flux;
};

// The plane with Gaussian noise of kNoise (none for seed 0) and Gaussian
// stars of sigma 1.5 px, point-sampled.
std::vector<std::int32_t> picture(const Sky& s, const std::vector<Source>& stars, unsigned seed) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(kNu) * kNv, kBeyond);
    xovtest::Noise dev(seed == 0 ? 1u : seed);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            double m = s.level + s.gx * (i - 40) + s.gy * (j - 40);
            for (const Source& st : stars) {
                const double r2 = (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y);
                m += st.flux / (2.0 * 3.14159265358979 * 2.25) * std::exp(-r2 / (2.0 * 2.25));
            }
            const double e = dev();
            if (seed != 0) m += kNoise * e;
            v[static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1)] = static_cast<std::int32_t>(std::lround(m));
        }
    return v;
}

void blank_block(std::vector<std::int32_t>& v, int i0, int j0, int side) {
    for (int j = j0; j < j0 + side; ++j)
        for (int i = i0; i < i0 + side; ++i) v[static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1)] = xov::kBlankPixel;
}

TEST(RingSlope, APlaneUnderAStarComesBack) {
    // The object at (40.3, 39.6); the ring from 8 to 18 px holds about 700
    // pixels, so the slopes' noise is about 0.04 ADU a pixel.
    struct Case {
        std::string what;
        double gx, gy;
        std::vector<Source> more;   // stars besides the object
        std::vector<std::pair<int, int>> blanks;  // 3 x 3 blank blocks from these corners
        double x, y;                // the object's centre
    };
    const std::vector<Case> cases = {
        {"a flat sky", 0.0, 0.0, {}, {}, 40.3, 39.6},
        {"a slope along I", 3.0, 0.0, {}, {}, 40.3, 39.6},
        {"a slope down J", 0.0, -2.0, {}, {}, 40.3, 39.6},
        {"a slope across", 1.5, 2.5, {}, {}, 40.3, 39.6},
        {"a bright star in the ring", -4.0, 1.0, {{53.0, 44.0, 200000.0}}, {}, 40.3, 39.6},
        {"blank pixels in the ring", 1.0, -3.0, {}, {{50, 38}, {30, 45}}, 40.3, 39.6},
        {"the ring cut by the picture's edge", 2.5, 1.5, {}, {}, 10.4, 70.2},
    };
    for (const unsigned seed : {0u, 3u, 8u})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + ", seed " + std::to_string(seed));
            std::vector<Source> stars = c.more;
            stars.push_back({c.x, c.y, 50000.0});
            std::vector<std::int32_t> v = picture({1000.0, c.gx, c.gy}, stars, seed);
            for (const auto& [i, j] : c.blanks) blank_block(v, i, j, 3);
            float gx = -99.0f, gy = -99.0f, spread = -1.0f;
            ring_slope(v, kNu, kNv, kNi, kNj, static_cast<float>(c.x), static_cast<float>(c.y), 8.0f, 18.0f, gx, gy, &spread);
            EXPECT_NEAR(gx, c.gx, 0.15);
            EXPECT_NEAR(gy, c.gy, 0.15);
            // The spread of the pixels kept: the sky's noise.
            if (seed != 0) {
                EXPECT_NEAR(spread, kNoise, 0.2 * kNoise);
            }
        }
}

TEST(RingSlope, AFlatSkyWithAStarInTheMiddleHasNoSlope) {
    // The ring reaching into the star's wings (from 3 px), the star at
    // sub-pixel places: its light is the same on every side.
    for (const unsigned seed : {0u, 5u})
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{40.0, 40.0}, {40.3, 39.6}, {39.5, 40.5}}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", star at " + std::to_string(x) + ", " + std::to_string(y));
            const std::vector<std::int32_t> v = picture({}, {{x, y, 80000.0}}, seed);
            float gx = -99.0f, gy = -99.0f;
            ring_slope(v, kNu, kNv, kNi, kNj, static_cast<float>(x), static_cast<float>(y), 3.0f, 15.0f, gx, gy);
            EXPECT_NEAR(gx, 0.0f, 0.1f);
            EXPECT_NEAR(gy, 0.0f, 0.1f);
        }
}

TEST(RingSlope, NoSlopeWithoutEnoughPixels) {
    const std::vector<std::int32_t> v = picture({1000.0, 3.0, 2.0}, {}, 3);
    std::vector<std::int32_t> blank = v;
    blank_block(blank, 25, 25, 31);
    struct Case {
        const char* what;
        const std::vector<std::int32_t>* pixels;
        float x, y, r1, r2;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{"a ring of a dozen pixels", &v, 40.0f, 40.0f, 0.5f, 2.0f}, Case{"a ring outside the picture", &v, 200.0f, 40.0f, 5.0f, 12.0f},
                          Case{"a ring of blank pixels", &blank, 40.0f, 40.0f, 5.0f, 12.0f}, Case{"a centre that is no number", &v, nan, 40.0f, 5.0f, 12.0f},
                          Case{"an outer radius inside the inner", &v, 40.0f, 40.0f, 12.0f, 5.0f}}) {
        SCOPED_TRACE(c.what);
        float gx = -99.0f, gy = -99.0f, spread = -1.0f;
        ring_slope(*c.pixels, kNu, kNv, kNi, kNj, c.x, c.y, c.r1, c.r2, gx, gy, &spread);
        EXPECT_EQ(gx, 0.0f);
        EXPECT_EQ(gy, 0.0f);
        EXPECT_EQ(spread, 0.0f);
    }
}

}  // namespace
