// The width of measured objects against the width of the frame's stars:
// a cosmic-ray hit and a galaxy among the bright objects are told from the
// stars, whatever their number against the stars' (a hit among two), and
// clipped stars, wider than a star, do not set the stars' width.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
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
