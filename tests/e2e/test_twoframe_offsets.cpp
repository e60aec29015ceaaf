// Two exposures of one field offset from each other, through the real
// program: "clcr" then "wtav" on a star field with a galaxy, a gentle
// sky gradient, the noise of the counts and cosmic-ray
// hits in both exposures, the second one shifted by (+7, -5) or (-3, +11)
// and on a sky a little higher; skies of 1000, 100 and 30,000 (adusat
// set above it).  "clcr" matches the first frame's level to the second's
// from the same piece of the field in both, cleans every hit and leaves
// the stars; "wtav" of the cleaned pair stands on the sky within its
// noise, shows no hit and keeps the stars' fluxes.  "wtav" of two frames
// without offset gives their sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 200;

struct Star {
    double x, y, peak;
};
constexpr double kPsf = 1.5;  // stars' Gaussian sigma in pixels

// The field on a sky of `sky` ADU (noise sqrt(sky)) in the first frame's
// coordinates: a gradient of 3 sigmas across the picture, an exponential
// galaxy of 200 sigmas centre and 8 pixels scale length near a corner, and
// 40 stars of 300 to 20,000 ADU.
class Field {
public:
    explicit Field(double sky) : sky_(sky), sigma_(std::sqrt(sky)) {
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> at(-10.0, kN + 10.0), lg(std::log(300.0), std::log(20000.0));
        while (stars_.size() < 40) {
            const Star s{at(gen), at(gen), std::exp(lg(gen))};
            // Apart from the galaxy, whose core would hide them.
            if (std::hypot(s.x - kGx, s.y - kGy) > 25.0) stars_.push_back(s);
        }
    }
    double sigma() const { return sigma_; }
    // Light above the sky (galaxy and stars).
    double light(double x, double y) const {
        double v = 200.0 * sigma_ * std::exp(-std::hypot(x - kGx, y - kGy) / 8.0);
        for (const Star& s : stars_) {
            const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
            if (r2 < 100.0) v += s.peak * std::exp(-r2 / (2.0 * kPsf * kPsf));
        }
        return v;
    }
    double truth(double x, double y) const { return sky_ + 1.5 * sigma_ * (x - 100.0) / 100.0 + light(x, y); }
    const std::vector<Star>& stars() const { return stars_; }

private:
    static constexpr double kGx = 170.0, kGy = 178.0;
    double sky_, sigma_;
    std::vector<Star> stars_;
};

using Pixel = std::pair<int, int>;

// One exposure: the field at shift (di, dj) (its pixel (i, j) shows the
// field's (i - di, j - dj)) on a sky `raise` higher, with the noise of the
// counts and hits of 25 to 150 sigmas at `hits`.
std::vector<int> exposure(const Field& f, int di, int dj, double raise, unsigned seed, const std::set<Pixel>& hits) {
    xovtest::Noise n(seed);
    std::mt19937 gen(seed + 100);
    std::uniform_real_distribution<double> amp(25.0, 150.0);
    std::vector<int> v(static_cast<std::size_t>(kN) * kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const double t = f.truth(i - di, j - dj) + raise;
            double x = t + std::sqrt(t) * n();
            if (hits.count({i, j}) != 0) x += amp(gen) * f.sigma();
            v[static_cast<std::size_t>((j - 1) * kN + i - 1)] = static_cast<int>(std::lround(x));
        }
    return v;
}

void write_picture(const std::string& path, const std::vector<int>& v) { ASSERT_EQ(xovtest::write_values(path, kN, kN, v), 0) << path; }

std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kN + i - 1); }
bool inside(int i, int j) { return i >= 1 && i <= kN && j >= 1 && j <= kN; }

// 60 hits for each exposure, in the first frame's coordinates, on the sky
// (the field's light there below 2 sigmas), 3 pixels or more apart, each
// with its partner inside the other picture.
std::pair<std::set<Pixel>, std::set<Pixel>> hits_for(const Field& f, int di, int dj) {
    std::mt19937 gen(23);
    std::uniform_int_distribution<int> at(1, kN);
    std::set<Pixel> h1, h2, all;
    for (std::set<Pixel>* h : {&h1, &h2}) {
        while (h->size() < 60) {
            const Pixel p{at(gen), at(gen)};
            if (!inside(p.first + di, p.second + dj) || f.light(p.first, p.second) > 2.0 * f.sigma()) continue;
            bool clear = true;
            for (const Pixel& o : all) clear = clear && (std::abs(o.first - p.first) >= 3 || std::abs(o.second - p.second) >= 3);
            if (!clear) continue;
            h->insert(p);
            all.insert(p);
        }
    }
    return {h1, h2};
}

// The standard error of a mode (3 median - 2 mean) of n pixels of noise
// sigma: sqrt(9 pi / 2 + 4 - 12) / sqrt(n) = 2.48 / sqrt(n) sigmas.
double mode_error(double sigma, double n) { return 2.48 * sigma / std::sqrt(n); }

struct Case {
    int sky, di, dj;
};

class TwoFrameOffsets : public ::testing::TestWithParam<Case> {};

TEST_P(TwoFrameOffsets, CleanedAndAveragedOnTheSky) {
    const Case c = GetParam();
    const Field field(c.sky);
    const double sg = field.sigma();
    // The second exposure's sky is 2 sigmas higher.
    const double raise = std::round(2.0 * sg);
    const auto [hits1, hits2] = hits_for(field, c.di, c.dj);
    // Frame 2's hits at their place in frame 2.
    std::set<Pixel> at2;
    for (const Pixel& h : hits2) at2.insert({h.first + c.di, h.second + c.dj});
    const std::vector<int> one = exposure(field, 0, 0, 0.0, 31, hits1);
    const std::vector<int> two = exposure(field, c.di, c.dj, raise, 32, at2);
    TempDir dir;
    write_picture(dir.file("one.fits"), one);
    write_picture(dir.file("two.fits"), two);
    const std::string shift = std::to_string(c.di) + " " + std::to_string(c.dj) + "\n";
    const auto r = run_xov(dir, std::string(c.sky > 20000 ? "set adusat 65000\n" : "") +
                                    "rdis 1 one\nrdis 2 two\n"
                                    "clcr 1 2\n" + shift + "5\n"
                                    "wdis 1 one_c\ncleaned\nwdis 2 two_c\ncleaned\n"
                                    "wtav 1 2 3\n" + shift +
                                    "wdis 3 avg\naverage\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto c1 = read_fits(dir.file("one_c.fits")), c2 = read_fits(dir.file("two_c.fits")),
               av = read_fits(dir.file("avg.fits"));
    ASSERT_EQ(c1.status, 0) << r.output;
    ASSERT_EQ(c2.status, 0) << r.output;
    ASSERT_EQ(av.status, 0) << r.output;

    // The constant "clcr" added to frame 1: what most pixels changed by.
    std::vector<int> diff(one.size());
    for (std::size_t k = 0; k < one.size(); ++k) diff[k] = c1.pix[k] - one[k];
    std::nth_element(diff.begin(), diff.begin() + static_cast<long>(diff.size() / 2), diff.end());
    const int add = diff[diff.size() / 2];

    // Clean sky of frame 1: the field's light below half a sigma, no hit at
    // the pixel nor at its partner, the partner inside frame 2.
    auto clean = [&](int i, int j) {
        return inside(i + c.di, j + c.dj) && field.light(i, j) < 0.5 * sg && hits1.count({i, j}) == 0 &&
               hits2.count({i, j}) == 0;
    };
    // "clcr": frame 1 raised to frame 2's sky.  The constant is the
    // difference of two modes of a 31 x 31 window, each with a standard
    // error of 2.48 sigma / 31 (0.08 sigma); allowed: four times the
    // difference's error and the rounding to whole counts.
    const double tol_add = 4.0 * std::sqrt(2.0) * mode_error(sg, 961.0) + 0.5;
    EXPECT_NEAR(add, raise, tol_add) << r.output;
    double sum1 = 0.0, sumw = 0.0;
    int n = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            if (!clean(i, j)) continue;
            sum1 += c1.pix[at(i, j)] - (field.truth(i, j) + raise);
            sumw += av.pix[at(i, j)] - (field.truth(i, j) + add);
            ++n;
        }
    ASSERT_GT(n, 15000);
    // The mean of n pixels carries sigma / sqrt(n) besides the constant.
    EXPECT_NEAR(sum1 / n, 0.0, tol_add + 4.0 * sg / std::sqrt(n)) << r.output;
    // "wtav": the result stands at frame 1's level; its clean sky is off by
    // half the difference of the two sky estimates, each a median of 20 row
    // modes over the overlap's columns (1.25 times a row mode's error over
    // sqrt(20)), plus the mean of the averaged pixels; four times their
    // error.
    const double row_error = 1.25 * mode_error(sg, kN - std::abs(c.di)) / std::sqrt(20.0);
    const double tol_sky = 4.0 * std::sqrt(0.5 * row_error * row_error + sg * sg / (2.0 * n)) + 0.1;
    EXPECT_NEAR(sumw / n, 0.0, tol_sky) << "sky " << c.sky << " noise " << sg << "\n" << r.output;

    // Every hit cleaned in its frame, and gone from the average.
    for (const Pixel& h : hits1) {
        const double want = field.truth(h.first, h.second) + add;
        EXPECT_NEAR(c1.pix[at(h.first, h.second)], want, 5.0 * sg)
            << "hit of frame 1 at " << h.first << "," << h.second << " was " << one[at(h.first, h.second)];
        EXPECT_NEAR(av.pix[at(h.first, h.second)], want, 5.0 * sg) << "average at " << h.first << "," << h.second;
    }
    for (const Pixel& h : hits2) {
        const int i2 = h.first + c.di, j2 = h.second + c.dj;
        EXPECT_NEAR(c2.pix[at(i2, j2)], field.truth(h.first, h.second) + raise, 5.0 * sg)
            << "hit of frame 2 at " << i2 << "," << j2 << " was " << two[at(i2, j2)] << ", partner "
            << c1.pix[at(h.first, h.second)];
        EXPECT_NEAR(av.pix[at(h.first, h.second)], field.truth(h.first, h.second) + add, 5.0 * sg)
            << "average at " << h.first << "," << h.second;
    }

    // The stars: no pixel of a star's 9 x 9 box changed in either frame
    // but for frame 1's constant, and the average's flux in the box the
    // field's within four times its noise (the counts' noise halved by the
    // average, and the sky estimates' error on every pixel).
    int stars = 0;
    for (const Star& s : field.stars()) {
        const int ic = static_cast<int>(std::lround(s.x)), jc = static_cast<int>(std::lround(s.y));
        if (!inside(ic - 4, jc - 4) || !inside(ic + 4, jc + 4) || !inside(ic + 4 + c.di, jc + 4 + c.dj) ||
            !inside(ic - 4 + c.di, jc - 4 + c.dj) || s.peak < 10.0 * sg)
            continue;
        bool near_hit = false;
        for (const auto* hs : {&hits1, &hits2})
            for (const Pixel& h : *hs) near_hit = near_hit || (std::abs(h.first - ic) <= 5 && std::abs(h.second - jc) <= 5);
        if (near_hit) continue;
        double flux = 0.0, var = 0.0;
        for (int j = jc - 4; j <= jc + 4; ++j)
            for (int i = ic - 4; i <= ic + 4; ++i) {
                EXPECT_EQ(c1.pix[at(i, j)] - one[at(i, j)], add) << i << "," << j;
                EXPECT_EQ(c2.pix[at(i + c.di, j + c.dj)], two[at(i + c.di, j + c.dj)]) << i << "," << j;
                flux += av.pix[at(i, j)] - (field.truth(i, j) + add);
                var += field.truth(i, j) / 2.0;
            }
        EXPECT_NEAR(flux, 0.0, 4.0 * std::sqrt(var) + 81.0 * tol_sky) << "star at " << s.x << "," << s.y << " peak " << s.peak;
        ++stars;
    }
    EXPECT_GE(stars, 5);
}

INSTANTIATE_TEST_SUITE_P(Skies, TwoFrameOffsets,
                         ::testing::Values(Case{1000, 7, -5}, Case{1000, -3, 11}, Case{100, 7, -5}, Case{100, -3, 11},
                                           Case{30000, 7, -5}, Case{30000, -3, 11}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             auto sgn = [](int v) { return (v < 0 ? "m" : "p") + std::to_string(std::abs(v)); };
                             return "sky" + std::to_string(i.param.sky) + "_" + sgn(i.param.di) + "_" + sgn(i.param.dj);
                         });

// "wtav" of two exposures of one field without offset, on skies of 100,
// 1000 and 30,000: the result's clean sky is the sky within four times the
// error of the sky estimates and of the mean, and its noise that of the
// average of two frames.
TEST(TwoFrameSky, AverageOfTwoFramesStandsOnTheirSky) {
    for (const int sky : {1000, 100, 30000}) {
        SCOPED_TRACE("sky " + std::to_string(sky));
        const Field field(sky);
        const double sg = field.sigma();
        const std::vector<int> one = exposure(field, 0, 0, 0.0, 41, {}), two = exposure(field, 0, 0, 0.0, 42, {});
        TempDir dir;
        write_picture(dir.file("one.fits"), one);
        write_picture(dir.file("two.fits"), two);
        const auto r = run_xov(dir, std::string(sky > 20000 ? "set adusat 65000\n" : "") +
                                        "rdis 1 one\nrdis 2 two\nwtav 1 2 3\n0 0\nwdis 3 avg\naverage\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const auto av = read_fits(dir.file("avg.fits"));
        ASSERT_EQ(av.status, 0) << r.output;
        double sum = 0.0, sum2 = 0.0;
        int n = 0;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                if (field.light(i, j) >= 0.5 * sg) continue;
                const double d = av.pix[at(i, j)] - field.truth(i, j);
                sum += d;
                sum2 += d * d;
                ++n;
            }
        ASSERT_GT(n, 15000);
        const double mean = sum / n, rms = std::sqrt(sum2 / n - mean * mean);
        const double row_error = 1.25 * mode_error(sg, kN) / std::sqrt(20.0);
        EXPECT_NEAR(mean, 0.0, 4.0 * std::sqrt(0.5 * row_error * row_error + sg * sg / (2.0 * n)) + 0.1) << r.output;
        // The average of two frames: sigma / sqrt(2), and the rounding.
        EXPECT_NEAR(rms, std::sqrt(sg * sg / 2.0 + 1.0 / 12.0), 0.03 * sg) << r.output;
    }
}

}  // namespace
