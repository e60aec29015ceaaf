// The meeting of a circle and a pixel.
//
// Fractions: summed over the plane they give the circle's area, for many
// radii and centres off the pixel grid; each agrees with a fine sampling of
// its pixel.  Codes: corners strictly inside counted, a corner on the
// circle counting as outside, 4 once the farthest corner is inside or on
// the circle.  Arcs: their ends lie on the circle and on the pixel's
// border, in order of increasing azimuth; a circle that leaves the pixel
// through one edge and comes back gives a second arc.  A radius below 1 is
// refused; a negative one is used by its size.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "psf/arcinpix.h"

namespace {

using xov::arc_in_pix;
using xov::ArcPoints;

constexpr double kPi = std::numbers::pi;

struct Result {
    float frac = 0.0f;
    ArcPoints arc{};
    int code = 0;
};

Result meet(float ci, float cj, float xi, float xj, float r) {
    Result res;
    arc_in_pix(ci, cj, xi, xj, r, res.frac, res.arc, res.code);
    return res;
}

// The part of the pixel inside the circle by sampling it on an n x n grid.
double sampled(double ci, double cj, double xi, double xj, double r, int n) {
    long long in = 0;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            const double u = xi - 0.5 + (a + 0.5) / n - ci, v = xj - 0.5 + (b + 0.5) / n - cj;
            in += u * u + v * v <= r * r ? 1 : 0;
        }
    return static_cast<double>(in) / (static_cast<double>(n) * n);
}

TEST(ArcInPix, FractionsOverThePlaneGiveTheCircleArea) {
    const float centres[][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.37f, -0.21f}, {10.13f, 7.77f}, {-3.5f, 2.25f}};
    const float radii[] = {1.0f, 1.2f, 1.5f, 2.0f, 2.75f, 3.3f, 7.0f, 12.45f, 33.3f, 60.0f};
    for (const auto& c : centres)
        for (const float r : radii) {
            SCOPED_TRACE(testing::Message() << "centre " << c[0] << "," << c[1] << " r " << r);
            const int i1 = static_cast<int>(std::floor(c[0] - r)) - 1, i2 = static_cast<int>(std::ceil(c[0] + r)) + 1;
            const int j1 = static_cast<int>(std::floor(c[1] - r)) - 1, j2 = static_cast<int>(std::ceil(c[1] + r)) + 1;
            double sum = 0.0;
            for (int j = j1; j <= j2; ++j)
                for (int i = i1; i <= i2; ++i) {
                    const Result m = meet(c[0], c[1], static_cast<float>(i), static_cast<float>(j), r);
                    ASSERT_GE(m.frac, 0.0f);
                    ASSERT_LE(m.frac, 1.0f);
                    sum += m.frac;
                }
            const double area = kPi * static_cast<double>(r) * r;
            EXPECT_NEAR(sum, area, 1e-5 * area);
        }
}

TEST(ArcInPix, EachFractionAgreesWithASampledPixel) {
    const float ci = 0.31f, cj = -0.17f;
    for (const float r : {1.0f, 1.7f, 4.4f, 9.9f}) {
        int checked = 0;
        for (int j = -11; j <= 11; ++j)
            for (int i = -11; i <= 11; ++i) {
                const Result m = meet(ci, cj, static_cast<float>(i), static_cast<float>(j), r);
                const double s = sampled(ci, cj, i, j, r, 400);
                ASSERT_NEAR(m.frac, s, 4e-3) << "r " << r << " pixel " << i << "," << j;
                checked += m.frac > 0.0f && m.frac < 1.0f ? 1 : 0;
            }
        EXPECT_GT(checked, 4) << r;
    }
}

TEST(ArcInPix, CodesCountCornersInside) {
    struct Case {
        float ci, cj, xi, xj, r;
        int code;
        float frac;  // < 0: between 0 and 1
    };
    const Case cases[] = {
        {0, 0, 5, 0, 2, 0, 0.0f},           // far outside
        {0, 0, 3.5f, 0.5f, 3, 0, 0.0f},     // corner (3, 0) on the circle counts as outside
        {0, 0, 3.5f, 0.5f, 3.05f, 1, -1},   // (3, 0) inside
        {0, 0, 3.5f, 0, 3.2f, 2, -1},       // (3, +-0.5) inside
        {0, 0, 3, 4, 5, 2, -1},             // (2.5, 3.5) and (3.5, 3.5) inside
        {0, 0, 0.5f, 0.5f, 1.2f, 3, -1},    // (1, 1) outside, the other three inside
        {0, 0, 2.5f, 4.5f, 5, 1, -1},       // (2, 4) inside, (3, 4) on the circle
        {0, 0, 3.5f, 3.5f, 5, 1, -1},       // (3, 3) inside, (4, 3) and (3, 4) on the circle
        {0, 0, 4.5f, -0.5f, 5, 2, -1},      // (4, -1), (4, 0) inside, (5, 0) on, (5, -1) outside
        {0, 0, 2.5f, 3.5f, 5, 4, 1.0f},     // farthest corner (3, 4) on the circle
        {0, 0, 1, 1, 3, 4, 1.0f},           // well inside
        {0.2f, 0, 2.7f, 0, 3.01f, 2, -1},   // the circle leaves through the far edge and comes back
        {0.2f, 0, 2.7f, 0, 3.05f, 4, 1.0f}, // (3.2, +-0.5) just inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xi << "," << c.xj << " r " << c.r);
        const Result m = meet(c.ci, c.cj, c.xi, c.xj, c.r);
        EXPECT_EQ(m.code, c.code);
        if (c.frac >= 0.0f) {
            EXPECT_FLOAT_EQ(m.frac, c.frac);
        } else {
            EXPECT_GT(m.frac, 0.0f);
            EXPECT_LT(m.frac, 1.0f);
        }
        if (c.code == 4 || c.frac == 0.0f) {
            for (const auto& a : m.arc)
                for (const float v : a) EXPECT_EQ(v, 0.0f);
        }
    }
}

// Azimuth of a point seen from the centre.
double az(double ci, double cj, double i, double j) { return std::atan2(j - cj, i - ci); }

// Whether (i, j) lies on the border of pixel (xi, xj).
bool on_border(double xi, double xj, double i, double j) {
    const double tol = 2e-6;
    const bool in_i = i >= xi - 0.5 - tol && i <= xi + 0.5 + tol;
    const bool in_j = j >= xj - 0.5 - tol && j <= xj + 0.5 + tol;
    const bool edge_i = std::fabs(std::fabs(i - xi) - 0.5) < tol;
    const bool edge_j = std::fabs(std::fabs(j - xj) - 0.5) < tol;
    return in_i && in_j && (edge_i || edge_j);
}

TEST(ArcInPix, ArcEndsLieOnTheCircleAndTheBorderInAzimuthOrder) {
    const float ci = 0.23f, cj = 0.41f;
    int two = 0, one = 0;
    for (const float r : {1.0f, 1.3f, 2.6f, 3.271f, 5.05f, 11.5f})
        for (int j = -13; j <= 13; ++j)
            for (int i = -13; i <= 13; ++i) {
                const Result m = meet(ci, cj, static_cast<float>(i), static_cast<float>(j), r);
                if (m.code == 4 || m.frac == 0.0f) continue;
                SCOPED_TRACE(testing::Message() << "r " << r << " pixel " << i << "," << j);
                const int narcs = m.arc[1][0] == 0.0f && m.arc[1][1] == 0.0f && m.arc[1][2] == 0.0f ? 1 : 2;
                (narcs == 2 ? two : one) += 1;
                double prev = -10.0;
                bool wrapped = false;
                for (int k = 0; k < narcs; ++k)
                    for (int p = 0; p < 2; ++p) {
                        const double pi = m.arc[k][2 * p], pj = m.arc[k][2 * p + 1];
                        EXPECT_NEAR(std::hypot(pi - ci, pj - cj), r, 2e-5);
                        EXPECT_TRUE(on_border(i, j, pi, pj)) << pi << "," << pj;
                        double a = az(ci, cj, pi, pj);
                        // A pixel across the direction of smallest I is run
                        // through from just below +pi on past -pi.
                        if (a < prev - kPi) {
                            EXPECT_FALSE(wrapped);
                            wrapped = true;
                            a += 2 * kPi;
                        }
                        if (wrapped && a < kPi) a += 2 * kPi;
                        EXPECT_GE(a, prev);
                        prev = a;
                    }
                // The middle of each arc lies inside the pixel.
                for (int k = 0; k < narcs; ++k) {
                    double a1 = az(ci, cj, m.arc[k][0], m.arc[k][1]), a2 = az(ci, cj, m.arc[k][2], m.arc[k][3]);
                    if (a2 < a1) a2 += 2 * kPi;
                    const double mid = 0.5 * (a1 + a2);
                    EXPECT_LE(std::fabs(ci + r * std::cos(mid) - i), 0.5 + 1e-6);
                    EXPECT_LE(std::fabs(cj + r * std::sin(mid) - j), 0.5 + 1e-6);
                }
            }
    EXPECT_GT(one, 100);
    EXPECT_GT(two, 0);
}

TEST(ArcInPix, SecondArcWhereTheCircleLeavesAndComesBack) {
    // Pixel (2.7, 0) spans I = 2.2 .. 3.2.  The circle of radius 3.01 round
    // (0.2, 0) reaches I = 3.21 at J = 0 and crosses the edge I = 3.2 at
    // J = +-0.245: it leaves the pixel there and comes back.
    const float r = 3.01f;
    const float cross = std::sqrt(r * r - 9.0f);
    const Result b = meet(0.2f, 0.0f, 2.7f, 0.0f, r);
    EXPECT_EQ(b.code, 2);
    // First arc: from the edge J = -0.5 to the far edge below the middle;
    // second: from the far edge above the middle to the edge J = 0.5.
    EXPECT_NEAR(b.arc[0][1], -0.5f, 1e-6);
    EXPECT_NEAR(b.arc[0][2], 3.2f, 1e-6);
    EXPECT_NEAR(b.arc[0][3], -cross, 1e-5);
    EXPECT_NEAR(b.arc[1][0], 3.2f, 1e-6);
    EXPECT_NEAR(b.arc[1][1], cross, 1e-5);
    EXPECT_NEAR(b.arc[1][3], 0.5f, 1e-6);
    EXPECT_NEAR(b.frac, sampled(0.2, 0.0, 2.7, 0.0, r, 1000), 2e-3);
    // The pixel beyond holds the piece in between, as one arc.
    const Result c = meet(0.2f, 0.0f, 3.7f, 0.0f, r);
    EXPECT_EQ(c.code, 0);
    EXPECT_GT(c.frac, 0.0f);
    EXPECT_NEAR(c.arc[0][0], 3.2f, 1e-6);
    EXPECT_NEAR(c.arc[0][1], -cross, 1e-5);
    EXPECT_NEAR(c.arc[0][3], cross, 1e-5);
    EXPECT_EQ(c.arc[1][0], 0.0f);
}

TEST(ArcInPix, SmallRadiusRefusedAndNegativeRadiusUsedBySize) {
    float r = 0.99f, frac = 0.0f;
    int code = 0;
    ArcPoints arc{};
    arc[0][0] = 5.0f;
    arc_in_pix(0.0f, 0.0f, 1.0f, 0.0f, r, frac, arc, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(frac, 9999.0f);
    for (const auto& a : arc)
        for (const float v : a) EXPECT_EQ(v, 0.0f);
    r = -0.5f;
    arc_in_pix(0.0f, 0.0f, 1.0f, 0.0f, r, frac, arc, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(r, 0.5f);

    for (const float xi : {1.0f, 2.0f, 3.0f}) {
        float neg = -2.4f, pos = 2.4f, fn = 0.0f, fp = 0.0f;
        int cn = 0, cp = 0;
        ArcPoints an{}, ap{};
        arc_in_pix(0.1f, 0.2f, xi, 0.0f, neg, fn, an, cn);
        arc_in_pix(0.1f, 0.2f, xi, 0.0f, pos, fp, ap, cp);
        EXPECT_EQ(neg, 2.4f);
        EXPECT_EQ(cn, cp);
        EXPECT_EQ(fn, fp);
        EXPECT_EQ(an, ap);
    }
}

}  // namespace
