// The width of measured objects against the width of the frame's stars:
// a cosmic-ray hit and a galaxy among the bright objects are told from the
// stars, whatever their number against the stars' (a hit among two), and
// clipped stars, wider than a star, do not set the stars' width; nor do
// many galaxies and knots wider than the stars.  The shape on the pixels
// tells hits (points) and column segments and pairs (lines) from stars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "photometry/starwidth.h"

namespace {

using namespace xov;

// A table of measured objects: the magnitudes of all 30 apertures are
// the light within the isolation aperture (its curve has ended), with the
// net peak, on a sky of 1000.
struct Objects {
    std::vector<float> rmag, pk, sky, sn, x, y, zsig;
    std::vector<int> ids, ii, ij;
    void add(double light, float peak, float sky_ = 1000.0f) {
        for (int k = 1; k <= kTableApertures; ++k) rmag.push_back(light > 0.0 ? static_cast<float>(-2.5 * std::log10(light)) : 99.0f);
        pk.push_back(peak);
        sky.push_back(sky_);
        zsig.push_back(30.0f);
        sn.push_back(500.0f);
        ids.push_back(10);
        ii.push_back(1);
        ij.push_back(1);
        x.push_back(1.0f);
        y.push_back(1.0f);
    }
    PhotTable view() const { return {static_cast<int>(pk.size()), rmag, pk, sky, sn, x, y, ids, ii, ij, zsig}; }
};

// Light per peak: a star of sigma 1.5 (peak 0.068 of its light), a
// one-pixel hit, a three-pixel hit, an exponential galaxy of scale 2.5 px
// and a star clipped at a fifth of its peak.
constexpr double kStar = 1.0 / 0.068, kHit1 = 1.0, kHit3 = 3.0, kGalaxy = 37.6, kClipped = 5.0 / 0.068;

TEST(StarWidth, PeakWidth) {
    Objects o;
    o.add(1.0e5, static_cast<float>(1.0e5 / kStar));
    o.add(2.0e4, 2.0e4f);
    o.add(0.0, 500.0f);     // no magnitude
    o.add(1.0e5, 0.0f);     // no peak
    const PhotTable t = o.view();
    EXPECT_NEAR(peak_width(t, 1), std::sqrt(kStar), 1e-3);
    EXPECT_NEAR(peak_width(t, 2), 1.0, 1e-4);
    EXPECT_EQ(peak_width(t, 3), 0.0f);
    EXPECT_EQ(peak_width(t, 4), 0.0f);
}

TEST(StarWidth, TypicalWidthIsTheUpperMedianBelowSaturation) {
    Objects o;
    o.add(1.0e5, 1.0e4f);   // width 3.16
    o.add(2.0e4, 2.0e4f);   // 1, a hit
    o.add(1.6e5, 1.0e4f);   // 4
    o.add(1.0e6, 1.0e4f, 70000.0f);  // 10, saturated
    const PhotTable t = o.view();
    const std::vector<int> all{1, 2, 3, 4}, two{1, 2}, none{4};
    EXPECT_NEAR(typical_width(t, all, 59999.5f), 3.1623f, 1e-3f);
    EXPECT_NEAR(typical_width(t, two, 59999.5f), 3.1623f, 1e-3f);
    EXPECT_EQ(typical_width(t, none, 59999.5f), 0.0f);
    EXPECT_FALSE(star_width(3.0f, 0.0f));
    EXPECT_TRUE(star_width(0.6f * 5.0f, 5.0f));
    EXPECT_TRUE(star_width(1.4f * 5.0f, 5.0f));
    EXPECT_FALSE(star_width(2.9f, 5.0f));
    EXPECT_FALSE(star_width(7.1f, 5.0f));
}

TEST(StarWidth, StarsAreToldFromHitsAndGalaxies) {
    struct Case {
        const char* what;
        std::vector<double> per_peak;  // light over peak of each object
        std::vector<float> peak_sky;   // the peak with its sky of each (saturated at 60000)
        std::vector<char> want;
    };
    const std::vector<Case> cases = {
        {"stars, hits and a galaxy", {kStar, kHit1, kStar, kGalaxy, kHit3, kStar}, {20000, 30000, 15000, 12000, 25000, 9000}, {1, 0, 1, 0, 0, 1}},
        {"a hit and a star", {kHit1, kStar}, {30000, 9000}, {0, 1}},
        {"one star", {kStar}, {9000}, {1}},
        // Three clipped stars, wider than a star, against two stars: the
        // stars set the width.
        {"clipped stars", {kClipped, kStar, kClipped, kStar, kClipped}, {60000, 9000, 60000, 8000, 60000}, {0, 1, 0, 1, 0}},
        // Nothing below saturation: no width of the stars, nothing taken.
        {"all clipped", {kClipped, kClipped}, {60000, 60000}, {0, 0}},
        // Stars a little narrower or wider by their place on the pixel.
        {"stars on and between pixels", {kStar, 0.8 * kStar, 1.3 * kStar, kStar}, {9000, 9000, 9000, 9000}, {1, 1, 1, 1}},
        {"no magnitude", {kStar, 0.0, kStar}, {9000, 9000, 9000}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects o;
        for (std::size_t k = 0; k < c.per_peak.size(); ++k) {
            const float peak = c.peak_sky[k] - 1000.0f;
            o.add(c.per_peak[k] * peak, peak);
        }
        std::vector<int> cands(c.per_peak.size());
        std::iota(cands.begin(), cands.end(), 1);
        EXPECT_EQ(star_widths(o.view(), cands, 59999.5f), c.want);
    }
}

}  // namespace

namespace {

using namespace xov;

// The widths of a frame whose measured objects are mostly galaxies and
// knots of a big galaxy, wider than its few stars: the stars, the
// narrowest group, set the width, however many wider objects there are.
TEST(StarWidth, TheStarsAreTheNarrowestGroup) {
    std::vector<float> w = {2.74f, 2.82f, 2.84f, 2.91f, 2.97f, 3.01f, 3.08f, 3.15f};  // stars
    for (int k = 0; k < 60; ++k) w.push_back(4.5f + 0.07f * static_cast<float>(k));  // knots and galaxies
    const float typical = typical_of(w);
    EXPECT_GE(typical, 2.8f);
    EXPECT_LE(typical, 3.1f);
    // Without a group of two, the upper median.
    EXPECT_FLOAT_EQ(typical_of({1.0f, 3.8f}), 3.8f);
    EXPECT_FLOAT_EQ(typical_of({}), 0.0f);
}

// The shape on the pixels of a Gaussian star, a one- and a two-pixel
// cosmic-ray hit, a segment of a hot column and two stars together, on a
// noisy sky of 1000.
TEST(StarWidth, PixelShapeTellsPointsAndLinesFromStars) {
    constexpr int kSide = 41;
    struct Thing {
        const char* what;
        void (*draw)(std::vector<std::int32_t>&);
        float width;  // the object's peak width, as measured
        bool star;
    };
    static const auto gauss = [](std::vector<std::int32_t>& v, double x, double y, double peak, double sg) {
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i)
                v[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] +=
                    static_cast<std::int32_t>(std::lround(peak * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2 * sg * sg))));
    };
    const std::vector<Thing> things = {
        {"star", [](std::vector<std::int32_t>& v) { gauss(v, 21.2, 20.8, 20000, 1.5); }, 3.8f, true},
        {"undersampled star", [](std::vector<std::int32_t>& v) { gauss(v, 21.4, 20.6, 20000, 0.7); }, 1.9f, true},
        {"one-pixel hit", [](std::vector<std::int32_t>& v) { v[20 * kSide + 20] += 30000; }, 1.0f, false},
        {"two-pixel hit", [](std::vector<std::int32_t>& v) { v[20 * kSide + 20] += 30000, v[20 * kSide + 21] += 25000; }, 1.4f, false},
        {"hot column segment", [](std::vector<std::int32_t>& v) { for (int j = 5; j <= 36; ++j) v[static_cast<std::size_t>(j - 1) * kSide + 20] += 35000; }, 3.6f, false},
        {"two stars together", [](std::vector<std::int32_t>& v) { gauss(v, 19.0, 21.0, 15000, 1.5); gauss(v, 23.5, 21.0, 15000, 1.5); }, 4.5f, false},
    };
    for (const Thing& t : things) {
        SCOPED_TRACE(t.what);
        std::vector<std::int32_t> v(kSide * kSide);
        std::mt19937 g(5);
        std::normal_distribution<double> nz(0.0, 32.0);
        for (auto& p : v) p = 1000 + static_cast<std::int32_t>(std::lround(nz(g)));
        t.draw(v);
        const FrameView f{v, kSide, kSide, kSide, kSide};
        const PixelShape s = pixel_shape(f, 21.0f, 21.0f, 1000.0f, t.width);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(star_pixels(s, 0.05f), t.star) << "size2 " << s.size2 << " ellip " << s.ellip;
    }
    // A star's second moments: 2 sigma^2 and the pixels' own 1/6.
    std::vector<std::int32_t> v(kSide * kSide, 1000);
    gauss(v, 21.0, 21.0, 20000, 1.5);
    const PixelShape s = pixel_shape(FrameView{v, kSide, kSide, kSide, kSide}, 21.0f, 21.0f, 1000.0f, 3.8f);
    EXPECT_NEAR(s.size2, 2 * 1.5 * 1.5, 0.3);
    EXPECT_LT(s.ellip, 0.02f);
    // Nothing above the sky: no shape.
    std::vector<std::int32_t> flat(kSide * kSide, 1000);
    EXPECT_FALSE(pixel_shape(FrameView{flat, kSide, kSide, kSide, kSide}, 21.0f, 21.0f, 1000.0f, 3.8f).valid);
}

}  // namespace
