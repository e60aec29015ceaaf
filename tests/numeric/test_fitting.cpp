// Singular value decomposition, back-substitution and the least-squares fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

FMatrix random_matrix(int m, int n, unsigned seed) {
    std::mt19937 gen(seed);
    // Draws column by column, so the same size and seed always give the same matrix; indices run
    // from 1 as FMatrix expects.
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    FMatrix a(m, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) a(i, j) = d(gen);
    return a;
}

TEST(Svdcmp, ReconstructsTheMatrixWithOrthonormalFactors) {
    struct Case {
        int m, n;
    };
    // The cases cover square, tall and wide shapes; for 3x5 the rank is at most 3, so at least two
    // singular values come out near zero.
    const std::vector<Case> cases = {{1, 1}, {3, 3}, {6, 4}, {10, 2}, {3, 5}, {20, 8}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const FMatrix a0 = random_matrix(c.m, c.n, seed++);
        // svdcmp overwrites its first argument with U, so the original is kept in a0 for the
        // reconstruction check.
        FMatrix u = a0;
        FMatrix v(c.n, c.n);
        std::vector<float> w(static_cast<std::size_t>(c.n));
        ASSERT_TRUE(svdcmp(u, c.m, c.n, w, v));
        for (float x : w) EXPECT_GE(x, 0.0f);
        // A = U diag(w) V^T.
        for (int i = 1; i <= c.m; ++i)
            for (int j = 1; j <= c.n; ++j) {
                double s = 0.0;
                // Accumulating in double keeps rounding in the check itself well below the 2e-5
                // tolerance.
                for (int k = 1; k <= c.n; ++k) s += static_cast<double>(u(i, k)) * w[static_cast<std::size_t>(k - 1)] * v(j, k);
                EXPECT_NEAR(s, a0(i, j), 2e-5) << c.m << "x" << c.n << " (" << i << "," << j << ")";
            }
        // V^T V = 1, and U^T U = 1 on the columns with a non-zero w.
        for (int k = 1; k <= c.n; ++k)
            for (int l = 1; l <= c.n; ++l) {
                double sv = 0.0, su = 0.0;
                for (int j = 1; j <= c.n; ++j) sv += static_cast<double>(v(j, k)) * v(j, l);
                for (int i = 1; i <= c.m; ++i) su += static_cast<double>(u(i, k)) * u(i, l);
                EXPECT_NEAR(sv, k == l ? 1.0 : 0.0, 1e-5) << c.m << "x" << c.n;
                // Columns of U whose singular value is near zero carry no constraint, so pairs
                // touching them are skipped; in the 3x5 case that leaves at most three columns
                // checked.
                if (w[static_cast<std::size_t>(k - 1)] > 1e-4f && w[static_cast<std::size_t>(l - 1)] > 1e-4f) {
                    EXPECT_NEAR(su, k == l ? 1.0 : 0.0, 1e-5) << c.m << "x" << c.n;
                }
            }
    }
}

TEST(Svdcmp, SingularValuesOfAKnownMatrix) {
    // diag(3, -2, 0.5) with its rows exchanged: singular values 3, 2, 0.5.
    FMatrix a(3, 3);
    a(2, 1) = 3.0f;
    a(1, 2) = -2.0f;
    a(3, 3) = 0.5f;
    FMatrix v(3, 3);
    std::vector<float> w(3);
    ASSERT_TRUE(svdcmp(a, 3, 3, w, v));
    // The test assumes nothing about the order svdcmp returns, so it sorts before comparing.
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], 0.5f, 1e-6f);
    EXPECT_NEAR(w[1], 2.0f, 1e-6f);
    EXPECT_NEAR(w[2], 3.0f, 1e-6f);
}

TEST(Svdcmp, TooManyColumnsAreRefused) {
    // An empty answer feeds no input; the refusal must print exactly one line starting with "
    // ***".
    xovtest::ConsoleCapture cap("");
    FMatrix a(101, 101), v(101, 101);
    // Filling w with -1 lets the check below show that a refused call writes no singular values.
    std::vector<float> w(101, -1.0f);
    EXPECT_FALSE(svdcmp(a, 101, 101, w, v));
    EXPECT_EQ(w[0], -1.0f);
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].rfind(" ***", 0), 0u);
}

TEST(Svdcmp, NoConvergencePausesAndReturns) {
    // A value that is not a number never lets the iteration converge.
    FMatrix a = random_matrix(3, 3, 9);
    a(2, 2) = NAN;
    FMatrix v(3, 3);
    std::vector<float> w(3);
    // The "go" line answers the pause after the message, so the call can return false instead of
    // ending the process.
    xovtest::ConsoleCapture cap("go\n");
    EXPECT_FALSE(svdcmp(a, 3, 3, w, v));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"No convergence in 30 iterations"});
}

TEST(Svbksb, SolvesASquareSystem) {
    const FMatrix a0 = random_matrix(4, 4, 77);
    const std::vector<float> xwant = {1.0f, -2.0f, 0.5f, 3.0f};
    // b is built as A times the wanted solution, so a correct back-substitution must give xwant
    // again, within 1e-4.
    std::vector<float> b(4, 0.0f);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) b[static_cast<std::size_t>(i - 1)] += a0(i, j) * xwant[static_cast<std::size_t>(j - 1)];
    FMatrix u = a0, v(4, 4);
    std::vector<float> w(4), x(4);
    ASSERT_TRUE(svdcmp(u, 4, 4, w, v));
    // svbksb takes the U, w and V that svdcmp produced from the same matrix, with m and n after
    // the factors.
    svbksb(u, w, v, 4, 4, b, x);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(x[k], xwant[k], 1e-4f) << k;
}

TEST(Fpoly, PowersOfX) {
    std::vector<float> p(5, -1.0f);
    // Only the first 4 entries are written (2^0 to 2^3); the fifth keeps -1.
    fpoly(2.0f, p, 4);
    EXPECT_EQ(p, (std::vector<float>{1.0f, 2.0f, 4.0f, 8.0f, -1.0f}));
}

struct FitData {
    std::vector<float> x, y, sig;
};

FitData poly_data(const std::vector<float>& coef, int n) {
    FitData d;
    for (int i = 0; i < n; ++i) {
        // Points are spaced evenly over [-2, 2]: with n = 21 the step is 0.2, so x runs -2.0,
        // -1.8, ..., 2.0.
        const float x = -2.0f + 4.0f * static_cast<float>(i) / static_cast<float>(n - 1);
        float y = 0.0f, p = 1.0f;
        // y is the polynomial with coef[0] as the constant term, summed with a running power p of
        // x.
        for (float c : coef) {
            y += c * p;
            p *= x;
        }
        d.x.push_back(x);
        d.y.push_back(y);
        d.sig.push_back(1.0f);
    }
    return d;
}

TEST(Svdfit, ExactPolynomials) {
    const std::vector<std::vector<float>> cases = {
        {4.0f}, {1.0f, -3.0f}, {1.0f, 2.0f, 3.0f}, {0.5f, -1.0f, 0.25f, 2.0f}, {1.0f, 0.0f, -1.0f, 0.0f, 0.1f}};
    for (const auto& coef : cases) {
        const FitData d = poly_data(coef, 21);
        // The basis has exactly as many powers as the polynomial has coefficients, so the fit is
        // exact and chisq falls to rounding level.
        const int ma = static_cast<int>(coef.size());
        std::vector<float> a(static_cast<std::size_t>(ma)), w(static_cast<std::size_t>(ma));
        FMatrix u(21, ma), v(ma, ma);
        // Starting at -1 shows that svdfit writes chisq, since the check below needs it to be at
        // least 0.
        float chisq = -1.0f;
        ASSERT_TRUE(svdfit(d.x, d.y, d.sig, 21, a, ma, u, v, w, chisq, fpoly));
        for (std::size_t k = 0; k < coef.size(); ++k) EXPECT_NEAR(a[k], coef[k], 2e-4f) << ma << " " << k;
        EXPECT_LT(chisq, 1e-7f) << ma;
        EXPECT_GE(chisq, 0.0f);
    }
}

TEST(Svdfit, WeightsAndChiSquare) {
    // A straight line through points with errors: one point far off but with
    // a huge sigma hardly moves the fit; chisq is the weighted sum of the
    // squared residuals.
    FitData d = poly_data({2.0f, 0.5f}, 11);
    // The points alternate +0.1 and -0.1 about the line, so the fitted line stays close to 2 +
    // 0.5x.
    for (std::size_t i = 0; i < d.y.size(); ++i) d.y[i] += (i % 2 == 0 ? 0.1f : -0.1f);
    d.y[5] += 50.0f;
    // With sigma 1e4 the weight 1/sigma^2 is 1e-8, so the shift of 50 adds only (50/1e4)^2 =
    // 2.5e-5 to chisq.
    d.sig[5] = 1.0e4f;
    std::vector<float> a(2), w(2);
    FMatrix u(11, 2), v(2, 2);
    float chisq = 0.0f;
    ASSERT_TRUE(svdfit(d.x, d.y, d.sig, 11, a, 2, u, v, w, chisq, fpoly));
    EXPECT_NEAR(a[0], 2.0f, 0.03f);
    EXPECT_NEAR(a[1], 0.5f, 0.03f);
    double want = 0.0;
    for (std::size_t i = 0; i < d.y.size(); ++i) {
        const double r = (d.y[i] - (a[0] + a[1] * d.x[i])) / d.sig[i];
        want += r * r;
    }
    EXPECT_NEAR(chisq, want, 1e-4 * want);
}

TEST(Svdfit, DegenerateBasisGetsTheShortestSolution) {
    // Basis 1, x, 2x: the last two columns are parallel; their singular
    // value falls below the threshold and is zeroed, and the fit takes the
    // shortest coefficients: a2 + 2 a3 = 3 with a2 = 3/5, a3 = 6/5.
    const FitData d = poly_data({1.0f, 3.0f}, 9);
    // The third argument, the number of functions, is ignored; all three entries are always
    // filled.
    BasisFuncs funcs = [](float x, std::span<float> p, int) {
        p[0] = 1.0f;
        p[1] = x;
        p[2] = 2.0f * x;
    };
    std::vector<float> a(3), w(3);
    FMatrix u(9, 3), v(3, 3);
    float chisq = 0.0f;
    ASSERT_TRUE(svdfit(d.x, d.y, d.sig, 9, a, 3, u, v, w, chisq, funcs));
    EXPECT_EQ(std::count(w.begin(), w.end(), 0.0f), 1);
    EXPECT_NEAR(a[0], 1.0f, 1e-5f);
    EXPECT_NEAR(a[1], 0.6f, 1e-5f);
    EXPECT_NEAR(a[2], 1.2f, 1e-5f);
    EXPECT_LT(chisq, 1e-8f);
}

TEST(Svdfit, LimitsAreRefused) {
    struct Case {
        int ndata, ma;
    };
    // One case exceeds the number of data points the fit accepts and the other the number of
    // parameters.
    for (const Case& c : std::vector<Case>{{1001, 2}, {60, 51}}) {
        xovtest::ConsoleCapture cap("");
        std::vector<float> x(static_cast<std::size_t>(c.ndata), 1.0f);
        std::vector<float> a(static_cast<std::size_t>(c.ma), 7.0f), w(static_cast<std::size_t>(c.ma));
        FMatrix u, v;
        float chisq = 5.0f;
        EXPECT_FALSE(svdfit(x, x, x, c.ndata, a, c.ma, u, v, w, chisq, fpoly));
        // a keeps its fill value of 7, which shows that a refused fit writes no coefficients.
        EXPECT_EQ(a[0], 7.0f);
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0].rfind(" ***", 0), 0u);
    }
}

}  // namespace
