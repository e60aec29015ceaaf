// The centre of a round object from its valued pixels alone: a Gaussian
// star with part of it hidden (a wide area without data) comes back at its
// own centre, and a window that holds no object says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numeric/gausscentre.h"

namespace {

using xov::gauss_centre;

constexpr int kSide = 17;
constexpr float kSky = 1000.0f;

struct Window {
    std::vector<std::int32_t> v = std::vector<std::int32_t>(kSide * kSide, 0);
    std::vector<char> hidden = std::vector<char>(kSide * kSide, 0);
    std::size_t at(int a, int b) const { return static_cast<std::size_t>((b - 1) * kSide + (a - 1)); }
};

// A star of the given peak and sigma at (x0, y0) of the window, on the sky
// with Gaussian noise (none for noise 0), with the pixels that `hide` marks
// hidden.
Window star(double x0, double y0, double peak, double sg, double noise, const std::function<bool(int, int)>& hide) {
    Window w;
    std::mt19937 gen(143);
    std::normal_distribution<double> n(0.0, noise > 0.0 ? noise : 1.0);
    for (int b = 1; b <= kSide; ++b)
        for (int a = 1; a <= kSide; ++a) {
            const double r2 = (a - x0) * (a - x0) + (b - y0) * (b - y0);
            w.v[w.at(a, b)] = static_cast<std::int32_t>(std::lround(kSky + peak * std::exp(-r2 / (2 * sg * sg)) + (noise > 0.0 ? n(gen) : 0.0)));
            w.hidden[w.at(a, b)] = hide(a, b) ? 1 : 0;
        }
    return w;
}

TEST(GaussCentre, StarsPartlyHiddenComeBackAtTheirCentre) {
    struct Case {
        std::string what;
        double x0, y0, peak, sg, noise;
        std::function<bool(int, int)> hide;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"nothing hidden", 9.3, 8.8, 5000, 1.5, 0, [](int, int) { return false; }, 0.01},
        {"everything left of the peak", 9.4, 9.2, 5000, 1.5, 0, [](int a, int) { return a <= 8; }, 0.01},
        {"a block below, a pixel from the centre", 8.6, 9.45, 3000, 1.5, 0, [](int, int b) { return b <= 8; }, 0.01},
        {"a corner block over the core", 9.2, 9.3, 3000, 2.5, 0, [](int a, int b) { return a >= 10 && b >= 10; }, 0.01},
        {"a wide star, half hidden", 9.5, 8.7, 2000, 4.0, 0, [](int a, int) { return a >= 10; }, 0.02},
        {"with noise, half hidden", 9.3, 9.4, 2500, 1.5, 10, [](int, int b) { return b >= 10; }, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window w = star(c.x0, c.y0, c.peak, c.sg, c.noise, c.hide);
        // From the window's middle, as a centroid that stayed at the
        // listed pixel would start.
        float x = 9.0f, y = 9.0f;
        ASSERT_TRUE(gauss_centre(w.v, w.hidden, kSide, kSky, 7.0f, 1.5f, x, y));
        EXPECT_NEAR(x, c.x0, c.tolerance);
        EXPECT_NEAR(y, c.y0, c.tolerance);
    }
}

TEST(GaussCentre, NoObjectOrTooFewPixelsLeaveTheStart) {
    struct Case {
        std::string what;
        Window w;
    };
    Window flat;
    for (auto& v : flat.v) v = static_cast<std::int32_t>(kSky);
    Window few = star(9.0, 9.0, 3000, 1.5, 0, [](int a, int b) { return std::abs(a - 9) + std::abs(b - 9) > 1; });
    // A star 4 pixels off: its centre lies beyond the reach.
    Window far = star(13.0, 9.0, 3000, 1.5, 0, [](int, int) { return false; });
    const std::vector<Case> cases = {{"the sky alone", flat}, {"five valued pixels", few}, {"a star beyond the reach", far}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float x = 9.0f, y = 9.0f;
        EXPECT_FALSE(gauss_centre(c.w.v, c.w.hidden, kSide, kSky, 7.0f, 1.5f, x, y));
        EXPECT_EQ(x, 9.0f);
        EXPECT_EQ(y, 9.0f);
    }
    // A window smaller than its side says is refused.
    std::vector<std::int32_t> small(10, 0);
    std::vector<char> none(10, 0);
    float x = 1.0f, y = 1.0f;
    EXPECT_FALSE(gauss_centre(small, none, kSide, kSky, 7.0f, 1.5f, x, y));
}

}  // namespace
