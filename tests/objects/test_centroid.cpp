// The fractional-pixel centroid (pcentr) and its two commands.
//
// pcentr: sub-pixel positions of noise-free Gaussian and Moffat stars
// recovered from either first estimate, the scatter of noisy stars against
// the error propagated from their noise, one refinement step against an
// independent computation of the circle's moments (and a step worked by
// hand with edge pixels partly, barely and not at all inside the circle),
// the progress lines, the diameters above 25 that keep the first
// estimate, the iteration limit and its fall-back, the single step
// without iteration, starts outside the picture and objects without net
// counts, the sky of the last object, the magnitude of the start pixel,
// and the aperture tables rebuilt or kept.
//
// "cent": its questions and their defaults, the diameters asked until
// they make a sky ring, a position outside the picture, the change menu
// ("c", "a", "ac", "ca", anything else) and end of input at every
// question.  "csli": the slit's partial pixels against an independent
// computation, a length of 0, a slit across the picture's edge whatever
// lies beyond it, a centre outside, the sky question's input error and the
// defaults.  Through the real program: the first defaults of a run and the
// command words' arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "objects/centroid.h"
#include "objects/centroid_cmd.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Field;
using xovtest::Profile;
using xovtest::Star;

struct Start {
    int i, j;
};

// What one call of pcentr gives back and prints.
struct Centred {
    std::vector<float> x, y, mag;
    float sky = -1.0f;
    std::string text;
    std::vector<std::string> lines;
};

// The rules the centring is given (set by the fixtures, changed by the
// tests): ict 1, censtep 0.005 and the ring sky 2 x median - mean unless a
// test says otherwise.
CentroidRules rules;

// Calls pcentr on frame f of q for the starts; the output arrays start
// out holding -7 so that every value returned is seen to be written.
Centred centre(const Pics& q, int f, const std::vector<Start>& starts, float robjt, int iia2, int iconv, int itcen,
               int ipo = 1) {
    Centred r;
    const std::size_t n = starts.size();
    r.x.assign(n, -7.0f);
    r.y.assign(n, -7.0f);
    r.mag.assign(n, -7.0f);
    std::vector<int> si, sj;
    for (const Start& s : starts) {
        si.push_back(s.i);
        sj.push_back(s.j);
    }
    ConsoleCapture cap("");
    pcentr(apert, rules, f, ipo, q, r.x, r.y, r.mag, r.sky, si, sj, static_cast<int>(n), robjt, iia2, iconv, itcen);
    r.text = cap.output();
    r.lines = cap.lines();
    return r;
}

// The first estimate as auphot gives it with the tables of diameters d
// and s: the start plus the fitted or the first-moment offsets (by ict),
// the net counts and the sky.
struct First {
    float x = 0, y = 0, counts = 0, sky = 0;
};

First first_estimate(const Pics& q, int f, int io, int jo, float d, int s) {
    apset(apert, d, s, 0);
    std::array<float, 30> ri{};
    float ang = 0, ell = 0, peak = 0, rad = 0, deli = 0, delj = 0, delin = 0, deljn = 0, sky = 0, zsig = 0;
    auphot(apert, f, io, jo, ri, ang, ell, peak, 1, rad, deli, delj, delin, deljn, 1, pic.nii(f), pic.njj(f), sky, zsig, 0, q, 0, 0, SkyMix{rules.skcmed, rules.skcmean, false});
    First e;
    e.x = static_cast<float>(io) + (rules.ict == 0 ? deli : delin);
    e.y = static_cast<float>(jo) + (rules.ict == 0 ? delj : deljn);
    e.counts = ri[0];
    e.sky = sky;
    return e;
}

// One refinement step from (x, y), worked independently in double
// precision: pixels wholly inside the circle of diameter d count whole,
// those in the band of 0.707 pixel around its rim by the part of 5 x 5
// sub-points inside, at the sub-points' mean position; pixels of the
// window outside the picture are left out.
std::array<double, 2> reference_step(const Pics& q, int f, double d, double sky, double x, double y) {
    const double r = d / 2.0, lo = (r - 0.707) * (r - 0.707), hi = (r + 0.707) * (r + 0.707);
    const int h = static_cast<int>((d + 1.5) / 2.0);
    const int ci = static_cast<int>(std::lround(x)), cj = static_cast<int>(std::lround(y));
    double s = 0, sx = 0, sy = 0;
    for (int m = cj - h; m <= cj + h; ++m)
        for (int l = ci - h; l <= ci + h; ++l) {
            if (l < 1 || m < 1 || l > pic.nii(f) || m > pic.njj(f)) continue;
            const double w = q.ix(l, m, f) - sky;
            const double d2 = (x - l) * (x - l) + (y - m) * (y - m);
            if (d2 <= lo) {
                s += w;
                sx += w * l;
                sy += w * m;
            } else if (d2 < hi) {
                int n = 0;
                double px = 0, py = 0;
                for (int b = -2; b <= 2; ++b)
                    for (int a = -2; a <= 2; ++a) {
                        const double ux = l + a / 5.0, uy = m + b / 5.0;
                        if ((ux - x) * (ux - x) + (uy - y) * (uy - y) <= r * r) {
                            ++n;
                            px += ux;
                            py += uy;
                        }
                    }
                if (n == 0) continue;
                s += w * n / 25.0;
                sx += w / 25.0 * px;
                sy += w / 25.0 * py;
            }
        }
    if (std::fabs(s) <= 0.00001) return {x, y};
    return {sx / s, sy / s};
}

std::string estimate_line(int n, double x, double y) {
    return " .... Estimate # " + fmt::I(n, 2) + "  : " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4);
}
std::string final_line(double x, double y, double sky) {
    return "  Final CONVERGED centroid: " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4) + "    sky: " + fmt::F(sky, 10, 2);
}
std::string nonconverging_line(double sky) { return "   +++ Non-converging centroid +++   sky: " + fmt::F(sky, 10, 2); }

// A progress line read back: its estimate number (0 for the final line,
// -1 for the non-converging line) and its co-ordinates.
struct Progress {
    int n = -2;
    double x = 0, y = 0;
};

Progress read_progress(const std::string& line) {
    Progress p;
    if (line.rfind(" .... Estimate # ", 0) == 0 && line.size() == 43 && line.substr(19, 4) == "  : ") {
        p.n = std::stoi(line.substr(17, 2));
        p.x = std::stod(line.substr(23, 10));
        p.y = std::stod(line.substr(33, 10));
    } else if (line.rfind("  Final CONVERGED centroid: ", 0) == 0 && line.size() == 67) {
        p.n = 0;
        p.x = std::stod(line.substr(28, 10));
        p.y = std::stod(line.substr(38, 10));
    } else if (line.rfind("   +++ Non-converging centroid +++   sky: ", 0) == 0) {
        p.n = -1;
    }
    return p;
}

// Frames of 72 x 68 words holding 64 x 60 pictures; every word beyond the
// pictures holds kOutside, bright enough that a read of it would show.
// The centring parameters are set here and the records put back after
// each test.
class Centroid : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kNu = 72, kNv = 68, kKf = 3, kNi = 64, kNj = 60;
    static constexpr std::int32_t kOutside = 30000;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
        for (int f = 1; f <= kKf; ++f) {
            pic.nii(f) = kNi;
            pic.njj(f) = kNj;
        }
        rules = CentroidRules{1, 0.005f, 2.0f, 1.0f};
        // The commands' settings ("cent", "csli"): the same rules, the
        // iterations and the diameter offered.
        xovarm.ict = 1;
        xovarm.censtep = 0.005f;
        xovarm.itercen = 15;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        xovarm.napcen = 5;
    }

    // Draws the stars on a flat sky in frame f (noise-free unless a seed
    // is given).
    void stars(int f, const std::vector<Star>& s, double sky = 1000.0, std::uint32_t noise_seed = 0,
               Profile profile = Profile::gaussian) const {
        Field fd;
        fd.ni = kNi;
        fd.nj = kNj;
        fd.sky = sky;
        fd.sigma = 1.5;
        fd.profile = profile;
        fd.noise = noise_seed != 0;
        fd.seed = noise_seed;
        xovtest::draw_field(p, f, fd, s);
    }
    void fill(int f, std::int32_t v) const {
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) p.ix(i, j, f) = v;
    }
};

// ---------------------------------------------------------------- pcentr

TEST_F(Centroid, NoiseFreeStarsAreFoundAtTheirSubPixelOffsets) {
    struct Offset {
        double dx, dy;
    };
    const std::vector<Offset> offsets = {{0.0, 0.0},   {0.25, 0.0},  {-0.25, 0.0},  {0.0, 0.25},  {0.0, -0.25},
                                         {0.5, 0.0},   {-0.5, 0.0},  {0.0, 0.5},    {0.0, -0.5},  {-0.37, 0.0},
                                         {0.0, -0.37}, {0.37, 0.0},  {0.2, 0.0},    {0.0, -0.2},  {0.4, 0.0},
                                         {0.05, 0.0},  {0.25, -0.37}, {-0.37, 0.5}, {0.45, 0.45}, {-0.25, 0.25}};
    for (const Profile profile : {Profile::gaussian, Profile::moffat})
        for (const int ict : {0, 1})
            for (const Offset& o : offsets) {
                SCOPED_TRACE((profile == Profile::gaussian ? "Gaussian" : "Moffat") + std::string(", ict ") +
                             std::to_string(ict) + ", offset " + std::to_string(o.dx) + ", " + std::to_string(o.dy));
                rules.ict = ict;
                const double tx = 32.0 + o.dx, ty = 30.0 + o.dy;
                stars(1, {{tx, ty, 40000.0}}, 1000.0, 0, profile);
                const Centred r = centre(p, 1, {{32, 30}}, 5.0f, 31, 1, 15);
                EXPECT_NEAR(r.x[0], tx, 0.02);
                EXPECT_NEAR(r.y[0], ty, 0.02);
                ASSERT_FALSE(r.lines.empty());
                EXPECT_EQ(read_progress(r.lines.back()).n, 0) << "converged:\n" << r.text;
            }
}

TEST_F(Centroid, NoiseFreeStarsAnywhereWithinAPixel) {
    // The rim pixels are sampled at sub-points fixed to the pixel grid, so
    // the moments change in small jumps as the circle moves and the
    // iteration settles where a jump meets the star: up to about 0.035
    // pixel from it at some offsets (0.11 or 0.31 along an axis), however
    // fine the convergence step.  Every offset on a grid of 0.05 pixel
    // over the whole pixel is found within 0.04, and converges.
    for (const int ict : {0, 1})
        for (int a = -10; a <= 10; ++a)
            for (int b = -10; b <= 10; ++b) {
                rules.ict = ict;
                const double tx = 32.0 + 0.05 * a, ty = 30.0 + 0.05 * b;
                SCOPED_TRACE("ict " + std::to_string(ict) + ", star " + std::to_string(tx) + ", " + std::to_string(ty));
                stars(1, {{tx, ty, 40000.0}});
                const Centred r = centre(p, 1, {{32, 30}}, 5.0f, 31, 1, 15);
                ASSERT_NEAR(r.x[0], tx, 0.04);
                ASSERT_NEAR(r.y[0], ty, 0.04);
                ASSERT_EQ(read_progress(r.lines.back()).n, 0) << r.text;
            }
}

TEST_F(Centroid, NoisyStarsScatterWithinTheErrorTheirNoiseGives) {
    // 100 stars on a grid 25 pixels apart, each at a random sub-pixel
    // position, on a sky of 1000 with read noise 5, centred from the pixel
    // nearest to them.
    const double sig = 1.5, sky = 1000.0, rn = 5.0, snr = 100.0;
    const double rad = 2.5;  // the circle of diameter 5
    // The error of the converged centre, to first order.  The centre is
    // the fixed point x = g(x) of the first moment g inside the circle.
    // Noise n_k on the pixels moves g by sum(dx_k n_k) / S, where S is the
    // net light in the circle, and moves the fixed point by that over
    // 1 - g'.  For a symmetric profile only the rim moves with the circle:
    // g' = pi R^2 f(R) / S.  With a = R^2 / (2 sigma^2):
    //   S        = F (1 - e^-a)
    //   g'       = a e^-a / (1 - e^-a)                      (0.46 here)
    //   var(sum) = b pi R^4 / 4 + F sigma^2 (1 - e^-a (1 + a))
    // with b = sky + rn^2 the noise of the sky per pixel, and the flux F
    // chosen so that S has a signal-to-noise ratio of 100 in the circle:
    // S / sqrt(S + pi R^2 b) = 100.
    const double a = rad * rad / (2.0 * sig * sig), inside = 1.0 - std::exp(-a);
    const double b = sky + rn * rn, area = std::numbers::pi * rad * rad;
    const double s = (snr * snr + std::sqrt(snr * snr * snr * snr + 4.0 * snr * snr * area * b)) / 2.0;
    const double flux = s / inside;
    const double var = b * std::numbers::pi * std::pow(rad, 4) / 4.0 + flux * sig * sig * (1.0 - std::exp(-a) * (1.0 + a));
    const double gprime = a * std::exp(-a) / inside;
    const double expected = std::sqrt(var) / s / (1.0 - gprime);  // about 0.022 pixel
    ASSERT_NEAR(s / std::sqrt(s + area * b), snr, 1e-6);

    constexpr int kSide = 255, kGrid = 10;
    std::vector<std::int32_t> big(static_cast<std::size_t>(kSide) * kSide);
    const Pics q{big.data(), kSide, kSide, 1};
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::vector<Star> grid;
    std::vector<Start> starts;
    for (int jb = 0; jb < kGrid; ++jb)
        for (int ib = 0; ib < kGrid; ++ib) {
            const double x = 15 + 25 * ib + offset(gen), y = 15 + 25 * jb + offset(gen);
            grid.push_back({x, y, flux});
            starts.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
        }
    Field fd;
    fd.ni = fd.nj = kSide;
    fd.sky = sky;
    fd.sigma = sig;
    fd.noise = true;
    fd.readnoise = rn;
    fd.seed = 4;
    xovtest::draw_field(q, 1, fd, grid);

    const Centred r = centre(q, 1, starts, 5.0f, 31, 1, 15, 0);
    EXPECT_TRUE(r.text.empty()) << "ipo 0 prints nothing";
    double ssx = 0, ssy = 0, worst = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const double ex = r.x[k] - grid[k].x, ey = r.y[k] - grid[k].y;
        ssx += ex * ex;
        ssy += ey * ey;
        worst = std::max({worst, std::fabs(ex), std::fabs(ey)});
    }
    const double rmsx = std::sqrt(ssx / grid.size()), rmsy = std::sqrt(ssy / grid.size());
    // The RMS of 100 values is itself uncertain by about 7 per cent.  A
    // quarter more than expected bounds it, plus 0.005 pixel for what the
    // first-order error leaves out: the iteration stops within a step of
    // its fixed point, and the small jumps of the rim sampling (see the
    // noise-free tests), which the noise mostly smooths out.  The lower
    // bound shows that the expected error is not overestimated either.
    const double bound = 1.25 * expected + 0.005;
    EXPECT_LT(rmsx, bound) << "expected " << expected;
    EXPECT_LT(rmsy, bound) << "expected " << expected;
    EXPECT_GT(rmsx, 0.7 * expected);
    EXPECT_GT(rmsy, 0.7 * expected);
    // No star strays (a fall-back to a poor first estimate would).
    EXPECT_LT(worst, 5.0 * expected);
}

// Places of a noisy sky with no object, and very faint stars: the first
// moment of noise nearly cancels and would run off, as far as outside the
// picture.  Every centre stays within the radius of the centroid circle of
// its start (pixel centres up to sqrt(D^2 + 1)/2 off) and on the picture,
// and a place whose aperture holds no net light clearly above the noise
// keeps its start, with its magnitude; bright stars are still found.
TEST_F(Centroid, CentresOfNoiseStayNearTheirStarts) {
    constexpr int kSide = 255;
    std::vector<std::int32_t> big(static_cast<std::size_t>(kSide) * kSide);
    const Pics q{big.data(), kSide, kSide, 1};
    std::vector<Star> field = {{60.3, 60.6, 60000.0}, {190.7, 70.2, 40000.0}};
    for (int k = 0; k < 8; ++k) field.push_back({30.0 + 25.0 * k, 200.0, 120.0});  // far below the noise
    Field fd;
    fd.ni = fd.nj = kSide;
    fd.sky = 1000.0;
    fd.sigma = 1.5;
    fd.noise = true;
    fd.seed = 12;
    xovtest::draw_field(q, 1, fd, field);
    std::vector<Start> starts;
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> u(1, kSide);
    for (int k = 0; k < 600; ++k) starts.push_back({u(gen), u(gen)});
    for (int k = 0; k < 8; ++k) starts.push_back({30 + 25 * k, 200});
    starts.push_back({61, 61});
    starts.push_back({190, 70});
    for (const float d : {3.0f, 5.0f, 9.0f}) {
        SCOPED_TRACE("diameter " + std::to_string(d));
        const Centred r = centre(q, 1, starts, d, 31, 1, 15, 0);
        int kept = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const double dx = r.x[k] - starts[k].i, dy = r.y[k] - starts[k].j;
            // Within the radius, or climbed onto light brighter than the
            // start's pixel (a start on a bright star's wing).
            const bool climbed = r.x[k] >= 0.5f && r.y[k] >= 0.5f && r.x[k] < kSide + 0.5f && r.y[k] < kSide + 0.5f &&
                                 q.ix(nint(r.x[k]), nint(r.y[k]), 1) > q.ix(starts[k].i, starts[k].j, 1);
            EXPECT_TRUE(climbed || 4.0 * (dx * dx + dy * dy) <= d * d + 1.0 + 1e-4)
                << starts[k].i << " " << starts[k].j << " -> " << r.x[k] << " " << r.y[k];
            EXPECT_GE(r.x[k], 0.5f);
            EXPECT_GE(r.y[k], 0.5f);
            EXPECT_LT(r.x[k], kSide + 0.5f);
            EXPECT_LT(r.y[k], kSide + 0.5f);
            if (r.x[k] == static_cast<float>(starts[k].i) && r.y[k] == static_cast<float>(starts[k].j)) {
                ++kept;
                EXPECT_LT(r.mag[k], 99.0f);
            }
        }
        // Most places of blank sky hold no light to centre on.
        EXPECT_GT(kept, 500);
        const std::size_t n = starts.size();
        EXPECT_NEAR(r.x[n - 2], 60.3, 0.1);
        EXPECT_NEAR(r.y[n - 2], 60.6, 0.1);
        EXPECT_NEAR(r.x[n - 1], 190.7, 0.1);
        EXPECT_NEAR(r.y[n - 1], 70.2, 0.1);
    }
    // "cent" on a blank place says why the start stands.
    fill(2, 1000);
    stars(2, {}, 1000.0, 5);
    const Centred one = centre(p, 2, {{30, 30}}, 5.0f, 31, 1, 15);
    ASSERT_EQ(one.lines.size(), 1u) << one.text;
    EXPECT_EQ(one.lines[0].substr(0, 69), "   +++ No net light above the sky's noise: start position kept +++   ") << one.text;
    EXPECT_EQ(one.x[0], 30.0f);
    EXPECT_EQ(one.y[0], 30.0f);
}

// A centroid that walks farther from its start than the circle's radius
// climbs onto light brighter than the start's pixel (a start on a star's
// wing reaches the star); one that walks that far onto nothing brighter
// falls back to its first estimate with the non-converging line.
TEST_F(Centroid, ACentroidWalkingBeyondTheRadiusMustClimbOntoLight) {
    stars(1, {{33.5, 30.0, 80000.0}});
    const Centred near = centre(p, 1, {{30, 30}}, 5.0f, 31, 1, 15, 0);
    EXPECT_NEAR(near.x[0], 33.5f, 0.02f);
    // Net light to the left (+1000) and a hole beyond it: the moment is
    // pulled out of the circle onto pixels no brighter than the start's.
    fill(2, 1000);
    p.ix(30, 30, 2) = 1600;
    for (int j = 29; j <= 31; ++j) p.ix(28, j, 2) = 1400;
    p.ix(32, 30, 2) = 200;
    const First e = first_estimate(p, 2, 30, 30, 5.0f, 31);
    const Centred r = centre(p, 2, {{30, 30}}, 5.0f, 31, 1, 15);
    for (std::size_t k = 0; k < r.x.size(); ++k) {
        const double dx = r.x[k] - 30.0, dy = r.y[k] - 30.0;
        const bool climbed = p.ix(nint(r.x[k]), nint(r.y[k]), 2) > p.ix(30, 30, 2);
        EXPECT_TRUE(climbed || 4.0 * (dx * dx + dy * dy) <= 26.0 + 1e-4) << r.x[k] << " " << r.y[k] << " first " << e.x;
    }
}

TEST_F(Centroid, ProgressLinesOfAStarOnAPixelCentre) {
    // The first moment of a symmetric star is its centre pixel, and the
    // first step moves it by nothing.
    stars(1, {{32.0, 30.0, 40000.0}});
    const Centred r = centre(p, 1, {{32, 30}}, 5.0f, 31, 1, 15);
    EXPECT_EQ(r.lines, (std::vector<std::string>{" .... Estimate #  1  :    32.0000   30.0000",
                                                   "  Final CONVERGED centroid:    32.0000   30.0000    sky:    1000.00"}));
    EXPECT_EQ(r.sky, 1000.0f);
}

TEST_F(Centroid, ProgressLinesFollowTheEstimates) {
    // Starts a pixel or two away from the star take several steps.
    for (const int ict : {0, 1})
        for (const Start s : {Start{31, 30}, Start{33, 31}, Start{31, 29}}) {
            SCOPED_TRACE("ict " + std::to_string(ict) + ", start " + std::to_string(s.i) + ", " + std::to_string(s.j));
            rules.ict = ict;
            stars(1, {{32.45, 29.62, 40000.0}});
            const Centred r = centre(p, 1, {s}, 5.0f, 31, 1, 15);
            ASSERT_GE(r.lines.size(), 2u) << r.text;
            const std::size_t n = r.lines.size() - 1;
            for (std::size_t k = 0; k < n; ++k) {
                const Progress e = read_progress(r.lines[k]);
                ASSERT_EQ(e.n, static_cast<int>(k) + 1) << r.lines[k];
                // Each estimate moved more than the convergence step from
                // the one before (the printed values are rounded to 1e-4).
                if (k > 0) {
                    const Progress b = read_progress(r.lines[k - 1]);
                    EXPECT_GT(std::max(std::fabs(e.x - b.x), std::fabs(e.y - b.y)), 0.005 - 1e-4) << r.text;
                }
            }
            const Progress last = read_progress(r.lines[n - 1]), fin = read_progress(r.lines[n]);
            ASSERT_EQ(fin.n, 0) << r.text;
            EXPECT_EQ(r.lines[n], final_line(r.x[0], r.y[0], r.sky));
            EXPECT_LE(std::fabs(fin.x - last.x), 0.005 + 1e-4);
            EXPECT_LE(std::fabs(fin.y - last.y), 0.005 + 1e-4);
            // The first line is the first estimate.
            const First f = first_estimate(p, 1, s.i, s.j, 5.0f, 31);
            EXPECT_EQ(r.lines[0], estimate_line(1, f.x, f.y));
            EXPECT_NEAR(r.x[0], 32.45, 0.02);
            EXPECT_NEAR(r.y[0], 29.62, 0.02);
        }
}

TEST_F(Centroid, OneStepIsTheFirstMomentInsideTheCircle) {
    // Any iconv other than 1 makes one step from the first estimate and
    // prints only that estimate; the step agrees with the moments worked
    // out independently, whatever the diameter up to 25, and leaves out
    // what lies beyond the picture.
    struct Case {
        float d;
        int s;
        Start start;
    };
    const std::vector<Case> cases = {{3.0f, 31, {32, 30}},  {5.0f, 31, {32, 30}},  {5.0f, 31, {31, 29}},
                                     {5.4f, 31, {33, 30}},  {7.5f, 31, {32, 31}},  {12.0f, 41, {31, 30}},
                                     {25.0f, 41, {32, 30}}, {25.0f, 41, {34, 28}},
                                     // Stars in corners: the circle reaches past the edges.
                                     {5.0f, 31, {3, 58}},   {7.5f, 31, {2, 59}},   {12.0f, 41, {1, 60}},
                                     {5.0f, 31, {63, 3}},   {7.5f, 31, {64, 2}},   {12.0f, 41, {64, 1}}};
    for (const int ict : {0, 1})
        for (const int iconv : {0, 2, -1})
            for (const Case& c : cases) {
                SCOPED_TRACE("ict " + std::to_string(ict) + ", iconv " + std::to_string(iconv) + ", D " + std::to_string(c.d) +
                             ", start " + std::to_string(c.start.i) + ", " + std::to_string(c.start.j));
                rules.ict = ict;
                stars(1, {{32.41, 29.73, 30000.0}, {41.2, 36.1, 8000.0}, {2.6, 58.3, 20000.0}, {63.5, 2.4, 20000.0}},
                      1000.0, 77);
                const Centred r = centre(p, 1, {c.start}, c.d, c.s, iconv, 15);
                const First f = first_estimate(p, 1, c.start.i, c.start.j, c.d, c.s);
                ASSERT_EQ(r.lines, std::vector<std::string>{estimate_line(1, f.x, f.y)});
                const auto want = reference_step(p, 1, c.d, f.sky, f.x, f.y);
                // A step that lands beyond the aperture's radius of the start
                // is no centre of this object unless it climbed onto brighter
                // light: the start is kept then.
                const double reach = std::sqrt(static_cast<double>(c.d) * c.d + 1.0) / 2.0;
                if (std::hypot(want[0] - c.start.i, want[1] - c.start.j) <= reach) {
                    EXPECT_NEAR(r.x[0], want[0], 2e-4);
                    EXPECT_NEAR(r.y[0], want[1], 2e-4);
                    EXPECT_GT(std::fabs(r.x[0] - f.x) + std::fabs(r.y[0] - f.y), 1e-3) << "the step moved";
                } else {
                    const bool kept = r.x[0] == static_cast<float>(c.start.i) && r.y[0] == static_cast<float>(c.start.j);
                    const bool stepped = std::fabs(r.x[0] - want[0]) < 2e-4 && std::fabs(r.y[0] - want[1]) < 2e-4;
                    EXPECT_TRUE(kept || stepped) << r.x[0] << " " << r.y[0];
                }
            }
}

TEST_F(Centroid, OneStepWorkedByHand) {
    // On a sky of 0: pixels (32,30) = 1, (33,30) = 18 and (30,30) = 1 put
    // the first moment at 32 + (-2 + 18) / 20 = 32.8, row 30.  From there,
    // with D = 5 (R = 2.5, whole within 1.793, skipped from 3.207):
    //  - (32,30) and (33,30) count whole;
    //  - (30,30), 2.8 away, has inside it only the 5 sub-points of its
    //    column +2/5 (2.4 away on the axis, sqrt(2.4^2 + 0.4^2) = 2.43 at
    //    the ends): weight 1 * 5/25 at 30.4;
    //  - (36,30), 3.2 away, lies in the band but its nearest sub-point is
    //    2.8 away: no weight, however bright;
    //  - (30,32), 3.44 away, is skipped.
    // Centre: (32 + 18 * 33 + 0.2 * 30.4) / 19.2 = 632.08 / 19.2.
    fill(1, 0);
    p.ix(32, 30, 1) = 1;
    p.ix(33, 30, 1) = 18;
    p.ix(30, 30, 1) = 1;
    p.ix(36, 30, 1) = 1000;
    p.ix(30, 32, 1) = 1000;
    const Centred r = centre(p, 1, {{32, 30}}, 5.0f, 31, 0, 15);
    EXPECT_EQ(r.lines, std::vector<std::string>{" .... Estimate #  1  :    32.8000   30.0000"});
    EXPECT_NEAR(r.x[0], 632.08 / 19.2, 1e-4);
    EXPECT_NEAR(r.y[0], 30.0, 1e-5);
    EXPECT_EQ(r.sky, 0.0f);
    EXPECT_FLOAT_EQ(r.mag[0], -2.5f * std::log10(20.0f));

    // (30,30) = 2 and (34,30) = -1: 1 net count with its first moment at
    // 32 + (2 * -2 - 1 * 2) / 1 = 26, 6 pixels off, beyond the aperture's
    // radius and on no brighter pixel: no centre of this object.  The first
    // estimate is the start, the refinement does not converge, and the
    // start is kept.
    fill(2, 0);
    p.ix(30, 30, 2) = 2;
    p.ix(34, 30, 2) = -1;
    const Centred none = centre(p, 2, {{32, 30}}, 5.0f, 31, 1, 15);
    EXPECT_EQ(none.lines, (std::vector<std::string>{" .... Estimate #  1  :    32.0000   30.0000",
                                                      " .... Estimate #  2  :    26.0000   30.0000",
                                                      "   +++ Non-converging centroid +++   sky:       0.00"}));
    EXPECT_EQ(none.x[0], 32.0f);
    EXPECT_EQ(none.y[0], 30.0f);
    EXPECT_EQ(none.mag[0], 0.0f);
}

TEST_F(Centroid, DiametersAbove25KeepTheFirstEstimate) {
    struct Case {
        float d;
        int s;
        bool refined;
    };
    const std::vector<Case> cases = {{25.0f, 45, true}, {25.5f, 45, false}, {26.0f, 45, false}, {30.0f, 45, false}};
    for (const int ict : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE("ict " + std::to_string(ict) + ", D " + std::to_string(c.d));
            rules.ict = ict;
            stars(1, {{32.3, 29.8, 40000.0}}, 1000.0, 21);
            const Centred r = centre(p, 1, {{31, 30}}, c.d, c.s, 1, 15);
            const First f = first_estimate(p, 1, 31, 30, c.d, c.s);
            ASSERT_FALSE(r.lines.empty());
            EXPECT_EQ(r.lines[0], estimate_line(1, f.x, f.y));
            if (c.refined) {
                EXPECT_GT(r.lines.size(), 1u);
                EXPECT_EQ(read_progress(r.lines.back()).n, 0) << r.text;
                EXPECT_NE(r.x[0], f.x);
            } else {
                EXPECT_EQ(r.lines.size(), 1u) << r.text;
                EXPECT_EQ(r.x[0], f.x);
                EXPECT_EQ(r.y[0], f.y);
            }
            EXPECT_FLOAT_EQ(r.mag[0], -2.5f * std::log10(f.counts));
        }
}

TEST_F(Centroid, PassingTheIterationLimitFallsBackToTheFirstEstimate) {
    stars(1, {{32.45, 29.62, 40000.0}, {15.3, 45.6, 20000.0}, {50.7, 14.2, 25000.0}});
    for (const int ict : {0, 1}) {
        SCOPED_TRACE("ict " + std::to_string(ict));
        rules.ict = ict;
        // The estimate number at which the star converges.
        const Centred free = centre(p, 1, {{31, 29}}, 5.0f, 31, 1, 15);
        ASSERT_EQ(read_progress(free.lines.back()).n, 0) << free.text;
        const int n = static_cast<int>(free.lines.size());
        ASSERT_GE(n, 3) << "the start takes steps to converge";
        const First f = first_estimate(p, 1, 31, 29, 5.0f, 31);

        // A limit of n converges exactly as before; one less falls back,
        // after the same estimates, to the first, or to the start where
        // the first lies beyond the aperture's radius of it.
        const Centred at = centre(p, 1, {{31, 29}}, 5.0f, 31, 1, n);
        EXPECT_EQ(at.lines, free.lines);
        EXPECT_EQ(at.x, free.x);
        EXPECT_EQ(at.y, free.y);
        const Centred below = centre(p, 1, {{31, 29}}, 5.0f, 31, 1, n - 1);
        std::vector<std::string> want(free.lines.begin(), free.lines.end() - 1);
        want.push_back(nonconverging_line(1000.0));
        EXPECT_EQ(below.lines, want);
        const bool first_near = std::hypot(f.x - 31.0, f.y - 29.0) <= std::sqrt(26.0) / 2.0;
        EXPECT_EQ(below.x[0], first_near ? f.x : 31.0f);
        EXPECT_EQ(below.y[0], first_near ? f.y : 29.0f);
        EXPECT_EQ(below.mag, free.mag);

        // A limit of 1 or less: no object converges.
        for (const int itcen : {1, 0}) {
            const std::vector<Start> starts = {{32, 30}, {15, 46}, {51, 14}};
            const Centred r = centre(p, 1, starts, 5.0f, 31, 1, itcen);
            std::vector<std::string> lines;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const First e = first_estimate(p, 1, starts[k].i, starts[k].j, 5.0f, 31);
                lines.push_back(estimate_line(1, e.x, e.y));
                lines.push_back("   +++ Non-converging centroid +++   sky:    1000.00");
                EXPECT_EQ(r.x[k], e.x);
                EXPECT_EQ(r.y[k], e.y);
            }
            EXPECT_EQ(r.lines, lines) << "itcen " << itcen;
        }
    }
}

TEST_F(Centroid, StartsOutsideAndObjectsWithoutCountsGiveTheStartAnd99) {
    // One list: starts outside the picture on every side, a start on the
    // flat sky far from the star (no net counts) and the star itself,
    // which is measured whatever comes before it.
    stars(1, {{32.3, 30.0, 40000.0}});
    struct Case {
        Start s;
        bool measured;
    };
    const std::vector<Case> cases = {{{0, 30}, false},  {{65, 30}, false}, {{32, 0}, false},  {{32, 61}, false},
                                     {{-3, -4}, false}, {{10, 50}, false}, {{32, 30}, true}, {{1000000, 5}, false},
                                     {{50, 10}, false}};
    std::vector<Start> starts;
    for (const Case& c : cases) starts.push_back(c.s);
    const Centred r = centre(p, 1, starts, 5.0f, 31, 1, 15);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("start " + std::to_string(cases[k].s.i) + ", " + std::to_string(cases[k].s.j));
        if (cases[k].measured) {
            EXPECT_NEAR(r.x[k], 32.3, 0.02);
            EXPECT_NEAR(r.y[k], 30.0, 0.02);
            EXPECT_LT(r.mag[k], -10.0f);
        } else {
            EXPECT_EQ(r.x[k], static_cast<float>(cases[k].s.i));
            EXPECT_EQ(r.y[k], static_cast<float>(cases[k].s.j));
            EXPECT_EQ(r.mag[k], 99.0f);
        }
    }
    // Only the star prints: its estimates from the first and its final
    // line.
    ASSERT_GE(r.lines.size(), 2u) << r.text;
    for (std::size_t k = 0; k + 1 < r.lines.size(); ++k) EXPECT_EQ(read_progress(r.lines[k]).n, static_cast<int>(k) + 1);
    EXPECT_EQ(r.lines.back(), final_line(r.x[6], r.y[6], 1000.0));

    // A frame of sky alone: nothing at all to measure.
    fill(2, 1000);
    const Centred none = centre(p, 2, {{20, 20}, {1, 1}, {64, 60}}, 5.0f, 31, 1, 15);
    EXPECT_TRUE(none.text.empty()) << none.text;
    EXPECT_EQ(none.x, (std::vector<float>{20, 1, 64}));
    EXPECT_EQ(none.y, (std::vector<float>{20, 1, 60}));
    EXPECT_EQ(none.mag, (std::vector<float>{99, 99, 99}));
}

TEST_F(Centroid, SkyIsThatOfTheLastObjectMeasured) {
    // Left half of the picture on a sky of 1000, right half on 2000; a
    // sky ring of diameters 15 to 21 stays in its half, clear of the star.
    stars(2, {{14.3, 30.2, 30000.0}, {50.6, 29.7, 30000.0}});
    for (int j = 1; j <= kNj; ++j)
        for (int i = 33; i <= kNi; ++i) p.ix(i, j, 2) += 1000;
    struct Case {
        std::vector<Start> starts;
        float sky;
    };
    const std::vector<Case> cases = {
        {{{14, 30}, {51, 30}}, 2000.0f},
        {{{51, 30}, {14, 30}}, 1000.0f},
        {{{14, 30}, {51, 30}, {0, 30}}, 2000.0f},
        {{{51, 30}, {70, 30}, {14, 30}, {14, 0}}, 1000.0f},
    };
    for (const Case& c : cases) {
        const Centred r = centre(p, 2, c.starts, 5.0f, 21, 1, 15);
        EXPECT_EQ(r.sky, c.sky);
        // Each object's own sky in its final line.
        std::vector<std::string> skies;
        for (const std::string& l : r.lines)
            if (read_progress(l).n == 0) skies.push_back(l.substr(l.size() - 10));
        std::vector<std::string> want;
        for (const Start& s : c.starts)
            if (s.i >= 1 && s.i <= kNi && s.j >= 1 && s.j <= kNj) want.push_back(s.i < 33 ? "   1000.00" : "   2000.00");
        EXPECT_EQ(skies, want) << r.text;
    }
}

TEST_F(Centroid, MagnitudeIsThatOfTheStartPixel) {
    stars(1, {{32.3, 29.8, 40000.0}});
    // From a pixel off the star: the magnitude of the aperture there, not
    // of the centre found.
    const Centred r = centre(p, 1, {{30, 31}, {32, 30}}, 5.0f, 31, 1, 15);
    const float off = first_estimate(p, 1, 30, 31, 5.0f, 31).counts, on = first_estimate(p, 1, 32, 30, 5.0f, 31).counts;
    EXPECT_FLOAT_EQ(r.mag[0], -2.5f * std::log10(off));
    EXPECT_FLOAT_EQ(r.mag[1], -2.5f * std::log10(on));
    EXPECT_GT(r.mag[0] - r.mag[1], 0.05f);
    EXPECT_NEAR(r.x[0], r.x[1], 0.01);

    // A hole below the sky: negative net counts give the magnitude of 1
    // count, 0.
    stars(3, {{20.4, 20.6, -20000.0}});
    const Centred hole = centre(p, 3, {{20, 21}}, 5.0f, 31, 1, 15);
    EXPECT_EQ(hole.mag[0], 0.0f);
}

TEST_F(Centroid, RebuildsTheTablesWhenAskedAndKeepsThemOtherwise) {
    // The tables as aparay makes them for one diameter.
    struct Table {
        std::vector<int> it;
        int irow = 0, n = 0;
        float qq = 0, rr = 0, pp = 0;
    };
    auto table = [](int d) {
        Table t;
        t.it.assign(kMaxApDiam, 0);
        aparay(d, t.it, t.irow, t.qq, t.rr, t.pp, t.n, 0);
        t.it.resize(static_cast<std::size_t>(2 * t.irow + 1));
        return t;
    };
    auto rows = [](int k) {
        std::vector<int> v;
        for (int r = 1; r <= 2 * apert.irow1(k) + 1; ++r) v.push_back(apert.it1(r, k));
        return v;
    };
    auto same = [](const apert_t& a, const apert_t& b) {
        return a.iap1.a == b.iap1.a && a.iap2 == b.iap2 && a.irow1.a == b.irow1.a && a.irow2 == b.irow2 &&
               a.it1.a == b.it1.a && a.it2.a == b.it2.a && a.qq.a == b.qq.a && a.rr.a == b.rr.a && a.pp.a == b.pp.a &&
               a.na.a == b.na.a && a.x1.a == b.x1.a && a.x2.a == b.x2.a && a.x3.a == b.x3.a && a.x4.a == b.x4.a;
    };
    stars(1, {{32.3, 29.8, 40000.0}});
    apert = apert_t{};
    const Centred first = centre(p, 1, {{32, 30}}, 5.0f, 31, 1, 15);

    // Diameter 5, the sky ring from 31 - max(31 / 6, 6) = 25 to 31.
    EXPECT_EQ(apert.iap1(1), 5);
    EXPECT_EQ(apert.iap1(2), 25);
    EXPECT_EQ(apert.iap2, 31);
    const Table t5 = table(5), t25 = table(25), t31 = table(31);
    EXPECT_EQ(apert.irow1(1), t5.irow);
    EXPECT_EQ(rows(1), t5.it);
    EXPECT_EQ(apert.irow1(2), t25.irow);
    EXPECT_EQ(rows(2), t25.it);
    EXPECT_EQ(apert.irow2, t31.irow);
    EXPECT_EQ(std::vector<int>(apert.it2.a.begin(), apert.it2.a.begin() + 31), t31.it);
    EXPECT_EQ(apert.na(1), t5.n);
    EXPECT_EQ(apert.qq(1), t5.qq);
    EXPECT_EQ(apert.rr(1), t5.rr);
    EXPECT_EQ(apert.pp(1), t5.pp);
    const float qq = t5.qq, rr = t5.rr, pp = t5.pp, na = static_cast<float>(t5.n);
    const float x1 = (pp - rr) * qq, x2 = qq * qq - na * pp, x3 = qq * qq - na * rr;
    EXPECT_FLOAT_EQ(apert.x1(1), x1);
    EXPECT_FLOAT_EQ(apert.x2(1), x2);
    EXPECT_FLOAT_EQ(apert.x3(1), x3);
    EXPECT_FLOAT_EQ(apert.x4(1), (x2 + x3) * x1 / qq);

    // The ring's inner diameter: 6 below the outer one up to 41, a sixth
    // of the outer one below it from 42 on, never below the centroid
    // aperture's.
    struct Ring {
        float d;
        int s, inner;
    };
    for (const Ring& g : {Ring{5.0f, 60, 50}, Ring{5.4f, 48, 40}, Ring{7.0f, 41, 35}, Ring{9.0f, 13, 9}, Ring{12.0f, 15, 12}}) {
        centre(p, 1, {{32, 30}}, g.d, g.s, 1, 15, 0);
        EXPECT_EQ(apert.iap1(1), static_cast<int>(std::lround(g.d))) << g.d << " " << g.s;
        EXPECT_EQ(apert.iap1(2), g.inner) << g.d << " " << g.s;
        EXPECT_EQ(apert.iap2, g.s);
    }

    // 0 and 0: the tables stay as they stand and their first diameter is
    // the centroid's.
    centre(p, 1, {{32, 30}}, 5.0f, 31, 1, 15, 0);
    const apert_t kept = apert;
    const Centred again = centre(p, 1, {{32, 30}}, 0.0f, 0, 1, 15);
    EXPECT_TRUE(same(apert, kept));
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.y, first.y);
    // A diameter below 0.01 counts as none.
    const Centred tiny = centre(p, 1, {{32, 30}}, 0.005f, 0, 1, 15);
    EXPECT_TRUE(same(apert, kept));
    EXPECT_EQ(tiny.x, first.x);
    // After tables of diameter 30 the same call keeps the first estimate.
    centre(p, 1, {{32, 30}}, 30.0f, 45, 1, 15, 0);
    const apert_t kept30 = apert;
    const Centred big = centre(p, 1, {{32, 30}}, 0.0f, 0, 1, 15);
    EXPECT_TRUE(same(apert, kept30));
    EXPECT_EQ(big.lines.size(), 1u) << big.text;
    const First f = first_estimate(p, 1, 32, 30, 30.0f, 45);
    EXPECT_EQ(big.x[0], f.x);
}

// ---------------------------------------------------------------- cent

const std::string kChange = "   For change: c=Co-ord., a=aperture, ac=both, <cr>=out:";
const std::string kNewPos = "   Enter new interger pixel centroid: ";
const std::string kNewDiam = "   Enter new inner (obj) and outer sky diameters: ";
const std::string kDiamHead = "   Enter inner obj (fractional pix) and outer sky diameters (int pix)\n";
const std::string kErr = std::string(kInputError) + "\n";

std::string pos_question(int i, int j) { return "   Enter interger pixel centroid [I,J:" + fmt::I(i, 5) + fmt::I(j, 5) + "]: "; }
std::string diam_question(float d, float s) { return kDiamHead + "   [" + fmt::F(d, 5, 1) + fmt::F(s, 6, 0) + "]: "; }

// Two stars on frame 1, and the last answers of "cent" set to known
// values (position 32, 30, diameters 5 and 31) so that the brackets of
// every question are known.
class CentCmd : public Centroid {
protected:
    void SetUp() override {
        Centroid::SetUp();
        stars(1, {{32.3, 29.8, 40000.0}, {20.6, 40.2, 30000.0}});
        std::array<int, 5> a{1, 0, 0, 5, 5};
        run(a, "32 30\n5 31\n\n");
    }
    // "cent" (ipar 1) or the display's centring (ipar 0) with the input;
    // its output.
    std::string run(std::array<int, 5>& nfra, const std::string& input, int ipar = 1) const {
        ConsoleCapture cap(input);
        EXPECT_TRUE(dpcent(nfra, p, ipar));
        return cap.output();
    }
    // What pcentr prints for the object at (i, j) of frame 1.
    std::string measured(int i, int j, float d, int s) const { return centre(p, 1, {{i, j}}, d, s, 1, xovarm.itercen).text; }
};

TEST_F(CentCmd, GivenArgumentsMeasureAtOnce) {
    const std::string m = measured(32, 30, 5.0f, 31);
    ASSERT_NE(m.find("  Final CONVERGED centroid: "), std::string::npos) << m;
    std::array<int, 5> a{1, 32, 30, 5, 31};
    EXPECT_EQ(run(a, "\n"), m + kChange);
    EXPECT_EQ(a, (std::array<int, 5>{1, 32, 30, 5, 31}));
    // The display's centring asks no change.
    EXPECT_EQ(run(a, "", 0), m);
    // Frame 0 is asked for.
    std::array<int, 5> b{0, 32, 30, 5, 31};
    EXPECT_EQ(run(b, "1\n\n"), "  ....Enter frame number...: " + m + kChange);
    EXPECT_EQ(b[0], 1);
    // The iteration limit is the parameter's: with 1 the object falls back.
    xovarm.itercen = 1;
    const std::string fallback = measured(32, 30, 5.0f, 31);
    ASSERT_NE(fallback.find("Non-converging"), std::string::npos);
    EXPECT_EQ(run(a, "\n"), fallback + kChange);
}

TEST_F(CentCmd, PositionAskedWhenNotGivenWithTheLastAnswers) {
    std::array<int, 5> a{1, 0, 0, 5, 31};
    EXPECT_EQ(run(a, "20 40\n\n"), pos_question(32, 30) + measured(20, 40, 5.0f, 31) + kChange);
    // One of the two missing is enough to ask.
    std::array<int, 5> b{1, 25, 0, 5, 31};
    EXPECT_EQ(run(b, "32 30\n\n"), pos_question(20, 40) + measured(32, 30, 5.0f, 31) + kChange);
    std::array<int, 5> c{1, 0, 30, 5, 31};
    EXPECT_EQ(run(c, "\n\n"), pos_question(32, 30) + measured(32, 30, 5.0f, 31) + kChange) << "a blank answer keeps both";
    // An answer that does not read is asked again.
    std::array<int, 5> d{1, 0, 0, 5, 31};
    EXPECT_EQ(run(d, "20\n20 40\n\n"), pos_question(32, 30) + kErr + pos_question(32, 30) + measured(20, 40, 5.0f, 31) + kChange);
}

TEST_F(CentCmd, PositionOutsideThePictureEndsTheCommand) {
    const std::string tooLarge = "   ***** CO-ORDINATES TOO LARGE OR <0 ****\n";
    struct Case {
        std::array<int, 5> nfra;
        std::string input, want;
    };
    const std::vector<Case> cases = {
        {{1, 65, 30, 5, 31}, "", tooLarge},
        {{1, 32, 61, 5, 31}, "", tooLarge},
        // The position typed is offered next time when it lies inside;
        // one outside gives way to the picture's centre (32, 30).
        {{1, 0, 0, 5, 31}, "0 30\n", pos_question(32, 30) + tooLarge},
        {{1, 0, 0, 5, 31}, "64 61\n", pos_question(32, 30) + tooLarge},
        {{1, 0, 0, 5, 31}, "-1 -1\n", pos_question(32, 30) + tooLarge},
    };
    for (const Case& c : cases) {
        std::array<int, 5> a = c.nfra;
        const apert_t before = apert;
        EXPECT_EQ(run(a, c.input), c.want) << c.input;
        EXPECT_EQ(apert.iap2, before.iap2) << "nothing measured";
    }
    // After a position outside, a blank answer measures the centre.
    std::array<int, 5> blank{1, 0, 0, 5, 31};
    EXPECT_EQ(run(blank, "\n\n"), pos_question(32, 30) + measured(32, 30, 5.0f, 31) + kChange);
    // A corner is inside.
    std::array<int, 5> corner{1, 64, 60, 5, 31};
    EXPECT_EQ(run(corner, "\n"), measured(64, 60, 5.0f, 31) + kChange);
}

TEST_F(CentCmd, DiametersAskedUntilTheyMakeASkyRing) {
    // Given 5 and 5: no ring, so asked, with the given values offered.
    // Answers refused: sky not above the object, an object of 0 or below,
    // a sky above 455.  The sky diameter is rounded; the object's is used
    // as typed.
    std::array<int, 5> a{1, 32, 30, 5, 5};
    const std::string q = "   [  5.0    5.]: ";
    EXPECT_EQ(run(a, "5 5\n0 31\n4.6 30.5\n\n"), kDiamHead + q + kErr + q + kErr + q + measured(32, 30, 4.6f, 31) + kChange);
    EXPECT_EQ(run(a, "-2 31\n5 456\n4.6 30.5\n\n"), kDiamHead + q + kErr + q + kErr + q + measured(32, 30, 4.6f, 31) + kChange);
    const std::string out = run(a, "8 7\n5\n4.6 30.5\n\n");
    EXPECT_EQ(out, kDiamHead + q + kErr + q + kErr + q + measured(32, 30, 4.6f, 31) + kChange);
    // A fourth answer in a row after refused ones is not asked for: the
    // command ends with the line that stands where the question would be.
    EXPECT_EQ(run(a, "5 5\n0 31\n-2 31\n4.6 30.5\n\n"),
              kDiamHead + q + kErr + q + kErr + q + kErr + std::string(kNoUsableAnswer) + "\n");
    EXPECT_EQ(apert.iap1(1), 5);
    EXPECT_EQ(apert.iap2, 31);
    // The given diameters stay as they were.
    EXPECT_EQ(a, (std::array<int, 5>{1, 32, 30, 5, 5}));
    // A sky diameter of 455 is the largest accepted.
    std::array<int, 5> b{1, 32, 30, 0, 0};
    EXPECT_EQ(run(b, "30 455\n\n"), diam_question(4.6f, 31.0f) + measured(32, 30, 30.0f, 455) + kChange);
    EXPECT_EQ(apert.iap2, 455);
    // Not given: the last answers are offered.
    std::array<int, 5> c{1, 32, 30, 0, 0};
    EXPECT_EQ(run(c, "\n\n"), diam_question(30.0f, 455.0f) + measured(32, 30, 30.0f, 455) + kChange);
    // One given: it is offered with the last sky diameter.
    std::array<int, 5> d{1, 32, 30, 7, 0};
    EXPECT_EQ(run(d, "\n\n"), diam_question(7.0f, 455.0f) + measured(32, 30, 7.0f, 455) + kChange);
    std::array<int, 5> e{1, 32, 30, 0, 27};
    EXPECT_EQ(run(e, "\n\n"), diam_question(7.0f, 27.0f) + measured(32, 30, 7.0f, 27) + kChange);
    // Given diameters that make a ring are not asked and do not become the
    // last answers.
    std::array<int, 5> f{1, 32, 30, 6, 21};
    EXPECT_EQ(run(f, "\n"), measured(32, 30, 6.0f, 21) + kChange);
    std::array<int, 5> g{1, 32, 30, 0, 0};
    EXPECT_EQ(run(g, "\n\n"), diam_question(7.0f, 27.0f) + measured(32, 30, 7.0f, 27) + kChange);
}

TEST_F(CentCmd, ChangeMenu) {
    const std::string m0 = measured(32, 30, 5.0f, 31);
    const std::string star2 = measured(20, 40, 5.0f, 31);
    struct Case {
        const char* what;
        std::string input, want;
        std::array<int, 5> after;
        int iap1, iap2;  // the tables of the last measurement
    };
    const std::array<int, 5> given{1, 32, 30, 5, 31};
    const std::vector<Case> cases = {
        {"blank", "\n", m0 + kChange, given, 5, 31},
        {"c: a new position", "c\n20 40\n\n", m0 + kChange + kNewPos + star2 + kChange, given, 5, 31},
        {"c outside: nothing, the question again", "c\n65 40\nc\n0 0\nc\n20 40\n\n",
         m0 + kChange + kNewPos + kChange + kNewPos + kChange + kNewPos + star2 + kChange, given, 5, 31},
        {"c, then c back", "c\n20 40\nc\n32 30\n\n", m0 + kChange + kNewPos + star2 + kChange + kNewPos + m0 + kChange, given, 5,
         31},
        {"c, an answer that does not read", "c\n20\n20 40\n\n", m0 + kChange + kNewPos + kErr + kNewPos + star2 + kChange, given,
         5, 31},
        {"a: new diameters", "a\n7 35\n\n", m0 + kChange + kNewDiam + measured(32, 30, 7.0f, 35) + kChange, given, 7, 35},
        {"a: refused diameters asked again", "a\n7 7\n7.5 34.6\n\n",
         m0 + kChange + kNewDiam + kErr + kNewDiam + measured(32, 30, 7.5f, 35) + kChange, given, 8, 35},
        {"a, then c: the new diameters kept", "a\n7 35\nc\n20 40\n\n",
         m0 + kChange + kNewDiam + measured(32, 30, 7.0f, 35) + kChange + kNewPos + measured(20, 40, 7.0f, 35) + kChange, given,
         7, 35},
        {"ac: both asked again", "ac\n20 40\n6 27\n\n",
         m0 + kChange + pos_question(32, 30) + diam_question(5.0f, 31.0f) + measured(20, 40, 6.0f, 27) + kChange,
         {1, 0, 0, 0, 0}, 6, 27},
        {"ca: the same", "ca\n20 40\n\n\n",
         m0 + kChange + pos_question(32, 30) + diam_question(5.0f, 31.0f) + star2 + kChange, {1, 0, 0, 0, 0}, 5, 31},
        {"ac, then outside: the end", "ac\n70 40\n",
         m0 + kChange + pos_question(32, 30) + "   ***** CO-ORDINATES TOO LARGE OR <0 ****\n", {1, 0, 0, 0, 0}, 5, 31},
        {"C: case matters", "C\n", m0 + kChange, given, 5, 31},
        {"A", "A\n", m0 + kChange, given, 5, 31},
        {"AC", "AC\n", m0 + kChange, given, 5, 31},
        {"cc", "cc\n", m0 + kChange, given, 5, 31},
        {"x", "x\n", m0 + kChange, given, 5, 31},
        {"a word beyond two characters", "abc\n", m0 + kChange, given, 5, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last answers as the fixture left them.
        std::array<int, 5> z{1, 0, 0, 0, 0};
        run(z, "32 30\n5 31\n\n");
        std::array<int, 5> a = given;
        EXPECT_EQ(run(a, c.input), c.want);
        EXPECT_EQ(a, c.after);
        EXPECT_EQ(apert.iap1(1), c.iap1);
        EXPECT_EQ(apert.iap2, c.iap2);
    }
}

TEST_F(CentCmd, EndOfInputAtEveryQuestionEndsTheCommand) {
    const std::string m0 = measured(32, 30, 5.0f, 31);
    struct Case {
        std::array<int, 5> nfra;
        std::string input, want;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0}, "", "  ....Enter frame number...: "},
        {{1, 0, 0, 0, 0}, "", pos_question(32, 30)},
        {{1, 32, 30, 0, 0}, "", diam_question(5.0f, 31.0f)},
        {{1, 32, 30, 0, 0}, "5 5\n", diam_question(5.0f, 31.0f) + kErr + "   [  5.0   31.]: "},
        {{1, 32, 30, 5, 31}, "", m0 + kChange},
        {{1, 32, 30, 5, 31}, "c\n", m0 + kChange + kNewPos},
        {{1, 32, 30, 5, 31}, "a\n", m0 + kChange + kNewDiam},
        {{1, 32, 30, 5, 31}, "ac\n", m0 + kChange + pos_question(32, 30)},
        {{1, 32, 30, 5, 31}, "ac\n20 40\n", m0 + kChange + pos_question(32, 30) + diam_question(5.0f, 31.0f)},
    };
    for (const Case& c : cases) {
        std::array<int, 5> a = c.nfra;
        EXPECT_EQ(run(a, c.input), c.want) << c.input;
    }
}

// ---------------------------------------------------------------- csli

std::string centre_question(float x, float y) {
    return "   Enter real pixel center of slit [" + fmt::F(x, 10, 4) + fmt::F(y, 10, 4) + "]: ";
}
std::string slit_question(float w, float l) {
    return "   Enter slit width & length in pixels [" + fmt::F(w, 9, 3) + fmt::F(l, 9, 3) + "]: ";
}
std::string sky_question(float s) { return "  Enter sky ADU value [" + fmt::F(s, 10, 2) + "]: "; }
std::string slit_result(double x, double y, double flux) {
    return "  Centroid in slit: " + fmt::F(x, 9, 4) + fmt::F(y, 9, 4) + ", Flux sum" + fmt::F(flux, 11, 1) + "\n";
}

// The slit's sums worked independently in double precision over the
// pixels of the picture: a pixel whose centre lies inside the slit counts
// whole, one beyond an end by the part of it inside, at that part's
// middle.
struct SlitSum {
    double s = 0, x = 0, y = 0;
};

SlitSum slit_reference(const Pics& q, int f, double x, double y, double width, double length, double sky) {
    if (length == 0) length = 2 * width;
    const double x0 = x - length / 2, x1 = x + length / 2, y0 = y - width / 2, y1 = y + width / 2;
    auto part = [](int k, double lo, double hi, double& frac, double& mid) {
        frac = 1;
        mid = k;
        if (k < lo) {
            frac = k + 0.5 - lo;
            mid = k + 0.5 - frac / 2;
        } else if (k > hi) {
            frac = hi - (k - 0.5);
            mid = k - 0.5 + frac / 2;
        }
    };
    SlitSum r;
    for (int j = static_cast<int>(std::lround(y0)); j <= static_cast<int>(std::lround(y1)); ++j)
        for (int i = static_cast<int>(std::lround(x0)); i <= static_cast<int>(std::lround(x1)); ++i) {
            if (i < 1 || j < 1 || i > pic.nii(f) || j > pic.njj(f)) continue;
            double fx, cx, fy, cy;
            part(i, x0, x1, fx, cx);
            part(j, y0, y1, fy, cy);
            const double w = (q.ix(i, j, f) - sky) * fx * fy;
            r.s += w;
            r.x += w * cx;
            r.y += w * cy;
        }
    r.x /= r.s;
    r.y /= r.s;
    return r;
}

// The result line read back: centre and flux.
SlitSum read_slit(const std::string& out) {
    SlitSum r;
    const std::string head = "  Centroid in slit: ";
    const std::size_t at = out.find(head);
    if (at == std::string::npos) return {-1, -1, -1};
    const std::string l = out.substr(at, out.find('\n', at) - at);
    if (l.size() != head.size() + 18 + 10 + 11 || l.substr(head.size() + 18, 10) != ", Flux sum") return {-1, -1, -1};
    r.x = std::stod(l.substr(head.size(), 9));
    r.y = std::stod(l.substr(head.size() + 9, 9));
    r.s = std::stod(l.substr(head.size() + 28));
    return r;
}

// A picture whose centroids are not trivial in frame 2, and the last
// answers of "csli" set to 30, 20, width 3, length 6 and sky 100.
class CsliCmd : public Centroid {
protected:
    void SetUp() override {
        Centroid::SetUp();
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) p.ix(i, j, 2) = 1000 + 5 * i + 11 * j + ((i * 7 + j * 13) % 17) * 20;
        run(2, "30 20\n3 6\n100\n");
    }
    std::string run(int nfr, const std::string& input) const {
        ConsoleCapture cap(input);
        EXPECT_TRUE(centslit(nfr, p));
        return cap.output();
    }
};

TEST_F(CsliCmd, LengthZeroMakesASlitTwiceAsLongAsWideAlongI) {
    // 10 on a sky of 0 from 30.3 - 3 to 30.3 + 3 along I and 20 - 1.5 to
    // 20 + 1.5 along J: column 27 counts by 0.2 at 27.4, columns 28 to 33
    // whole, rows 19 to 21 whole and row 22 (its centre beyond 21.5) by
    // nothing; 3 x 6.2 x 10 = 186, centred at
    // (0.2 * 27.4 + 28 + ... + 33) / 6.2 = 30.4 along I.
    fill(1, 110);
    const std::string out = run(1, "30.3 20\n3 0\n100\n");
    EXPECT_EQ(out, centre_question(30.0f, 20.0f) + slit_question(3.0f, 6.0f) + sky_question(100.0f) +
                       "  Centroid in slit:   30.4000  20.0000, Flux sum      186.0\n");
    // The same slit typed with its length.
    EXPECT_EQ(run(1, "30.3 20\n3 6\n100\n"), centre_question(30.3f, 20.0f) + slit_question(3.0f, 0.0f) + sky_question(100.0f) +
                                                 "  Centroid in slit:   30.4000  20.0000, Flux sum      186.0\n");
}

TEST_F(CsliCmd, PartialPixelsAtBothEndsAsComputedIndependently) {
    struct Case {
        double x, y, w, l, sky;
    };
    const std::vector<Case> cases = {{30.0, 20.0, 3.0, 6.0, 100.0},  {30.3, 20.7, 3.0, 0.0, 1000.0}, {17.45, 33.2, 2.6, 4.2, 0.0},
                                     {40.8, 12.35, 5.5, 11.3, 900.0}, {25.5, 25.5, 1.0, 1.0, 1200.0}, {44.2, 47.9, 0.4, 9.0, 0.0},
                                     {10.05, 50.95, 7.3, 2.1, 1500.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + ", width " + std::to_string(c.w) + ", length " +
                     std::to_string(c.l) + ", sky " + std::to_string(c.sky));
        const std::string out = run(2, fmt::F(c.x, 10, 4) + fmt::F(c.y, 10, 4) + "\n" + fmt::F(c.w, 10, 4) + fmt::F(c.l, 10, 4) +
                                           "\n" + fmt::F(c.sky, 10, 2) + "\n");
        const SlitSum got = read_slit(out), want = slit_reference(p, 2, c.x, c.y, c.w, c.l, c.sky);
        ASSERT_GE(got.s, 0) << out;
        EXPECT_NEAR(got.x, want.x, 2e-4) << out;
        EXPECT_NEAR(got.y, want.y, 2e-4) << out;
        EXPECT_NEAR(got.s, want.s, 0.1 + 1e-6 * std::fabs(want.s)) << out;
    }
}

TEST_F(CsliCmd, SlitAcrossTheEdgeTakesOnlyThePicture) {
    // Frame 2 of three: whatever the words beyond its picture and the
    // frames around it hold, a slit reaching past each edge and corner
    // gives the sums of the picture's pixels alone.
    struct Case {
        const char* what;
        double x, y, w, l;
    };
    const std::vector<Case> cases = {
        {"past the last column", 62.7, 30.2, 3.0, 8.0},   {"before the first column", 2.2, 30.2, 3.0, 8.0},
        {"past the last row", 30.2, 59.4, 5.0, 2.0},       {"before the first row", 30.2, 1.4, 6.0, 3.0},
        {"first pixel's corner", 1.6, 1.3, 4.0, 6.0},      {"last pixel's corner", 63.6, 59.7, 5.0, 7.0},
        {"wider than the picture", 32.0, 30.0, 90.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = fmt::F(c.x, 10, 4) + fmt::F(c.y, 10, 4) + "\n" + fmt::F(c.w, 10, 4) + fmt::F(c.l, 10, 4) + "\n900\n";
        std::vector<std::string> outs;
        for (const std::int32_t beyond : {0, kOutside, -kOutside}) {
            for (int f = 1; f <= kKf; ++f)
                for (int j = 1; j <= kNv; ++j)
                    for (int i = 1; i <= kNu; ++i)
                        if (f != 2 || i > kNi || j > kNj) p.ix(i, j, f) = beyond;
            const std::string out = run(2, input);
            outs.push_back(out.substr(std::min(out.size(), out.find("  Centroid in slit: "))));
        }
        EXPECT_EQ(outs[1], outs[0]);
        EXPECT_EQ(outs[2], outs[0]);
        const SlitSum got = read_slit(outs[0]), want = slit_reference(p, 2, c.x, c.y, c.w, c.l, 900.0);
        EXPECT_NEAR(got.x, want.x, 2e-4) << outs[0];
        EXPECT_NEAR(got.y, want.y, 2e-4) << outs[0];
        EXPECT_NEAR(got.s, want.s, 0.1 + 1e-6 * std::fabs(want.s)) << outs[0];
    }
}

TEST_F(CsliCmd, CentreOutsideThePictureEndsTheCommand) {
    // The nearest pixel decides: halves round away from zero.
    struct Case {
        double x, y;
        bool inside;
    };
    const std::vector<Case> cases = {{0.4, 20.0, false}, {0.5, 20.0, true},   {64.49, 20.0, true}, {64.5, 20.0, false},
                                     {30.0, 0.49, false}, {30.0, 0.5, true},  {30.0, 60.5, false}, {30.0, 60.49, true},
                                     {-3.0, -3.0, false}, {1000.0, 9.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const std::string pos = fmt::F(c.x, 10, 4) + fmt::F(c.y, 10, 4);
        const std::string out = run(2, pos + "\n3 6\n100\n");
        const std::string head = centre_question(30.0f, 20.0f);
        if (c.inside) {
            EXPECT_EQ(out.substr(0, head.size()), head);
            EXPECT_NE(read_slit(out).s, -1) << out;
            // Back to the fixture's answers for the next case.
            run(2, "30 20\n3 6\n100\n");
        } else {
            EXPECT_EQ(out, head + "  ***** CO-ORDINATES TOO LARGE OR <0 ****\n");
            // The centre typed is kept as the next default; the rest are
            // not changed.
            EXPECT_EQ(run(2, ""), centre_question(static_cast<float>(c.x), static_cast<float>(c.y)));
            run(2, "30 20\n3 6\n100\n");
        }
    }
}

TEST_F(CsliCmd, QuestionsDefaultsErrorsAndEndOfInput) {
    const std::string q1 = centre_question(30.0f, 20.0f), q2 = slit_question(3.0f, 6.0f), q3 = sky_question(100.0f);
    const SlitSum base = slit_reference(p, 2, 30.0, 20.0, 3.0, 6.0, 100.0);
    const std::string result = slit_result(base.x, base.y, base.s);
    // Blank answers keep the last answers.
    EXPECT_EQ(run(2, "\n\n\n"), q1 + q2 + q3 + result);
    // An answer that does not read at the sky question goes back to the
    // width and length; at the others it asks the same question again.
    EXPECT_EQ(run(2, "\n\nabc\n\n\n"), q1 + q2 + q3 + kErr + q2 + q3 + result);
    EXPECT_EQ(run(2, "\n4 7\nabc\n3 6\n\n"), q1 + q2 + q3 + kErr + slit_question(4.0f, 7.0f) + q3 + result);
    EXPECT_EQ(run(2, "30\n\n\n\n"), q1 + kErr + q1 + q2 + q3 + result);
    EXPECT_EQ(run(2, "\nx y\n\n\n"), q1 + q2 + kErr + q2 + q3 + result);
    // New answers become the defaults.
    const SlitSum other = slit_reference(p, 2, 12.5, 44.25, 2.0, 5.0, 300.0);
    EXPECT_EQ(read_slit(run(2, "12.5 44.25\n2 5\n300\n")).s, std::stod(fmt::F(other.s, 11, 1)));
    EXPECT_EQ(run(2, "\n\n\n"), centre_question(12.5f, 44.25f) + slit_question(2.0f, 5.0f) + sky_question(300.0f) +
                                    slit_result(other.x, other.y, other.s));
    run(2, "30 20\n3 6\n100\n");
    // End of input at each question ends the command.
    EXPECT_EQ(run(2, ""), q1);
    EXPECT_EQ(run(2, "\n"), q1 + q2);
    EXPECT_EQ(run(2, "\n\n"), q1 + q2 + q3);
    EXPECT_EQ(run(2, "\n\nabc\n"), q1 + q2 + q3 + kErr + q2);
    // Frame 0 is asked for.
    EXPECT_EQ(run(0, "2\n\n\n\n"), "  ....Enter frame number...: " + q1 + q2 + q3 + result);
}

// ---------------------------------------------------------------- program

TEST(CentroidE2E, FirstDefaultsOfARunAndTheCommandArguments) {
    // A 64 x 60 picture with one star; the same picture in a store of the
    // test's own gives the lines the program must print.
    constexpr int kNi = 64, kNj = 60;
    const auto saved_apert = std::make_unique<apert_t>(apert);
    xovtest::reset_picture_records();
    std::vector<std::int32_t> w(static_cast<std::size_t>(kNi) * kNj);
    const Pics q{w.data(), kNi, kNj, 1};
    Field fd;
    fd.ni = kNi;
    fd.nj = kNj;
    fd.noise = true;
    fd.seed = 3;
    xovtest::draw_field(q, 1, fd, {{32.3, 29.8, 40000.0}});
    rules = CentroidRules{1, 0.005f, 2.0f, 1.0f};
    const std::string m7 = centre(q, 1, {{32, 30}}, 7.0f, 31, 1, 15).text;
    const std::string m5 = centre(q, 1, {{32, 30}}, 5.0f, 31, 1, 15).text;
    const SlitSum slit = slit_reference(q, 1, 32.3, 29.8, 3.0, 0.0, 1000.0);
    apert = *saved_apert;
    xovtest::reset_picture_records();

    xovtest::TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"),
                                  {{kNi, kNj, LONG_IMG, {}, [&](int i, int j) { return q.ix(i, j, 1); }}}),
              0);
    const auto r = xovtest::run_xov(dir,
                                    "set ict 1\nset censtep 0.005\nset itercen 15\nset skcmed 2\nset skcmean 1\n"
                                    "set napcen 7\n"
                                    "rdis 1 star\n"
                                    "csli 1\n\n"
                                    "cent 1\n32 30\n\n\n"
                                    "cent 1 32 30 5 31\n\n"
                                    "csli 1\n32.3 29.8\n3 0\n1000\n"
                                    "stop\n");
    EXPECT_EQ(r.status, 0);
    // "csli" offers 0s at first; the centre (0, 0) lies outside.
    EXPECT_NE(r.output.find(centre_question(0.0f, 0.0f) + "  ***** CO-ORDINATES TOO LARGE OR <0 ****\n"), std::string::npos)
        << r.output;
    // "cent" offers the picture's centre for the position and napcen and
    // 31 for the diameters at first.
    EXPECT_NE(r.output.find(pos_question((kNi + 1) / 2, (kNj + 1) / 2) + diam_question(7.0f, 31.0f) + m7 + kChange), std::string::npos) << r.output;
    // Five arguments: frame, position, diameters.
    EXPECT_NE(r.output.find(">> " + m5 + kChange), std::string::npos) << r.output;
    // "csli" reads its frame from the command line.
    EXPECT_NE(r.output.find(">> " + centre_question(0.0f, 0.0f) + slit_question(0.0f, 0.0f) + sky_question(0.0f) +
                            slit_result(slit.x, slit.y, slit.s)),
              std::string::npos)
        << r.output;
}

}  // namespace
