// The system's own statistics helpers: median of a small sample, mean and
// sigma of integer and real samples, and the robust mean/median/mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/numlib.h"

namespace {

using namespace xov;

TEST(Slomed, SmallSamples) {
    struct Case {
        std::vector<float> x;
        float med;
        std::vector<float> after;  // the values after the call
    };
    const std::vector<Case> cases = {
        {{5.0f}, 5.0f, {5.0f}},
        {{7.0f, 5.0f}, 6.0f, {7.0f, 5.0f}},                   // two values are not reordered
        {{4.0f, 1.0f, 3.0f, 2.0f}, 2.5f, {1, 2, 3, 4}},       // even: mean of the middle two, sorted
        {{9.0f, 1.0f, 5.0f, 3.0f, 7.0f}, 5.0f, {1, 3, 5, 7, 9}},
        {{2.0f, 2.0f, 1.0f, 2.0f, 8.0f, -1.0f}, 2.0f, {-1, 1, 2, 2, 2, 8}},
    };
    for (const Case& c : cases) {
        std::vector<float> x = c.x;
        EXPECT_FLOAT_EQ(slomed(static_cast<int>(x.size()), x), c.med) << x.size();
        EXPECT_EQ(x, c.after);
    }
}

TEST(Slomed, UsesOnlyTheFirstNpValues) {
    std::vector<float> x = {3.0f, 1.0f, 2.0f, -50.0f, 100.0f};
    EXPECT_FLOAT_EQ(slomed(3, x), 2.0f);
    EXPECT_EQ(x, (std::vector<float>{1.0f, 2.0f, 3.0f, -50.0f, 100.0f}));
}

TEST(Avsig, MeanSigmaExtremes) {
    struct Case {
        std::vector<int> x;
        float ave, sig;
        int imax, imin;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 2.5f, std::sqrt(5.0f / 3.0f), 4, 1},
        {{-7, 3, 10, 0}, 1.5f, std::sqrt((49.0f + 9 + 100 + 0 - 4 * 2.25f) / 3.0f), 10, -7},
        {{5, 5, 5}, 5.0f, std::sqrt(0.00001f), 5, 5},  // the variance floor
    };
    for (const Case& c : cases) {
        float ave = 0, sig = 0;
        int imax = 0, imin = 0;
        avsig(c.x, ave, sig, imax, imin, static_cast<int>(c.x.size()));
        EXPECT_FLOAT_EQ(ave, c.ave);
        EXPECT_FLOAT_EQ(sig, c.sig);
        EXPECT_EQ(imax, c.imax);
        EXPECT_EQ(imin, c.imin);
    }
}

TEST(Avsig, OneValueLeavesSigmaAlone) {
    std::vector<int> x = {10};
    float ave = 0, sig = 123.0f;
    int imax = 0, imin = 0;
    avsig(x, ave, sig, imax, imin, 1);
    EXPECT_EQ(ave, 10.0f);
    EXPECT_EQ(sig, 123.0f);
    EXPECT_EQ(imax, 10);
    EXPECT_EQ(imin, 10);
}

// Sums and variance in double precision: a million values of 20000 -+ 3
// give sigma 3 (single-precision one-pass sums give several times that).
TEST(Avsig, LargeBrightSample) {
    std::vector<int> x(1'000'000);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = k % 2 ? 20003 : 19997;
    float ave = 0, sig = 0;
    int imax = 0, imin = 0;
    avsig(x, ave, sig, imax, imin, static_cast<int>(x.size()));
    EXPECT_FLOAT_EQ(ave, 20000.0f);
    EXPECT_NEAR(sig, 3.0f, 1e-5f);
    EXPECT_EQ(imax, 20003);
    EXPECT_EQ(imin, 19997);
}

TEST(Avsigr, MeanSigmaExtremes) {
    struct Case {
        std::vector<float> x;
        float ave, sig, rmax, rmin;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 2.5f, std::sqrt(5.0f / 3.0f), 4, 1},
        {{5, 5, 5}, 5.0f, 0.0f, 5, 5},                 // no floor
        {{42.5f}, 42.5f, kNoSigma, 42.5f, 42.5f},      // one value
        // Equal values have sigma 0, also where a single-precision sum of
        // squares would come out slightly negative.
        {{1.1f, 1.1f, 1.1f}, 1.1f, 0.0f, 1.1f, 1.1f},
        {{-2.0f, 0.5f}, -0.75f, std::sqrt(3.125f), 0.5f, -2.0f},
    };
    for (const Case& c : cases) {
        float ave = 0, sig = 0, rmax = 0, rmin = 0;
        avsigr(c.x, ave, sig, rmax, rmin, static_cast<int>(c.x.size()));
        EXPECT_FLOAT_EQ(ave, c.ave) << c.x.size();
        EXPECT_FLOAT_EQ(sig, c.sig) << c.x.size() << " " << c.x[0];
        EXPECT_EQ(rmax, c.rmax);
        EXPECT_EQ(rmin, c.rmin);
    }
}

// Values at the levels of real skies: the sums do not cancel.  Noise of
// a few units on 30,000 and on 1,000 gives the sample sigma of the values
// (a single-precision one-pass sum gives 0, a negative variance or several
// times the truth at 30,000).
std::vector<float> sky_row(float level, float noise, int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    unsigned s = 12345u;
    for (float& v : x) {
        double g = 0;
        for (int k = 0; k < 12; ++k) {
            s = s * 1103515245u + 12345u;
            g += static_cast<double>((s >> 8) & 0xFFFF) / 65536.0;
        }
        v = static_cast<float>(std::lround(level + noise * (g - 6.0)));
    }
    return x;
}

double sample_sigma(const std::vector<float>& x) {
    long double m = 0;
    for (float v : x) m += v;
    m /= x.size();
    long double q = 0;
    for (float v : x) q += (v - m) * (v - m);
    return static_cast<double>(std::sqrt(q / (x.size() - 1)));
}

TEST(Avsigr, SkyLevelsDoNotCancel) {
    for (const float level : {30000.0f, 1000.0f, 100.0f})
        for (const float noise : {1.0f, 4.8f, 5.9f}) {
            const std::vector<float> x = sky_row(level, noise, 500);
            float ave = 0, sig = 0, rmax = 0, rmin = 0;
            avsigr(x, ave, sig, rmax, rmin, static_cast<int>(x.size()));
            const double want = sample_sigma(x);
            EXPECT_NEAR(sig, want, 0.001 * want) << level << " " << noise;
            EXPECT_NEAR(ave, level, 3.0f * noise) << level << " " << noise;
        }
}

TEST(Mememo, SkyLevelsDoNotCancel) {
    std::vector<float> x = sky_row(30000.0f, 4.8f, 200);
    x.push_back(31000.0f);  // one outlier, rejected
    std::vector<int> index(x.size());
    int nret = 0;
    float rmean = 0, rmed = 0, rmod = 0, sig = 0;
    mememo(x, static_cast<int>(x.size()), nret, index, rmean, rmed, rmod, sig);
    ASSERT_LE(nret, 200);
    ASSERT_GE(nret, 150);
    // The sigma of the values kept, which lead x on return.
    const double want = sample_sigma(std::vector<float>(x.begin(), x.begin() + nret));
    EXPECT_NEAR(sig, want, 0.001 * want);
    EXPECT_LT(x[static_cast<std::size_t>(nret) - 1], 31000.0f);
}

TEST(Mememo, TwoSigmaRejection) {
    struct Case {
        const char* what;
        std::vector<float> x;
        std::vector<float> kept;   // x(1..nret) afterwards
        std::vector<int> index;    // index(1..nret) afterwards
        float rmean, rmed;
    };
    const std::vector<Case> cases = {
        // Inside 2..6: mean 4, sigma 1.58; 100 goes, 1 stays (|1 - 4| = 3 <
        // 3.16); then 4 values inside: stop.
        {"one high outlier", {6, 100, 3, 1, 5, 2, 4}, {1, 2, 3, 4, 5, 6}, {4, 6, 3, 7, 5, 1}, 3.5f, 3.5f},
        // Six values leave four inside: all kept, the outlier too.
        {"six values", {1000, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 1000}, {2, 3, 4, 5, 6, 1}, 1015.0f / 6.0f, 3.5f},
        // Both extremes go in one step.
        {"both ends", {-100, 1, 2, 3, 4, 5, 6, 100}, {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 7}, 3.5f, 3.5f},
        // Dropping goes on while something is dropped.
        {"two steps", {1, 2, 3, 4, 5, 6, 7, 30, 1000}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 4.0f, 4.0f},
        {"odd, mean apart", {10, 1, 2}, {1, 2, 10}, {2, 3, 1}, 13.0f / 3.0f, 2.0f},
        {"two values", {3, 1}, {1, 3}, {2, 1}, 2.0f, 2.0f},
        {"one value", {7}, {7}, {1}, 7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> x = c.x;
        std::vector<int> index(x.size(), -1);
        int nret = -1;
        float rmean = 0, rmed = 0, rmod = 0, sig = 0;
        mememo(x, static_cast<int>(x.size()), nret, index, rmean, rmed, rmod, sig);
        ASSERT_EQ(nret, static_cast<int>(c.kept.size())) << c.what;
        EXPECT_EQ(std::vector<float>(x.begin(), x.begin() + nret), c.kept) << c.what;
        EXPECT_EQ(std::vector<int>(index.begin(), index.begin() + nret), c.index) << c.what;
        EXPECT_FLOAT_EQ(rmean, c.rmean) << c.what;
        EXPECT_FLOAT_EQ(rmed, c.rmed) << c.what;
        EXPECT_FLOAT_EQ(rmod, 3.0f * c.rmed - 2.0f * c.rmean) << c.what;
        // sig is that of the kept values.
        float ave = 0, s = 0, mx = 0, mn = 0;
        avsigr(c.kept, ave, s, mx, mn, nret);
        EXPECT_FLOAT_EQ(sig, s) << c.what;
    }
}

TEST(Mememo, SigmaOfTheExample) {
    std::vector<float> x = {1, 2, 3, 4, 5, 6, 100};
    std::vector<int> index(7);
    int nret = 0;
    float rmean = 0, rmed = 0, rmod = 0, sig = 0;
    mememo(x, 7, nret, index, rmean, rmed, rmod, sig);
    EXPECT_EQ(nret, 6);
    EXPECT_NEAR(sig, std::sqrt(3.5f), 1e-6f);
    EXPECT_FLOAT_EQ(rmod, 3.5f);
}

TEST(TruncInt, TowardZeroAndSaturating) {
    const std::vector<std::pair<double, int>> cases = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {-0.5, 0}, {1e12, 2147483647}, {-1e12, -2147483647}, {NAN, 0}};  // -2^31 marks a blank pixel
    for (const auto& [x, want] : cases) EXPECT_EQ(trunc_int(x), want) << x;
}

}  // namespace
