// Count laws, positions, magnitudes, amplitudes, sky, bulge fractions and
// orientations of the random field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/textfmt.h"
#include "simulation/fieldgen.h"
#include "simtest.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// With scatter 0 the expected count comes back unchanged (502 here); a slope of 0 gives 0 whatever
// the scatter, and neither prints anything.
TEST(Intpld, CountOfTheLawAndItsScatter) {
    {
        xovtest::ConsoleCapture cap("");
        EXPECT_EQ(intpld(0.14f, 0.3f, 17.0f, 25.0f, 100.0f, 0.0f), 502);
        EXPECT_EQ(intpld(0.0f, 0.3f, 17.0f, 25.0f, 100.0f, 0.0f), 0);  // a flat law: no objects
        EXPECT_EQ(intpld(0.0f, 0.3f, 17.0f, 25.0f, 100.0f, 1.0f), 0);
        EXPECT_EQ(cap.output(), "");
    }
    simtest::SeedSecond aid(5);
    xovtest::ConsoleCapture cap("");
    const int n = intpld(0.14f, 0.3f, 17.0f, 25.0f, 100.0f, 1.0f);
    // sqrt(502) is about 22.4, taken as 23; the bound allows five sigma, 115 counts either side.
    EXPECT_LT(std::abs(n - 502), 5 * 23);  // sigma sqrt(502)
    const auto lines = cap.lines();
    // The first line gives the expected count, the second the scatter and the drawn count.
    ASSERT_EQ(lines.size(), 2u);  // no clock line between the two
    EXPECT_EQ(simtest::numbers_after(lines[0], "   expected total number:"), std::vector<double>{502});
    EXPECT_EQ(lines[1], "   rms: 1.00 sigma,  total cts:" + fmt::I(n, 5));
}

TEST(GenPos, PositionsFillThePictureWithoutCorrelation) {
    simtest::SeedSecond aid(6);
    xovtest::ConsoleCapture cap("");
    const int n = 20000;
    std::vector<float> x(n), y(n);
    genpos(n, x, y, 1000, 400);
    // The extremes show the whole width is used, from below 1 to above 999, and that values never
    // reach 1000 or 400.
    const auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
    const auto [ymin, ymax] = std::minmax_element(y.begin(), y.end());
    EXPECT_GE(*xmin, 0.0f);
    EXPECT_LT(*xmax, 1000.0f);
    EXPECT_LT(*xmin, 1.0f);
    EXPECT_GT(*xmax, 999.0f);
    EXPECT_GE(*ymin, 0.0f);
    EXPECT_LT(*ymax, 400.0f);
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int k = 0; k < n; ++k) {
        sx += x[k];
        sy += y[k];
        sxx += double(x[k]) * x[k];
        syy += double(y[k]) * y[k];
        sxy += double(x[k]) * y[k];
    }
    // Covariance and Pearson correlation are taken from the running sums, kept in double so that
    // 20000 squares of values near 1000 stay precise.
    const double cxy = sxy / n - sx / n * sy / n;
    const double r = cxy / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
    EXPECT_LT(std::fabs(r), 0.03);
    // The standard error of a uniform mean is width / sqrt(12 n): about 2.04 for x and 0.82 for y,
    // so each bound is about three of them.
    EXPECT_NEAR(sx / n, 500.0, 6.0);
    EXPECT_NEAR(sy / n, 200.0, 2.5);
    // A seed line before each axis, and no clock line.
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(simtest::numbers_after(lines[0], " iseed x for genpos: ").size(), 1u) << lines[0];
    EXPECT_EQ(simtest::numbers_after(lines[1], " iseed y for genpos: ").size(), 1u) << lines[1];
}

TEST(GenMag, WithinTheEndsAndFollowingTheSlope) {
    simtest::SeedSecond aid(7);
    xovtest::ConsoleCapture cap("");
    const int n = 20000;
    std::vector<float> m(n, -1.0f);
    EXPECT_EQ(genmag(n, 0.3f, 17.0f, 25.0f, m), n);
    int bright = 0;
    for (float v : m) {
        ASSERT_GE(v, 17.0f);
        ASSERT_LE(v, 25.0f);
        bright += v < 21.0f;
    }
    // N(<m) grows as 10^(0.3 m): the share brighter than 21.
    const double want = (std::pow(10.0, 6.3) - std::pow(10.0, 5.1)) / (std::pow(10.0, 7.5) - std::pow(10.0, 5.1));
    // Slope 0.3, ends 17 and 25 and the split at 21 give (10^6.3 - 10^5.1) / (10^7.5 - 10^5.1),
    // about 0.059; its binomial error over 20000 draws is about 0.0017.
    EXPECT_NEAR(static_cast<double>(bright) / n, want, 0.006);
    EXPECT_EQ(simtest::numbers_after(cap.lines().at(0), " iseed  for genmag: ").size(), 1u);

    // No room between the ends: the faint end; a flat law: none set.
    std::vector<float> few(5, -1.0f);
    // When the ends leave no room, whether equal (25) or reversed (20), every slot gets the
    // faint-end argument and the count is still n; a slope of 0 returns 0 and writes nothing.
    EXPECT_EQ(genmag(5, 0.3f, 25.0f, 25.0f, few), 5);
    EXPECT_EQ(few, std::vector<float>(5, 25.0f));
    EXPECT_EQ(genmag(5, 0.3f, 26.0f, 20.0f, few), 5);
    EXPECT_EQ(few, std::vector<float>(5, 20.0f));
    std::vector<float> flat(5, -1.0f);
    EXPECT_EQ(genmag(5, 0.0f, 17.0f, 25.0f, flat), 0);
    EXPECT_EQ(flat, std::vector<float>(5, -1.0f));
}

TEST(GenAmp, SmallAmplitudesTheMoreFrequent) {
    simtest::SeedSecond aid(8);
    xovtest::ConsoleCapture cap("");
    const int n = 10000;
    std::vector<float> a(n);
    genamp(n, 400.0f, 40000.0f, a);
    for (float v : a) {
        ASSERT_GE(v, 400.0f);
        ASSERT_LT(v, 40000.0f);
    }
    // nth_element puts the median at index n / 2 without a full sort.
    std::nth_element(a.begin(), a.begin() + n / 2, a.end());
    EXPECT_NEAR(a[n / 2], 400.0 + 0.25 * 39600.0, 400.0);  // the median of u^2
}

TEST(SkyGen, MeanAndRmsOfTheSky) {
    simtest::SeedSecond aid(10);
    xovtest::ConsoleCapture cap("");
    simtest::Picture p(520, 300);
    // Only the used 500 x 280 corner of the 520 x 300 picture is filled; the rest must stay 0.
    skygen(812.5f, 17.0f, 500, 280, p.v, 520, 300);
    double s = 0, s2 = 0;
    for (int j = 1; j <= 300; ++j)
        for (int i = 1; i <= 520; ++i) {
            if (i > 500 || j > 280) {
                ASSERT_EQ(p.at(i, j), 0.0f);
                continue;
            }
            s += p.at(i, j);
            s2 += double(p.at(i, j)) * p.at(i, j);
        }
    // Mean and rms are taken over the 140000 filled pixels only.
    const double n = 500.0 * 280.0, mean = s / n, rms = std::sqrt(s2 / n - mean * mean);
    EXPECT_NEAR(mean, 812.5, 0.3);
    EXPECT_NEAR(rms, 17.0, 0.2);
}

TEST(BbdMake, FractionsAndTheirLines) {
    // A first argument at or below the second gives 1, as does a second argument of 1 or 0.995
    // with 0.5.
    EXPECT_NEAR(bbd_of(0.55f, 0.1f), 0.3f, 1e-6f);
    EXPECT_EQ(bbd_of(0.1f, 0.1f), 1.0f);
    EXPECT_EQ(bbd_of(0.05f, 0.1f), 1.0f);
    EXPECT_NEAR(bbd_of(0.5f, 1.0f), 1.0f, 0.0f);
    EXPECT_NEAR(bbd_of(0.5f, 0.995f), 1.0f, 0.0f);

    simtest::SeedSecond aid(11);
    xovtest::ConsoleCapture cap("");
    std::vector<float> bbd(10, -1.0f);
    // Seven galaxies after three stars: entries 4 to 10 are set, with one printed line for each.
    bbdmake(7, 3, bbd, 0.1f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bbd[k], -1.0f);  // the stars are left alone
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 7u);  // one line per galaxy, no clock line
    for (int k = 4; k <= 10; ++k) {
        // Each line holds the galaxy's index, its random number, 0.9 and the fraction; the
        // fraction is then rebuilt from the printed number through bbd_of.
        const auto v = simtest::numbers_after(lines[k - 4], " random number for BBD");
        ASSERT_EQ(v.size(), 4u) << lines[k - 4];
        EXPECT_EQ(v[0], k);
        EXPECT_NEAR(v[2], 0.9, 1e-6);
        EXPECT_NEAR(v[3], bbd[k - 1], 1e-5);
        EXPECT_NEAR(bbd[k - 1], bbd_of(static_cast<float>(v[1]), 0.1f), 1e-5);
        // Each result is either 1 or within 0 to 0.6.
        EXPECT_TRUE(bbd[k - 1] == 1.0f || (bbd[k - 1] >= 0.0f && bbd[k - 1] <= 0.6f));
    }
}

TEST(Rotab, OnlyTheBrightGalaxiesAreTurnedAndFlattened) {
    simtest::SeedSecond aid(12);
    const std::vector<float> sm = {18.0f, 20.5f, 21.0f, 21.01f, 23.0f, 19.0f, 25.0f};
    for (float rm : {23.0f, 20.0f}) {  // limit max(rm - 2, 21) = 21 both times
        xovtest::ConsoleCapture cap("");
        std::vector<float> rot(sm.size(), -1.0f), ab(sm.size(), -1.0f);
        rotab(static_cast<int>(sm.size()), rm, 2.0f, sm, rot, ab);
        for (std::size_t k = 0; k < sm.size(); ++k) {
            // A galaxy exactly at the limit of 21 is still turned and flattened, with an axis
            // ratio from 0.15 up to just below 1.
            if (sm[k] <= 21.0f) {
                EXPECT_TRUE(rot[k] > 0.0f && rot[k] < 180.0f) << rot[k];
                EXPECT_TRUE(ab[k] >= 0.15f && ab[k] < 1.0f) << ab[k];
            } else {
                EXPECT_EQ(rot[k], 0.0f);
                EXPECT_EQ(ab[k], 1.0f);
            }
        }
        EXPECT_EQ(simtest::numbers_after(cap.lines().at(0), " iseed for rotab: ").size(), 1u);
    }
    // A fainter limit turns more.
    xovtest::ConsoleCapture cap("");
    std::vector<float> rot(sm.size()), ab(sm.size());
    // An rm of 26 raises the limit to 24: magnitude 23 is now flattened, while 25 stays round.
    rotab(static_cast<int>(sm.size()), 26.0f, 2.0f, sm, rot, ab);
    EXPECT_NE(ab[4], 1.0f);
    EXPECT_EQ(ab[6], 1.0f);
}

}  // namespace
