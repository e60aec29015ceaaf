// The synthetic star fields of the tests: the light of a star well inside
// the picture adds up to its flux and centres on its sub-pixel position
// (Gaussian and Moffat), each star reaches exactly to the edge of its box
// and no further, nothing is written beyond the picture, the noise follows
// the square root of the counts plus the read noise and repeats with its
// seed, and the random star lists keep to their margins and flux range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::Field;
using xovtest::Profile;
using xovtest::Star;

// Two frames of 90 x 84 words; the pictures drawn are smaller, and every
// word the drawing must not reach holds kUntouched.
class StarField : public ::testing::Test {
protected:
    static constexpr int kNu = 90, kNv = 84, kKf = 2;
    static constexpr std::int32_t kUntouched = -77777;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        xovtest::reset_picture_records();
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kUntouched);
        p = Pics{words.data(), kNu, kNv, kKf};
    }
    void TearDown() override { xovtest::reset_picture_records(); }

    // The sums over the picture of frame f of v = pixel - sky, v x and v y.
    struct Light {
        double sum = 0, x = 0, y = 0;
    };
    Light light(int f, double sky) const {
        Light l;
        for (int j = 1; j <= pic.njj(f); ++j)
            for (int i = 1; i <= pic.nii(f); ++i) {
                const double v = p.ix(i, j, f) - sky;
                l.sum += v;
                l.x += v * i;
                l.y += v * j;
            }
        l.x /= l.sum;
        l.y /= l.sum;
        return l;
    }
};

TEST_F(StarField, LightOfAStarAddsUpToItsFluxAndCentresOnIt) {
    struct Case {
        const char* what;
        Profile profile;
        double x, y;
        int half;
        int reach;          // the box's half-size drawn
        double flux_tol;    // relative: the light beyond the box
        double centre_tol;  // pixels
    };
    // A Gaussian box of 6 sigma (the default) loses about 2e-9 of the
    // light.  A Moffat of beta 3 keeps inside radius r the fraction
    // 1 - (1 + r^2 / alpha^2)^(1 - beta): at most 7e-4 is lost beyond the
    // default box of 6 alpha, 2e-5 beyond a box of 30 pixels.  The
    // rounding to whole counts adds at most 0.5 for each pixel of the box.
    const std::vector<Case> cases = {
        {"Gaussian at a pixel centre", Profile::gaussian, 40.0, 35.0, 0, 9, 1e-8, 1e-5},
        {"Gaussian at a sub-pixel position", Profile::gaussian, 40.37, 35.81, 0, 9, 1e-8, 1e-5},
        {"Gaussian at a pixel corner", Profile::gaussian, 40.5, 35.5, 0, 9, 1e-8, 1e-5},
        {"Moffat with its default box", Profile::moffat, 40.23, 34.66, 0, 12, 1e-3, 2e-3},
        {"Moffat with a wide box", Profile::moffat, 40.23, 34.66, 30, 30, 2e-5, 2e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field fd;
        fd.ni = 80;
        fd.nj = 72;
        fd.sky = 500.0;
        fd.profile = c.profile;
        fd.half = c.half;
        const double flux = 2.0e8;
        const std::vector<Star> drawn = xovtest::draw_field(p, 1, fd, {{c.x, c.y, flux}});
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].x, c.x);
        EXPECT_EQ(drawn[0].y, c.y);
        EXPECT_EQ(drawn[0].flux, flux);
        EXPECT_EQ(pic.nii(1), 80);
        EXPECT_EQ(pic.njj(1), 72);
        const Light l = light(1, fd.sky);
        const double rounding = 0.5 * (2 * c.reach + 1) * (2 * c.reach + 1);
        EXPECT_LE(l.sum, flux + rounding);
        EXPECT_GE(l.sum, flux * (1.0 - c.flux_tol) - rounding);
        EXPECT_NEAR(l.x, c.x, c.centre_tol);
        EXPECT_NEAR(l.y, c.y, c.centre_tol);
    }
}

TEST_F(StarField, GaussianWidthIsItsSigma) {
    // The second moment of a pixel-integrated Gaussian is sigma^2 plus the
    // 1/12 of a pixel's own width.
    Field fd;
    fd.ni = 80;
    fd.nj = 72;
    fd.sigma = 2.2;
    xovtest::draw_field(p, 1, fd, {{41.3, 36.6, 5.0e6}});
    double s = 0, sxx = 0, syy = 0;
    for (int j = 1; j <= fd.nj; ++j)
        for (int i = 1; i <= fd.ni; ++i) {
            const double v = p.ix(i, j, 1) - fd.sky;
            s += v;
            sxx += v * (i - 41.3) * (i - 41.3);
            syy += v * (j - 36.6) * (j - 36.6);
        }
    const double want = fd.sigma * fd.sigma + 1.0 / 12.0;
    EXPECT_NEAR(sxx / s, want, 0.01);
    EXPECT_NEAR(syy / s, want, 0.01);
}

TEST_F(StarField, EachStarReachesTheEdgeOfItsBoxAndNoFurther) {
    struct Case {
        const char* what;
        Profile profile;
        int half;   // as given
        int reach;  // the box's half-size drawn
        double x, y;
        int ci, cj;  // the pixel nearest the star, the box's centre
    };
    // Default boxes: 6 sigma (sigma 1.5: 9 pixels) and 6 alpha (alpha 2:
    // 12 pixels), rounded up.  Boxes cut by the picture's edges draw
    // nothing anywhere else (the picture's other side included).
    const std::vector<Case> cases = {
        {"Gaussian, box given", Profile::gaussian, 3, 3, 40.3, 35.7, 40, 36},
        {"Gaussian, default box", Profile::gaussian, 0, 9, 40.7, 35.3, 41, 35},
        {"Moffat, box given", Profile::moffat, 5, 5, 40.7, 35.7, 41, 36},
        {"Moffat, default box", Profile::moffat, 0, 12, 40.3, 35.3, 40, 35},
        {"Gaussian at the last column", Profile::gaussian, 0, 9, 79.6, 35.3, 80, 35},
        {"Gaussian at the first column", Profile::gaussian, 0, 9, 1.2, 35.3, 1, 35},
        {"Moffat at the last row", Profile::moffat, 0, 12, 40.3, 71.8, 40, 72},
        {"Moffat at the first row", Profile::moffat, 0, 12, 40.3, 0.9, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field fd;
        fd.ni = 80;
        fd.nj = 72;
        fd.sky = 100.0;
        fd.profile = c.profile;
        fd.half = c.half;
        // Bright enough that even the box's last pixels get a count.
        xovtest::draw_field(p, 1, fd, {{c.x, c.y, 1.9e9}});
        for (int j = 1; j <= fd.nj; ++j)
            for (int i = 1; i <= fd.ni; ++i) {
                const bool in_box = std::abs(i - c.ci) <= c.reach && std::abs(j - c.cj) <= c.reach;
                if (!in_box) {
                    ASSERT_EQ(p.ix(i, j, 1), 100) << "pixel " << i << ", " << j;
                }
            }
        // The box's edge pixels on the axes through its centre hold light.
        for (const auto& [i, j] : {std::pair{c.ci + c.reach, c.cj}, std::pair{c.ci - c.reach, c.cj},
                                   std::pair{c.ci, c.cj + c.reach}, std::pair{c.ci, c.cj - c.reach}})
            if (i >= 1 && i <= fd.ni && j >= 1 && j <= fd.nj) {
                EXPECT_GT(p.ix(i, j, 1), 100) << "pixel " << i << ", " << j;
            }
    }
}

TEST_F(StarField, ValuesRoundHalfAwayFromZero) {
    struct Case {
        double sky;
        std::int32_t value;
    };
    for (const Case& c : {Case{100.5, 101}, Case{100.49, 100}, Case{-2.5, -3}, Case{-2.49, -2}, Case{0.0, 0}}) {
        Field fd;
        fd.ni = 20;
        fd.nj = 10;
        fd.sky = c.sky;
        xovtest::draw_field(p, 1, fd, {});
        for (int j = 1; j <= fd.nj; ++j)
            for (int i = 1; i <= fd.ni; ++i) ASSERT_EQ(p.ix(i, j, 1), c.value) << c.sky;
    }
}

TEST_F(StarField, NothingIsWrittenBeyondThePicture) {
    // Stars on every edge and corner of a 50 x 40 picture in frame 2, with
    // noise: the words of the frame beyond the picture and all of frame 1
    // keep what they held.
    Field fd;
    fd.ni = 50;
    fd.nj = 40;
    fd.noise = true;
    fd.seed = 9;
    const std::vector<Star> stars = {{1.0, 1.0, 1e6}, {50.0, 1.0, 1e6}, {1.0, 40.0, 1e6}, {50.0, 40.0, 1e6},
                                     {25.0, 0.6, 1e6}, {50.4, 20.0, 1e6}, {0.7, 20.0, 1e6}, {25.0, 40.4, 1e6}};
    xovtest::draw_field(p, 2, fd, stars);
    EXPECT_EQ(pic.nii(2), 50);
    EXPECT_EQ(pic.njj(2), 40);
    for (int j = 1; j <= kNv; ++j)
        for (int i = 1; i <= kNu; ++i) {
            ASSERT_EQ(p.ix(i, j, 1), kUntouched) << "frame 1 pixel " << i << ", " << j;
            if (i > 50 || j > 40) {
                ASSERT_EQ(p.ix(i, j, 2), kUntouched) << "frame 2 word " << i << ", " << j;
            } else {
                ASSERT_NE(p.ix(i, j, 2), kUntouched) << "frame 2 pixel " << i << ", " << j;
            }
        }
    // A star on the corner puts its brightest pixel there.
    EXPECT_GT(p.ix(1, 1, 2), 10000);
    EXPECT_GT(p.ix(50, 40, 2), 10000);
}

TEST_F(StarField, NoiseRepeatsWithItsSeedAndFollowsTheCounts) {
    Field fd;
    fd.ni = 80;
    fd.nj = 72;
    fd.sky = 1000.0;
    fd.sigma = 3.0;
    fd.noise = true;
    // A read noise nearly as large as the sky's own noise, so that
    // leaving out either term would show.
    fd.readnoise = 30.0;
    // Ten broad bright stars: about 40 pixels of each above 5000 counts.
    std::vector<Star> stars;
    for (int k = 0; k < 10; ++k) stars.push_back({12.0 + 14.0 * (k % 5) + 0.3, 18.0 + 36.0 * (k / 5) + 0.6, 1.0e6});

    auto frame = [&](std::uint32_t seed, bool noise) {
        Field f = fd;
        f.seed = seed;
        f.noise = noise;
        xovtest::draw_field(p, 1, f, stars);
        const auto s = p.frame(1);
        return std::vector<std::int32_t>(s.begin(), s.end());
    };
    const auto a = frame(17, true), b = frame(17, true), c = frame(18, true), clean = frame(17, false);
    EXPECT_EQ(a, b) << "the same seed draws the same noise";
    EXPECT_NE(a, c) << "another seed draws other noise";
    EXPECT_NE(a, clean);

    // (noisy - clean) / sqrt(clean + readnoise^2) has unit spread on the
    // sky and on the stars alike: over the thousands of faint pixels
    // (below 2000 counts) and the hundreds of bright ones (above 5000) the
    // measured spreads lie within a few per cent of 1.
    struct Spread {
        double s = 0, ss = 0;
        int n = 0;
        double mean() const { return s / n; }
        double sd() const { return std::sqrt(ss / n - mean() * mean()); }
    } faint, bright;
    for (int j = 1; j <= fd.nj; ++j)
        for (int i = 1; i <= fd.ni; ++i) {
            const std::size_t w = p.word(i, j, 1);
            const double v = clean[w], d = (a[w] - v) / std::sqrt(v + fd.readnoise * fd.readnoise);
            if (v > 2000 && v <= 5000) continue;
            Spread& s = v > 5000 ? bright : faint;
            s.s += d;
            s.ss += d * d;
            ++s.n;
        }
    ASSERT_GT(faint.n, 3000);
    ASSERT_GT(bright.n, 300);
    EXPECT_NEAR(faint.sd(), 1.0, 0.05);
    EXPECT_NEAR(bright.sd(), 1.0, 0.15);
    EXPECT_NEAR(faint.mean(), 0.0, 0.06);
    EXPECT_NEAR(bright.mean(), 0.0, 0.2);
}

TEST(RandomStars, KeepToTheirMarginsAndFluxesAndRepeatWithTheSeed) {
    const int n = 500, ni = 200, nj = 150, margin = 12;
    const double lo = 1000.0, hi = 50000.0;
    const std::vector<Star> a = xovtest::random_stars(n, ni, nj, margin, lo, hi, 5);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(n));
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9, minf = 1e99, maxf = -1e99;
    int fractional = 0;
    for (const Star& s : a) {
        EXPECT_GE(s.x, margin);
        EXPECT_LE(s.x, ni + 1 - margin);
        EXPECT_GE(s.y, margin);
        EXPECT_LE(s.y, nj + 1 - margin);
        EXPECT_GE(s.flux, lo);
        EXPECT_LE(s.flux, hi);
        minx = std::min(minx, s.x);
        maxx = std::max(maxx, s.x);
        miny = std::min(miny, s.y);
        maxy = std::max(maxy, s.y);
        minf = std::min(minf, s.flux);
        maxf = std::max(maxf, s.flux);
        if (std::fabs(s.x - std::round(s.x)) > 0.01) ++fractional;
    }
    // 500 uniform positions and fluxes come near both ends of their ranges.
    EXPECT_LT(minx, margin + 3.0);
    EXPECT_GT(maxx, ni + 1 - margin - 3.0);
    EXPECT_LT(miny, margin + 3.0);
    EXPECT_GT(maxy, nj + 1 - margin - 3.0);
    EXPECT_LT(minf, lo + 0.02 * (hi - lo));
    EXPECT_GT(maxf, hi - 0.02 * (hi - lo));
    EXPECT_GT(fractional, 450) << "positions fall between pixel centres";

    const std::vector<Star> b = xovtest::random_stars(n, ni, nj, margin, lo, hi, 5);
    const std::vector<Star> c = xovtest::random_stars(n, ni, nj, margin, lo, hi, 6);
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].x, b[k].x);
        EXPECT_EQ(a[k].y, b[k].y);
        EXPECT_EQ(a[k].flux, b[k].flux);
    }
    EXPECT_NE(a[0].x, c[0].x);
    EXPECT_NE(a[1].flux, c[1].flux);
}

}  // namespace
