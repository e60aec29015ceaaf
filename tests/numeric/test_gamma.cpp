// ln Gamma and the incomplete gamma function Q(a, x), with their pauses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

TEST(Gammln, KnownValues) {
    // ln Gamma at points where Gamma is known in closed form.
    const std::vector<std::pair<float, double>> cases = {
        {1.0f, 0.0},
        {2.0f, 0.0},
        {0.5f, 0.5 * std::log(M_PI)},
        {1.5f, std::log(0.5 * std::sqrt(M_PI))},
        {5.0f, std::log(24.0)},
        {10.0f, std::log(362880.0)},
        {0.1f, 2.252712651734206},
        {100.0f, 359.1342053695754},
    };
    for (const auto& [x, want] : cases) EXPECT_NEAR(gammln(x), want, 2e-6 * std::max(1.0, std::fabs(want))) << x;
}

TEST(Gammq, TabulatedValues) {
    // Chi-square table: Q(nu/2, chi2/2) is the probability of exceeding
    // chi2 with nu degrees of freedom; and closed forms Q(1, x) = exp(-x),
    // Q(1/2, x) = erfc(sqrt x), Q(3, x) = exp(-x)(1 + x + x^2/2).
    struct Case {
        float a, x;
        double q;
    };
    const std::vector<Case> cases = {
        {0.5f, 3.841459f / 2, 0.05},   {1.5f, 7.814728f / 2, 0.05},  {5.0f, 18.307038f / 2, 0.05},
        {1.0f, 9.210340f / 2, 0.01},   {2.5f, 20.515006f / 2, 0.001}, {15.0f, 43.772972f / 2, 0.05},
        {1.0f, 0.5f, std::exp(-0.5)},  {1.0f, 3.0f, std::exp(-3.0)},  {0.5f, 0.2f, std::erfc(std::sqrt(0.2))},
        {0.5f, 4.0f, std::erfc(2.0)},  {3.0f, 1.0f, std::exp(-1.0) * 2.5}, {3.0f, 6.0f, std::exp(-6.0) * 25.0},
        {2.0f, 0.0f, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(gammq(c.a, c.x), c.q, 2e-5 * c.q + 1e-7) << c.a << " " << c.x;
}

TEST(Gammq, SeriesAndFractionAgreeAtTheSwitch) {
    // Either side of x = a + 1 the two methods give nearly the same value.
    for (float a : {0.7f, 2.0f, 6.5f, 20.0f}) {
        const float lo = gammq(a, a + 1.0f - 1e-3f);
        const float hi = gammq(a, a + 1.0f);
        EXPECT_NEAR(lo, hi, 2e-3f * hi) << a;
        EXPECT_LT(hi, lo) << a;  // Q falls with x
    }
}

TEST(Gammq, PartsReturnLnGamma) {
    float g = 0, gln = 0;
    gser(g, 4.0f, 2.0f, gln);
    EXPECT_NEAR(gln, std::log(6.0), 1e-6);
    EXPECT_NEAR(g, 1.0 - std::exp(-2.0) * (1 + 2 + 2 + 8.0 / 6.0), 1e-6);
    gcf(g, 4.0f, 8.0f, gln);
    EXPECT_NEAR(gln, std::log(6.0), 1e-6);
    EXPECT_NEAR(g, std::exp(-8.0) * (1 + 8 + 32 + 512.0 / 6.0), 1e-6);
}

TEST(Gammq, PausesAndWhatFollowsThem) {
    struct Case {
        const char* what;
        float a, x;
        std::vector<std::string> lines;  // what the pauses print
    };
    const std::vector<Case> cases = {
        // x < 0: the empty pause of gammq, then the series pauses again.
        {"negative x", 1.0f, -1.0f, {"", ""}},
        {"series too long", 10000.0f, 9990.0f, {"A too large, ITMAX too small"}},
        {"fraction too long", 100000.0f, 100002.0f, {"A too large, ITMAX too small"}},
    };
    for (const Case& c : cases) {
        xovtest::ConsoleCapture cap("go\ngo\n");
        const float q = gammq(c.a, c.x);
        EXPECT_EQ(cap.lines(), c.lines) << c.what;
        EXPECT_TRUE(q >= 0.0f && q <= 1.0f) << c.what << " " << q;
    }
    xovtest::ConsoleCapture cap("go\ngo\n");
    EXPECT_EQ(gammq(1.0f, -1.0f), 1.0f);  // the series gives 0 for x < 0
}

TEST(GammqDeathTest, PauseAnsweredOtherwiseEndsTheProcess) {
    EXPECT_EXIT(
        {
            xovtest::ConsoleCapture cap("stop\n");
            gammq(10000.0f, 9990.0f);
        },
        ::testing::ExitedWithCode(kPauseExitStatus), "");
}

}  // namespace
