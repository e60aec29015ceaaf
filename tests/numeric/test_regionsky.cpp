// Region skies: rings, circles, eight-sector rings and rectangle borders,
// the pooled sigma, and the "sky" command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/frames.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/regionsky.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

using xovtest::Picture;

// The sky weights of the built-in settings (skcmed 2, skcmean 1).
constexpr SkyMix kDefaultMix{2.0f, 1.0f};

class RegionSky : public ::testing::Test {
protected:
    // Ring of inner diameter d1 (aperture 1) and outer diameter d2.
    static void ring(int d1, int d2) {
        xovtest::ConsoleCapture cap("");
        apert.iap1(1) = d1;
        apert.iap2 = d2;
        aparay_ap(apert, 1, d1, 0);
        aparay_sky(apert, d2, 0);
    }
};

struct SkyOut {
    float sky = -1, sig = -1;
    int n = -1, ipr = -1;
};

SkyOut run_rcsky(Picture& pc, int irc, int io, int jo, int msky = 50000, int iw = 0, SkyMix mix = kDefaultMix) {
    SkyOut s;
    std::vector<float> buf(static_cast<std::size_t>(std::max(msky, 1)));
    rcsky(apert, mix, irc, s.sky, s.sig, 1, io, jo, pc.nu, pc.nv, pc.frame(), pc.nu, pc.nv, buf, msky, s.n, iw, s.ipr);
    return s;
}

SkyOut run_ring8(Picture& pc, int io, int jo, int iw = 0, int msky = 50000, SkyMix mix = kDefaultMix) {
    SkyOut s;
    std::vector<float> buf(static_cast<std::size_t>(msky));
    ring8sky(apert, mix, s.sky, s.sig, 1, io, jo, pc.nu, pc.nv, pc.frame(), pc.nu, pc.nv, buf, msky, s.n, iw, s.ipr);
    return s;
}

TEST(Calsig, PoolsSigmasWeightedByCounts) {
    struct Case {
        std::vector<float> sig;
        std::vector<int> n;
        float want;
    };
    const std::vector<Case> cases = {
        // sqrt((9*4 + 9*4) / 20)
        {{2, 2}, {10, 10}, std::sqrt(72.0f / 20.0f)},
        // sqrt((0*1 + 3*9) / 5)
        {{1, 3}, {1, 4}, std::sqrt(27.0f / 5.0f)},
        // no pixels: the denominator is 1, the sum negative -> 0
        {{5}, {0}, 0.0f},
        {{}, {}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(calsig(static_cast<int>(c.sig.size()), c.sig, c.n), c.want);
}

TEST_F(RegionSky, SkyFormula) {
    // median 100, mean 102 -> 2*100 - 102
    EXPECT_EQ(skyformula(kDefaultMix, 100, 102, 0.5f, 101), 98.0f);
    const SkyMix mode{3.0f, 2.0f};
    EXPECT_EQ(skyformula(mode, 100, 102, 0.5f, 101), 96.0f);
    // sigma 0: the plain mean of the sample, whatever the factors
    EXPECT_EQ(skyformula(mode, 100, 102, 1.0e9f, 101), 101.0f);
}

// The weights handed to the sectored ring make its sky at every step, the
// sum of the sectors' mean and median too: the plain median of a halo's ring is the sectors' median, the plain mean's
// weights their mean.
TEST_F(RegionSky, SectoredRingSumsWithTheWeightsHandedIn) {
    ring(20, 50);
    Picture pc(120, 120);
    pc.noise(1000.0, 10.0, -31);
    pc.star(60, 60, 300.0, 6.0);  // a halo reaching into the ring: its sectors' mean lies above their median
    struct Case {
        const char* what;
        SkyMix mix;             // the weights handed in
        float med, ave;         // the weights on the sectors' median and mean
    };
    const Case cases[] = {
        {"plain median", plain_median(false), 1, 0},
        {"plain mean", {0, -1}, 0, -1},
        {"the formula", {2, 1}, 2, 1},
        {"the formula, mode weights", {3, 2}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_ring8(pc, 60, 60, 0, 50000, c.mix);
        ASSERT_EQ(s.ipr, kSkyGood);
        float ave = 0, med = 0;
        int used = 0;
        for (const std::string& l : cap.lines()) {
            if (l.rfind("   Sector ave,med,mode ", 0) == 0) std::sscanf(l.c_str() + 23, "%f %f", &ave, &med);
            if (l.find(" sectors used (aver.") != std::string::npos) used = std::stoi(l.substr(0, 5));
        }
        ASSERT_GE(used, 5) << xovtest::joined(cap.lines());
        EXPECT_GT(ave - med, 0.1f) << xovtest::joined(cap.lines());
        EXPECT_NEAR(s.sky, c.med * med - c.ave * ave, 0.002f) << xovtest::joined(cap.lines());
    }
}

// The sectored ring judges its sectors by their skies' spread about their
// mean: the same sectors are kept, and the same sky above the level and
// sigma found, on skies from 100 to 60000 with the same noise and the same
// neighbour in one sector.
TEST_F(RegionSky, SectoredRingIsTheSameOnEverySkyLevel) {
    ring(20, 50);
    for (const int seed : {-17, -23, -41, -57}) {
        SCOPED_TRACE(seed);
        Picture base(120, 120);
        base.noise(0.0, 10.0, seed);
        base.star(75, 45, 60.0, 2.0);  // a faint neighbour in the ring
        struct Got {
            std::string used;
            float above, sig;
        };
        std::vector<Got> got;
        for (const int level : {100, 1000, 30000, 60000}) {
            Picture pc(120, 120);
            for (int j = 1; j <= 120; ++j)
                for (int i = 1; i <= 120; ++i) pc.at(i, j) = base.at(i, j) + level;
            xovtest::ConsoleCapture cap("");
            const SkyOut s = run_ring8(pc, 60, 60);
            ASSERT_EQ(s.ipr, kSkyGood);
            std::string used;
            for (const std::string& l : cap.lines())
                if (l.find(" sectors used (aver.") != std::string::npos) used = l.substr(0, 34);
            got.push_back({used, s.sky - static_cast<float>(level), s.sig});
        }
        for (std::size_t k = 1; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k].used, got[0].used);
            // A few steps of a real at 120000 (2 x median - mean), 0.0078 each.
            EXPECT_NEAR(got[k].above, got[0].above, 0.03f);
            EXPECT_NEAR(got[k].sig, got[0].sig, 1e-4f * got[0].sig);
        }
    }
}

// Flat noisy frames: every region kind gives the level within its error.
TEST_F(RegionSky, FlatNoisyFrameEveryRegionKind) {
    Picture pc(120, 120);
    const double level = 1000, sg = 10;
    pc.noise(level, sg, -17);
    ring(20, 50);
    xovtest::ConsoleCapture cap("");
    SkyOut border;
    border.ipr = kSkyGood;
    bordersky(1, 60, 60, 30, 30, 6, border.sky, border.sig, 1, border.n, pc.p());
    SkyOut border_mean = border;
    bordersky(1, 60, 60, 30, 30, 6, border_mean.sky, border_mean.sig, 0, border_mean.n, pc.p());
    const std::vector<std::pair<const char*, SkyOut>> cases = {
        {"ring", run_rcsky(pc, 1, 60, 60)},
        {"circle", run_rcsky(pc, 2, 60, 60)},
        {"8-sector ring", run_ring8(pc, 60, 60)},
        {"border, median of strips", border},
        {"border, mean of strips", border_mean},
    };
    for (const auto& [what, s] : cases) {
        SCOPED_TRACE(what);
        ASSERT_EQ(s.ipr, kSkyGood);
        ASSERT_GT(s.n, 300);
        // The sky estimate scatters by about 1.5 sigma / sqrt(n).
        EXPECT_NEAR(s.sky, level, 5 * 1.5 * sg / std::sqrt(s.n));
        EXPECT_NEAR(s.sig, sg, 0.1 * sg);
    }
}

// Blank pixels (read as the lowest value) in the ring are no part of its
// sky: the ring, the circle and the eight sectors give the level and the
// noise of the rest; a ring of blank pixels only has no sky.
TEST_F(RegionSky, BlankPixelsAreNoPartOfTheSky) {
    Picture pc(120, 120);
    const double level = 1000, sg = 10;
    pc.noise(level, sg, -19);
    ring(20, 50);
    for (int k = 0; k < 12; ++k) pc.at(60 + 14 + k % 3, 52 + k) = kBlankPixel;  // east of the centre, inside the ring
    for (int k = 0; k < 4; ++k) pc.at(45 - k, 60 - 15) = kBlankPixel;
    xovtest::ConsoleCapture cap("");
    const std::vector<std::pair<const char*, SkyOut>> cases = {
        {"ring", run_rcsky(pc, 1, 60, 60)},
        {"circle", run_rcsky(pc, 2, 60, 60)},
        {"8-sector ring", run_ring8(pc, 60, 60)},
    };
    for (const auto& [what, s] : cases) {
        SCOPED_TRACE(what);
        ASSERT_EQ(s.ipr, kSkyGood);
        EXPECT_NEAR(s.sky, level, 5 * 1.5 * sg / std::sqrt(std::max(s.n, 1)));
        EXPECT_NEAR(s.sig, sg, 0.1 * sg);
    }
    pc.fill(kBlankPixel);
    const SkyOut none = run_rcsky(pc, 1, 60, 60);
    EXPECT_EQ(none.ipr, kSkyNoPixels);
    EXPECT_EQ(run_ring8(pc, 60, 60).ipr, kSkyNoPixels);
}

// The ring is the sky aperture less aperture 1; pixel counts by hand.
TEST_F(RegionSky, RingAndCirclePixelCounts) {
    Picture pc(40, 40);
    pc.fill(7);
    ring(3, 7);  // sky: 3,5,7,7,7,5,3 (37); inner: 3,3,3 (9)
    struct Case {
        int irc, io, jo, n;
    };
    const std::vector<Case> cases = {
        {1, 20, 20, 28},
        {2, 20, 20, 37},
        // Centre on row 2: rows -1 and 0 missing, rows 1..5 are table rows
        // 3..7 (7, 7, 7, 5, 3); the inner rows 1..3 take 3 each.
        {1, 20, 2, 20},
        {2, 20, 2, 29},
        // Column 1: only the centre column and the right half of each chord.
        {2, 1, 20, 2 + 3 + 4 + 4 + 4 + 3 + 2},
        {1, 1, 20, 2 + 3 + 2 + 2 + 2 + 3 + 2},
        // Last row and column.
        {2, 40, 40, 2 + 3 + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.irc) + " at " + std::to_string(c.io) + "," + std::to_string(c.jo));
        const SkyOut s = run_rcsky(pc, c.irc, c.io, c.jo);
        EXPECT_EQ(s.ipr, kSkyGood);
        EXPECT_EQ(s.n, c.n);
        EXPECT_EQ(s.sky, 7.0f);
        EXPECT_EQ(s.sig, 0.0f);
    }
}

// Identical values (sigma 0) give their mean as the sky, whatever the
// factors of the sky formula.
TEST_F(RegionSky, IdenticalValuesGiveThePlainMean) {
    Picture pc(40, 40);
    pc.fill(250);
    ring(5, 15);
    const SkyMix odd{7.0f, 3.0f};
    EXPECT_EQ(run_rcsky(pc, 1, 20, 20, 50000, 0, odd).sky, 250.0f);
    EXPECT_EQ(run_rcsky(pc, 2, 20, 20, 50000, 0, odd).sky, 250.0f);
}

// One bright pixel in the ring is cut by mmm in its first pass; from then
// on mmm sees exactly the ring without it, so sky, sigma and count are
// those of the ring's other pixels.
TEST_F(RegionSky, RingWithOneBrightPixel) {
    Picture pc(80, 80);
    pc.noise(500, 8, -3);
    ring(10, 30);
    xovtest::ConsoleCapture cap("");
    std::vector<float> sample(50000);
    SkyOut clean;
    rcsky(apert, kDefaultMix, 1, clean.sky, clean.sig, 1, 40, 40, 80, 80, pc.frame(), 80, 80, sample, 50000, clean.n, 0, clean.ipr);
    // The gathered pixels (sorted by mmm): count them by the tables.
    int ntot = 0;
    for (int r = 1; r <= 2 * apert.irow2 + 1; ++r) ntot += apert.it2(r);
    for (int r = 1; r <= 2 * apert.irow1(1) + 1; ++r) ntot -= apert.it1(r, 1);
    std::vector<float> rest(sample.begin(), sample.begin() + ntot);
    const std::int32_t old = pc.at(52, 40);  // 12 columns right of the centre: in the ring
    rest.erase(std::find(rest.begin(), rest.end(), static_cast<float>(old)));
    int nz3 = 0, niter = 0;
    float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0;
    mmm(rest, ntot - 1, nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);

    pc.at(52, 40) = 1000000;
    SkyOut bright;
    rcsky(apert, kDefaultMix, 1, bright.sky, bright.sig, 1, 40, 40, 80, 80, pc.frame(), 80, 80, sample, 50000, bright.n, 0, bright.ipr);
    EXPECT_EQ(bright.ipr, kSkyGood);
    EXPECT_EQ(bright.n, nz3);
    EXPECT_EQ(bright.sig, sig);
    EXPECT_EQ(bright.sky, skyformula(kDefaultMix, med, mean, skew, one));
    EXPECT_NEAR(bright.sky, clean.sky, 0.5);
    EXPECT_TRUE(cap.lines().empty());
}

// A ring across a galaxy's slope holds smooth light far above its noise:
// its sky is the median of its pixels (the formula, made for a sky skewed
// by faint stars, would read the slope's skew as stars and put the sky
// far below the light the object stands on), the same above every sky
// level.  A ring of noise with stars in it keeps the formula's sky.
TEST_F(RegionSky, RingOnSmoothLightTakesItsMedian) {
    ring(20, 50);
    Picture base(120, 120);
    base.noise(0.0, 10.0, -29);
    Picture stars = base;
    for (int j = 1; j <= 120; ++j)
        for (int i = 1; i <= 120; ++i) base.at(i, j) += static_cast<std::int32_t>(std::lround(3000.0 * std::exp(-std::hypot(i - 95.0, j - 70.0) / 12.0)));
    for (const auto& [x, y] : {std::pair{75, 60}, {45, 62}, {60, 78}, {61, 43}, {71, 72}}) stars.star(x, y, 300.0, 1.5);
    // The ring's pixels as rcsky leaves them (sorted), counted by the tables.
    int ntot = 0;
    for (int r = 1; r <= 2 * apert.irow2 + 1; ++r) ntot += apert.it2(r);
    for (int r = 1; r <= 2 * apert.irow1(1) + 1; ++r) ntot -= apert.it1(r, 1);
    auto shifted = [](const Picture& from, int level) {
        Picture pc = from;
        for (int j = 1; j <= 120; ++j)
            for (int i = 1; i <= 120; ++i) pc.at(i, j) += level;
        return pc;
    };
    std::vector<float> sample(50000);
    for (const int level : {-2000, 0, 1000, 30000}) {
        SCOPED_TRACE(level);
        Picture slope = shifted(base, level);
        SkyOut s;
        rcsky(apert, kDefaultMix, 1, s.sky, s.sig, 1, 60, 60, 120, 120, slope.frame(), 120, 120, sample, 50000, s.n, 0, s.ipr);
        ASSERT_EQ(s.ipr, kSkyGood);
        const float median = 0.5f * (sample[static_cast<std::size_t>(ntot - 1) / 2] + sample[static_cast<std::size_t>(ntot) / 2]);
        EXPECT_EQ(s.sky, median);
        // The formula lay far below it.
        std::vector<float> v(sample.begin(), sample.begin() + ntot);
        int nz3 = 0, niter = 0;
        float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0;
        mmm(v, ntot, nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);
        EXPECT_LT(skyformula(kDefaultMix, med, mean, skew, one), median - 20.0f);

        Picture field = shifted(stars, level);
        SkyOut t;
        rcsky(apert, kDefaultMix, 1, t.sky, t.sig, 1, 60, 60, 120, 120, field.frame(), 120, 120, sample, 50000, t.n, 0, t.ipr);
        ASSERT_EQ(t.ipr, kSkyGood);
        std::vector<float> w(sample.begin(), sample.begin() + ntot);
        mmm(w, ntot, nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);
        EXPECT_EQ(t.sky, skyformula(kDefaultMix, med, mean, skew, one));
        EXPECT_NEAR(t.sky - static_cast<float>(level), 0.0f, 1.5f);
    }
}

// The same in the eight-sector ring: only the sector holding the bright
// pixel changes, by that one pixel, and the sky stays.
TEST_F(RegionSky, EightSectorRingWithOneBrightPixel) {
    Picture pc(80, 80);
    pc.noise(500, 8, -5);
    ring(10, 30);
    pc.at(52, 40) = 500;
    auto sector_counts = [&](SkyOut& s) {
        xovtest::ConsoleCapture cap("");
        s = run_ring8(pc, 40, 40, 1);
        std::vector<int> n;
        static const std::regex sector("^ ([1-8]) pix#=(.{5}) mean,med,mod,sky:");
        std::smatch m;
        for (const std::string& l : cap.lines())
            if (std::regex_search(l, m, sector)) n.push_back(std::stoi(m[2].str()));
        return n;
    };
    SkyOut clean, bright;
    const std::vector<int> before = sector_counts(clean);
    pc.at(52, 40) = 1000000;  // quadrant 2 (right of the centre, on its row)
    const std::vector<int> after = sector_counts(bright);
    ASSERT_EQ(before.size(), 8u);
    ASSERT_EQ(after.size(), 8u);
    // Row 40 is the last row of quadrant 2, so the pixel is in its second
    // sector.
    for (std::size_t s = 0; s < 8; ++s) EXPECT_EQ(after[s], before[s] - (s == 3 ? 1 : 0)) << "sector " << s + 1;
    EXPECT_EQ(bright.n, clean.n);  // gathered pixels
    EXPECT_NEAR(bright.sky, clean.sky, 0.5);
}

TEST_F(RegionSky, NoPixelsLeavesSkyAlone) {
    Picture pc(40, 40);
    pc.fill(3);
    ring(7, 7);  // the inner aperture covers the outer one
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        xovtest::ConsoleCapture cap("");
        SkyOut s = mode == 2 ? run_ring8(pc, 20, 20) : run_rcsky(pc, mode == 0 ? 1 : 2, mode == 0 ? 20 : -30, 20);
        EXPECT_EQ(s.ipr, kSkyNoPixels);
        EXPECT_EQ(s.sky, -1.0f);
        EXPECT_EQ(s.sig, -1.0f);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" **** Sky pixel number <= 0 ****"});
    }
}

// A sample buffer too small for the ring: the sky comes from an even
// sample of the whole ring, not from its first rows.  (It was taken from
// the first pixels in row order, with two lines saying the aperture was
// incomplete: on a gradient along the rows that is the lower half of the
// ring, and a sky far below the ring's own.)  Rows rise by 10 per row
// here, so the lower half's sky lies about 60 below the ring's.
TEST_F(RegionSky, FullSampleBufferTakesAnEvenSample) {
    Picture pc(60, 60);
    pc.gradient(1000.0, 10.0, 0.0, 3);
    ring(11, 41);  // 1313 - 97 = 1216 ring pixels, a few hundred per quadrant
    const SkyOut whole = run_rcsky(pc, 1, 30, 30, 5000, 0);
    ASSERT_EQ(whole.ipr, kSkyGood);
    EXPECT_NEAR(whole.sky, 1300.0f, 10.0f);
    {
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_rcsky(pc, 1, 30, 30, 200, 0);
        EXPECT_EQ(s.ipr, kSkyGood);
        EXPECT_LE(s.n, 200);
        EXPECT_GE(s.n, 150);  // the estimator's clipping may drop a few
        EXPECT_NEAR(s.sky, whole.sky, 10.0f);
        EXPECT_TRUE(cap.lines().empty());
    }
    {
        // Exactly as many places as pixels: all of them.
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_rcsky(pc, 1, 30, 30, 1216, 0);
        EXPECT_EQ(s.sky, whole.sky);
        EXPECT_TRUE(cap.lines().empty());
    }
    // The eight sectors: each quadrant's share spread over the quadrant.
    const SkyOut all8 = run_ring8(pc, 30, 30, 0, 8000);
    ASSERT_EQ(all8.ipr, kSkyGood);
    EXPECT_NEAR(all8.sky, 1300.0f, 10.0f);
    {
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_ring8(pc, 30, 30, 0, 400);  // shares of 100
        EXPECT_LE(s.n, 400);
        EXPECT_EQ(s.ipr, kSkyGood);
        EXPECT_NEAR(s.sky, all8.sky, 10.0f);
        for (const std::string& l : cap.lines()) EXPECT_EQ(l.find("INCOMPLETE"), std::string::npos) << l;
    }
}

// Eight sectors worked out by hand.  Sky aperture 9 (5,7,9,9,9,9,9,7,5),
// inner aperture 3.
TEST_F(RegionSky, EightSectorsByHand) {
    ring(3, 9);
    {
        // Centred: 15 pixels per quadrant; quadrant 4 (left, on and below
        // the centre row) at 110, quadrant 3 (right and below) at 105, the
        // rest at 100.  The sector skies 100 x 4, 105 x 2, 110 x 2 all
        // survive the rejection (inside values mean 103.33, 2 sigma 8.16),
        // so 8 sectors: 2 * 102.5 - 103.75.
        Picture pc(30, 30);
        pc.fill(100);
        for (int j = 15; j <= 30; ++j)
            for (int i = 1; i <= 30; ++i)
                if (i < 15)
                    pc.at(i, j) = 110;
                else if (j > 15)
                    pc.at(i, j) = 105;
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_ring8(pc, 15, 15, 1);
        EXPECT_EQ(s.ipr, kSkyGood);
        EXPECT_EQ(s.n, 60);
        EXPECT_EQ(s.sky, 101.25f);
        EXPECT_EQ(s.sig, 0.0f);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "   Total number of pixels in ring: 60");
        EXPECT_EQ(lines[1], " 1 pix#=    8 mean,med,mod,sky:   100.000   100.000   100.000   100.000");
        EXPECT_EQ(lines[2], " 2 pix#=    7 mean,med,mod,sky:   100.000   100.000   100.000   100.000");
        EXPECT_EQ(lines[6], " 6 pix#=    7 mean,med,mod,sky:   105.000   105.000   105.000   105.000");
        EXPECT_EQ(lines[8], " 8 pix#=    7 mean,med,mod,sky:   110.000   110.000   110.000   110.000");
        EXPECT_EQ(lines[9], "   Sector ave,med,mode 103.75 102.5 100.0");
        EXPECT_EQ(lines[10], "    8 sectors used (aver.   7 pix/sect)   sky=   101.2500  sig/pix=   0.0000");
    }
    {
        // Centred on row 1: quadrant 1 is empty and quadrant 2 has the 3
        // pixels right of the inner aperture on row 1, so neither gives a
        // sector.  Quadrants 3 and 4 hold 15 each; quadrant 4's first 8
        // pixels in gathering order (rows 1 and 2 left of the inner
        // aperture, then columns io-4, io-3 of row 3) are 100, its other 7
        // are 110.  Sector skies 100, 100, 100, 110: fewer than 5 sectors,
        // so their median alone.
        Picture pc(30, 30);
        pc.fill(100);
        const int io = 15;
        for (auto [i, j] : std::vector<std::pair<int, int>>{
                 {io - 2, 3}, {io - 1, 3}, {io - 3, 4}, {io - 2, 4}, {io - 1, 4}, {io - 2, 5}, {io - 1, 5}})
            pc.at(i, j) = 110;
        xovtest::ConsoleCapture cap("");
        const SkyOut s = run_ring8(pc, io, 1, 1);
        EXPECT_EQ(s.n, 33);
        EXPECT_EQ(s.sky, 100.0f);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "   Total number of pixels in ring: 33");
        EXPECT_EQ(lines[1].substr(0, 13), " 5 pix#=    8");
        EXPECT_EQ(lines[2].substr(0, 13), " 6 pix#=    7");
        EXPECT_EQ(lines[3], " 7 pix#=    8 mean,med,mod,sky:   100.000   100.000   100.000   100.000");
        EXPECT_EQ(lines[4], " 8 pix#=    7 mean,med,mod,sky:   110.000   110.000   110.000   110.000");
        EXPECT_EQ(lines[6], "    4 sectors used (aver.   7 pix/sect)   sky=   100.0000  sig/pix=   0.0000");
    }
    {
        // Sky aperture 5 around aperture 3: 3 pixels per quadrant, no sector.
        ring(3, 5);
        Picture pc(30, 30);
        pc.fill(100);
        xovtest::ConsoleCapture cap("");
        SkyOut s = run_ring8(pc, 15, 15, 0);
        EXPECT_EQ(s.ipr, kSkyNoPixels);
        EXPECT_EQ(s.sky, -1.0f);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  **** Too few pixels in every sector ****"});
    }
}

// A sector whose count is below 60% of the largest is left out.
TEST_F(RegionSky, SmallSectorsAreLeftOut) {
    ring(3, 15);
    Picture pc(40, 40);
    pc.fill(100);
    // Centre on column 3: quadrant 1 keeps columns 1..3 (19 pixels, sectors
    // of 10 and 9), quadrant 2 has 42 (21 and 21); 60% of 21 is 12, so
    // quadrants 1 and 4 give no sector and 4 sectors remain.
    xovtest::ConsoleCapture cap("");
    const SkyOut s = run_ring8(pc, 3, 20, 1);
    EXPECT_EQ(s.ipr, kSkyGood);
    std::string used;
    for (const std::string& l : cap.lines())
        if (l.find("sectors used") != std::string::npos) used = l;
    EXPECT_EQ(used.substr(0, 5), "    4") << cap.output();
}

// Border strips: a flat frame gives each strip's pixel count, so the
// rectangle's clipping can be checked.
TEST_F(RegionSky, BorderGeometry) {
    Picture pc(40, 40);
    pc.fill(50);
    struct Case {
        int ic, jc, iext, jext, ibor, nsky;
    };
    const std::vector<Case> cases = {
        // columns 14..26, rows 16..24; strips 2 thick: 18 + 26 + 18 + 26
        {20, 20, 5, 3, 2, 88},
        // left edge: columns 1..9: 18 + 18 + 18 + 18
        {3, 20, 5, 3, 2, 72},
        // one pixel thick: columns 15..25, rows 17..23: 7 + 11 + 7 + 11
        {20, 20, 5, 3, 1, 36},
        // thickness 0 counts as 1
        {20, 20, 5, 3, 0, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nsky);
        xovtest::ConsoleCapture cap("");
        float sky = 0, sig = 0;
        int nsky = 0;
        bordersky(1, c.ic, c.jc, c.iext, c.jext, c.ibor, sky, sig, 1, nsky, pc.p());
        EXPECT_EQ(nsky, c.nsky);
        EXPECT_EQ(sky, 50.0f);
        EXPECT_EQ(cap.lines().size(), 4u);  // one statistics line per strip
    }
    // Wholly outside the picture.
    xovtest::ConsoleCapture cap("");
    float sky = -1, sig = -1;
    int nsky = 5;
    bordersky(1, 100, 20, 5, 3, 2, sky, sig, 1, nsky, pc.p());
    EXPECT_EQ(nsky, 0);
    EXPECT_EQ(sky, -1.0f);
    EXPECT_EQ(sig, -1.0f);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** WINDOW OUTSIDE OF PICTURE ***"});
}

// On the scratch frame the question comes once, not once per strip.
TEST_F(RegionSky, BorderOnTheScratchFrameAsksOnce) {
    Picture pc(40, 40, 2);
    pc.fill(50, 2);
    const std::string question = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        xovtest::ConsoleCapture cap(way == 0 ? "y\n" : "y\nb\n10 6\n2\n");
        float sky = 0, sig = 0;
        int nsky = 0;
        if (way == 0)
            bordersky(2, 20, 20, 5, 3, 2, sky, sig, 1, nsky, pc.p());
        else
            csky(2, 20, 20, sky, sig, nsky, pc.p(), " ");
        const std::string out = cap.output();
        EXPECT_EQ(out.find(question), 0u);
        EXPECT_EQ(out.find(question, 1), std::string::npos) << out;
        EXPECT_EQ(nsky, 88);
        EXPECT_EQ(sky, 50.0f);
    }
}

// Strips at different levels: the median or the mean of the strip modes.
TEST_F(RegionSky, BorderMedianOrMean) {
    Picture pc(40, 40);
    pc.noise(100, 2, -8);
    // Right strip (columns 25..26) high.
    for (int j = 1; j <= 40; ++j)
        for (int i = 25; i <= 40; ++i) pc.at(i, j) += 900;
    xovtest::ConsoleCapture cap("");
    float med = 0, mean = 0, sig = 0;
    int n = 0;
    bordersky(1, 20, 20, 5, 3, 2, med, sig, 1, n, pc.p());
    bordersky(1, 20, 20, 5, 3, 2, mean, sig, 0, n, pc.p());
    // The strip modes as the statistics routine prints them.
    std::vector<float> modes;
    static const std::regex mode_re("MODE: *([-0-9.]+)");
    std::smatch m;
    for (const std::string& l : cap.lines())
        if (std::regex_search(l, m, mode_re)) modes.push_back(std::stof(m[1].str()));
    ASSERT_EQ(modes.size(), 8u);
    std::vector<float> first(modes.begin(), modes.begin() + 4);
    EXPECT_GT(first[2], 900.0f);  // the right strip
    std::sort(first.begin(), first.end());
    EXPECT_NEAR(med, (first[1] + first[2]) / 2, 0.002);
    EXPECT_NEAR(mean, (first[0] + first[1] + first[2] + first[3]) / 4, 0.002);
    EXPECT_GT(mean - med, 150.0f);
}

// The "sky" command.
struct Csky {
    float sky = 12.5f, sig = 1.25f;
    int nsky = -3;
    std::string out;
    std::vector<std::string> lines;
};

// The "sky" command, with the user's sky weights at the built-in ones.
Csky run_csky(Picture& pc, const std::string& input, int ic = 0, int jc = 0) {
    Csky c;
    xovarm.skcmed = kDefaultMix.skcmed;
    xovarm.skcmean = kDefaultMix.skcmean;
    xovtest::ConsoleCapture cap(input);
    EXPECT_TRUE(csky(1, ic, jc, c.sky, c.sig, c.nsky, pc.p(), " "));
    c.out = cap.output();
    c.lines = cap.lines();
    return c;
}

const char* const kCodePrompt =
    "   Current default sky    12.500,  sigma   1.250\n"
    "   Enter code: u=user supplied, r=ring, c=circle, s=sectioned (8) ring\n"
    "          b=border of rectangle, <cr>=default: ";

TEST_F(RegionSky, SkyCommandCodes) {
    Picture pc(60, 50);
    pc.fill(40);
    apert.iap1(1) = 3;
    apert.iap2 = 7;
    struct Case {
        const char* what;
        std::string input;
        int ic, jc;
        std::string after;  // the output after the code prompt
        float sky, sig;
        int nsky;
    };
    const std::vector<Case> cases = {
        {"blank", "\n", 0, 0, "   Modal Sky=    12.5000    Sigma/pix =     1.2500\n", 12.5f, 1.25f, -3},
        {"end of input at the code", "", 0, 0, "", 12.5f, 1.25f, -3},
        {"user", "u\n3.5 0.75\n", 0, 0, "   Enter sky AND sigma/pixel (df:    12.5  1.250): ", 3.5f, 0.75f, 0},
        {"user, blank keeps", "u\n\n", 0, 0, "   Enter sky AND sigma/pixel (df:    12.5  1.250): ", 12.5f, 1.25f, 0},
        {"ring, centre given", "r\n3 9\n", 20, 25,
         "   Default inner and outer diameters:    3    7\n"
         "   --Enter inner and outer diameters (integers) of ring:  N_pix   60 mean,med,mod,sky:    40.00    40.00"
         "    40.00    40.00 sig     0.00\n",
         40.0f, 0.0f, 60},
        {"ring, centre asked (default the picture's centre)", "r\n\n3 9\n", 0, 0,
         "   Enter I,J co-ordinate of center point (default   30   25):    Default inner and outer diameters:    3    7\n"
         "   --Enter inner and outer diameters (integers) of ring:  N_pix   60 mean,med,mod,sky:    40.00    40.00"
         "    40.00    40.00 sig     0.00\n",
         40.0f, 0.0f, 60},
        {"circle", "c\n7\n", 20, 25,
         "   Enter diameter (integer) of circle (default    7):  N_pix   37 mean,med,mod,sky:    40.00    40.00"
         "    40.00    40.00 sig     0.00\n",
         40.0f, 0.0f, 37},
        {"circle too large is asked again", "c\n600\n7\n", 20, 25,
         "   Enter diameter (integer) of circle (default    7):    +++ a diameter of 1 to 455 wanted +++\n"
         "   Enter diameter (integer) of circle (default    7):  N_pix   37 mean,med,mod,sky:    40.00    40.00"
         "    40.00    40.00 sig     0.00\n",
         40.0f, 0.0f, 37},
        {"ring that holds no pixel is asked again", "r\n9 3\n3 9\n", 20, 25,
         "   Default inner and outer diameters:    3    7\n"
         "   --Enter inner and outer diameters (integers) of ring:    +++ two diameters wanted, inner below outer, outer up to 455 +++\n"
         "   Default inner and outer diameters:    3    7\n"
         "   --Enter inner and outer diameters (integers) of ring:  N_pix   60 mean,med,mod,sky:    40.00    40.00"
         "    40.00    40.00 sig     0.00\n",
         40.0f, 0.0f, 60},
        {"end of input at the diameter", "c\n", 20, 25,
         "   Enter diameter (integer) of circle (default    7): ", 12.5f, 1.25f, -3},
        {"unknown code", "x\n", 20, 25, "", 12.5f, 1.25f, -3},
        {"border", "b\n10 6\n2\n", 20, 25, "", 40.0f, 0.0f, 18 + 26 + 18 + 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same tables.
        apert.iap1(1) = 3;
        apert.iap2 = 7;
        {
            xovtest::ConsoleCapture quiet("");
            aparay_ap(apert, 1, 3, 0);
            aparay_sky(apert, 7, 0);
        }
        const Csky r = run_csky(pc, c.input, c.ic, c.jc);
        ASSERT_EQ(r.out.substr(0, std::string(kCodePrompt).size()), kCodePrompt);
        const std::string after = r.out.substr(std::string(kCodePrompt).size());
        if (std::string(c.what) == "border") {
            EXPECT_TRUE(std::regex_search(after, std::regex("^   Enter SIZE of box in I and J directions \\(default"
                                                            "[ 0-9]{10}\\):    Enter border thickness in pixels "
                                                            "\\(default[ 0-9]{4}\\): ")))
                << after;
            EXPECT_NE(after.find("   Modal Sky=    40.0000    Sigma/pix =     0.0000\n"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, c.after);
        }
        EXPECT_EQ(r.sky, c.sky);
        EXPECT_EQ(r.sig, c.sig);
        EXPECT_EQ(r.nsky, c.nsky);
    }
    // The box answers are the next defaults; blank answers keep them.
    const Csky again = run_csky(pc, "b\n\n\n", 20, 25);
    EXPECT_NE(again.out.find("   Enter SIZE of box in I and J directions (default   10    6): "
                             "   Enter border thickness in pixels (default   2): "),
              std::string::npos)
        << again.out;
    EXPECT_EQ(again.nsky, 88);

    // With no usable diameters in force (0 0 at start-up) the ring and the
    // circle offer ones that work, and a blank answer takes them.
    for (const char* code : {"r\n\n", "c\n\n"}) {
        SCOPED_TRACE(code);
        apert.iap1(1) = 0;
        apert.iap2 = 0;
        const Csky fresh = run_csky(pc, code, 30, 25);
        EXPECT_NE(fresh.out.find(code[0] == 'r' ? "   Default inner and outer diameters:   10   30\n"
                                                : "   Enter diameter (integer) of circle (default   30): "),
                  std::string::npos)
            << fresh.out;
        EXPECT_EQ(fresh.out.find("<= 0"), std::string::npos) << fresh.out;
        EXPECT_EQ(fresh.sky, 40.0f);
        EXPECT_GT(fresh.nsky, 0);
    }

    // The diameters typed stay in the record.
    apert.iap1(1) = 3;
    apert.iap2 = 7;
    run_csky(pc, "s\n5 11\n", 30, 25);
    EXPECT_EQ(apert.iap1(1), 5);
    EXPECT_EQ(apert.iap2, 11);
    EXPECT_EQ(apert.irow2, 5);
}

TEST_F(RegionSky, SkyCommandSectionedRing) {
    Picture pc(60, 50);
    pc.noise(200, 5, -31);
    const Csky r = run_csky(pc, "s\n10 40\n", 30, 25);
    EXPECT_NEAR(r.sky, 200.0f, 1.5f);
    EXPECT_NEAR(r.sig, 5.0f, 0.5f);
    EXPECT_GT(r.nsky, 500);
    EXPECT_NE(r.out.find("   Total number of pixels in ring: "), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n    [1-8] sectors used \\(aver\\. +[0-9]+ pix/sect\\)   sky= ")))
        << r.out;
}

}  // namespace
