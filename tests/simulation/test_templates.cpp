// Star and galaxy templates and the turning of a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "simulation/templates.h"
#include "simtest.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

double tsum(const Tmpl& t) {
    double s = 0.0;
    for (int j = -t.ns; j <= t.ns; ++j)
        for (int i = -t.ns; i <= t.ns; ++i) s += t.at(i, j);
    return s;
}

TEST(Templates, EachSumsToOneAndPrintsItsNormalisation) {
    struct Case {
        std::string text;
        int ns;
        float r0;     // returned scale length, 0 for the star templates
        bool turned;  // turned after the sum was taken
        std::function<float(Tmpl&)> make;
    };
    const float r0 = 75.0f / 6.9f;
    const std::vector<Case> cases = {
        {"   normalization for star template: ", 70, 0.0f, false, [](Tmpl& t) { startem1(1.2f, 2.85f, t, 70); return 0.0f; }},
        {"   normalization for star template: ", 70, 0.0f, true, [](Tmpl& t) { startem2(1.2f, 2.85f, 1.5f, 30.0f, t, 70); return 0.0f; }},
        {"   normalization for DISK template: ", 75, r0, false, [](Tmpl& t) { return disktem(t, 75); }},
        {"   normalization for BULGE template: ", 75, r0, false, [](Tmpl& t) { return bulgetem(t, 75); }},
        {"   normalization for galaxy template: ", 75, r0, false, [](Tmpl& t) { return galtem1(t, 75); }},
    };
    for (const Case& c : cases) {
        auto t = simtest::tmpl();
        xovtest::ConsoleCapture cap("");
        const float r = c.make(*t);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        const auto v = simtest::numbers_after(lines[0], c.text);
        ASSERT_EQ(v.size(), 1u) << lines[0];
        EXPECT_GT(v[0], 1.0) << lines[0];  // the centre alone is 1 or more before normalising
        EXPECT_EQ(t->ns, c.ns);
        EXPECT_EQ(r, c.r0) << c.text;
        // The turned elliptical template loses the light turned off its
        // corners, and keeps the sum taken before turning.
        if (c.turned) {
            EXPECT_LT(tsum(*t), 1.0);
            EXPECT_GT(tsum(*t), 0.95);
        } else {
            EXPECT_NEAR(tsum(*t), 1.0, 1e-4) << c.text;
        }
    }
}

TEST(Templates, CircularStarIsSymmetricAndPeaksAtTheCentre) {
    auto t = simtest::tmpl();
    xovtest::ConsoleCapture cap("");
    startem1(1.0f, 2.85f, *t, 70);
    float peak = 0.0f;
    int pi = 99, pj = 99;
    for (int j = -70; j <= 70; ++j)
        for (int i = -70; i <= 70; ++i) {
            const float e = t->at(i, j);
            ASSERT_EQ(e, t->at(-i, j));
            ASSERT_EQ(e, t->at(i, -j));
            ASSERT_EQ(e, t->at(j, i));
            if (e > peak) {
                peak = e;
                pi = i;
                pj = j;
            }
        }
    EXPECT_EQ(pi, 0);
    EXPECT_EQ(pj, 0);
}

TEST(Templates, EllipticalStarStretchesAlongIAndSmallAnglesTurnNothing) {
    auto circ = simtest::tmpl(), ell = simtest::tmpl(), ell5 = simtest::tmpl();
    xovtest::ConsoleCapture cap("");
    startem1(1.0f, 2.85f, *circ, 70);
    startem2(1.0f, 2.85f, 2.0f, 0.0f, *ell, 70);
    startem2(1.0f, 2.85f, 2.0f, 0.05f, *ell5, 70);
    // Before normalising the centre is 1 in both, so ratios to the centre
    // are the elements before normalising: (0, 10) with ratio 2 is (20, 0)
    // of the circular template.
    EXPECT_NEAR(ell->at(0, 10) / ell->at(0, 0), circ->at(20, 0) / circ->at(0, 0), 1e-6);
    EXPECT_GT(ell->at(10, 0), ell->at(0, 10));
    EXPECT_EQ(ell->v, ell5->v);  // 0.05 degree: no turning at all
}

TEST(Templates, TurningMovesLightCounterClockwiseAndKeepsTheCentre) {
    const int n = 21;
    const float c = 11.0f;
    std::vector<float> x(static_cast<std::size_t>(n * n), 0.0f), work(x.size(), 0.0f);
    const auto at = [&](int i, int j) -> float& { return x[static_cast<std::size_t>((i - 1) + (j - 1) * n)]; };
    at(14, 11) = 1.0f;  // (cx + 3, cy)
    at(11, 11) = 5.0f;
    rrot(c, c, 90.0f, x, work, n, n, n, n);
    EXPECT_EQ(at(11, 11), 5.0f);
    EXPECT_NEAR(at(11, 14), 1.0f, 1e-4f);  // (cx, cy + 3)
    EXPECT_NEAR(at(14, 11), 0.0f, 1e-4f);
    double rest = 0.0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (!(i == 11 && (j == 11 || j == 14))) rest += std::fabs(at(i, j));
    EXPECT_LT(rest, 1e-4);
}

TEST(Templates, MixtureOfZeroAndOneGivesDiskAndBulge) {
    auto disk = simtest::tmpl(), bulge = simtest::tmpl(), mix = simtest::tmpl();
    xovtest::ConsoleCapture cap("");
    disktem(*disk, 75);
    bulgetem(*bulge, 75);
    mixtemp(*mix, *disk, *bulge, 75, 0.0f);
    EXPECT_EQ(mix->v, disk->v);
    mixtemp(*mix, *disk, *bulge, 75, 1.0f);
    EXPECT_EQ(mix->v, bulge->v);
    mixtemp(*mix, *disk, *bulge, 75, 0.25f);
    EXPECT_FLOAT_EQ(mix->at(3, 4), 0.75f * disk->at(3, 4) + 0.25f * bulge->at(3, 4));
    EXPECT_GT(bulge->at(0, 0), disk->at(0, 0));  // the bulge is the more concentrated
}

}  // namespace
