// The straight-line fit and the exponential scale length of a ring profile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "photometry/expfit.h"
#include "photometry/growthcurve.h"

namespace {

using namespace xov;

TEST(Lsqf, LinesAndDegenerateData) {
    struct Case {
        const char* what;
        std::vector<float> x, y;
        float a, b, rsq;
    };
    const std::vector<Case> cases = {
        {"exact line", {1, 2, 3, 4}, {5, 8, 11, 14}, 2.0f, 3.0f, 1.0f},
        {"falling line", {0.5f, 1.5f, 2.5f}, {1, -1, -3}, 2.0f, -2.0f, 1.0f},
        // x mean 2, y mean 5/3, Sxx 2, Sxy 1, Syy 2/3.
        {"three points", {1, 2, 3}, {1, 2, 2}, 2.0f / 3.0f, 0.5f, 0.75f},
        {"x constant", {0.1f, 0.1f, 0.1f}, {1, 2, 4}, 7.0f / 3.0f, 0.0f, 0.0f},
        {"y constant", {1, 2, 3}, {4, 4, 4}, 4.0f, 0.0f, 0.0f},
        {"one point", {2}, {3}, 3.0f, 0.0f, 0.0f},
        {"no point", {}, {}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float a = -9, b = -9, rsq = -9;
        lsqf(static_cast<int>(c.x.size()), c.x, c.y, a, b, rsq);
        EXPECT_NEAR(a, c.a, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
        EXPECT_NEAR(rsq, c.rsq, 1e-6);
    }
}

// Ring means, in magnitudes per pixel, of an exponential disc of scale
// length h px and unit central surface brightness: sp(1) over aperture 1,
// sp(m) over the ring between apertures m - 1 and m; diameters 3, 5, 7, ...
struct Profile {
    std::vector<float> sp;
    std::vector<int> iap1;
};

Profile disc(double h, int nap) {
    const double pi = 3.14159265358979;
    auto inside = [h, pi](double r) { return 2.0 * pi * h * h * (1.0 - (1.0 + r / h) * std::exp(-r / h)); };
    Profile p;
    p.sp.push_back(0.0f);  // sp(0) is not used
    for (int m = 1; m <= nap; ++m) {
        p.iap1.push_back(3 + 2 * (m - 1));
        const double b = p.iap1.back() / 2.0;
        const double a = m == 1 ? 0.0 : (p.iap1.back() - 2) / 2.0;
        p.sp.push_back(static_cast<float>(-2.5 * std::log10((inside(b) - inside(a)) / (pi * (b * b - a * a)))));
    }
    return p;
}

TEST(Expfitp, ScaleLengthOfAnExponentialDisc) {
    for (const double h : {2.0, 3.0, 4.5, 8.0}) {
        for (const int ids : {6, 10, 14}) {
            SCOPED_TRACE(::testing::Message() << "h " << h << " ids " << ids);
            const Profile p = disc(h, 14);
            float sz = 0, rz = 0, rsq = 0;
            expfitp(p.sp, ids, p.iap1, sz, rz, rsq);
            EXPECT_NEAR(rz, h, 0.02 * h);
            // The line's zero point is the central surface brightness, 0.
            EXPECT_NEAR(sz, 0.0, 0.05);
            EXPECT_GT(rsq, 0.999f);
        }
    }
}

TEST(Expfitp, RingsLeftOutOfTheFit) {
    const Profile clean = disc(4.0, 14);
    float sz0 = 0, rz0 = 0, rsq0 = 0;
    expfitp(clean.sp, 10, clean.iap1, sz0, rz0, rsq0);

    // A missing ring, and rings more than 8 magnitudes below sp(1), do not
    // change the fit.
    for (const float faint : {kNoMag, clean.sp[1] + 8.01f}) {
        SCOPED_TRACE(faint);
        Profile p = clean;
        p.sp[5] = faint;
        p.sp[8] = faint;
        float sz = 0, rz = 0, rsq = 0;
        expfitp(p.sp, 10, p.iap1, sz, rz, rsq);
        EXPECT_NEAR(rz, 4.0, 0.08);
        EXPECT_GT(rsq, 0.999f);
        EXPECT_NE(rz, rz0);  // fewer points, a slightly different line
    }
    // A ring exactly 8 magnitudes below sp(1) is kept.
    {
        Profile p = clean;
        p.sp[5] = p.sp[1] + 8.0f;
        float sz = 0, rz = 0, rsq = 0;
        expfitp(p.sp, 10, p.iap1, sz, rz, rsq);
        EXPECT_LT(rsq, 0.99f);
    }
}

TEST(Expfitp, ThreeRingsOrFewerGiveZeros) {
    const Profile p = disc(4.0, 14);
    struct Case {
        const char* what;
        std::vector<float> sp;
        int ids;
        bool fitted;
    };
    std::vector<float> three_left = p.sp;
    three_left[6] = kNoMag;  // ids 6: rings 3, 4, 5 remain
    const std::vector<Case> cases = {
        {"ids 5", p.sp, 5, false},
        {"ids 6", p.sp, 6, true},
        {"ids 6, one ring missing", three_left, 6, false},
        {"ids 2", p.sp, 2, false},
        // The profile ends at aperture 5: ids 10 reads no further.
        {"ids past the profile", std::vector<float>(p.sp.begin(), p.sp.begin() + 6), 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float sz = -9, rz = -9, rsq = -9;
        expfitp(c.sp, c.ids, p.iap1, sz, rz, rsq);
        if (c.fitted) {
            EXPECT_NEAR(rz, 4.0, 0.1);
        } else {
            EXPECT_EQ(sz, 0.0f);
            EXPECT_EQ(rz, 0.0f);
            EXPECT_EQ(rsq, 0.0f);
        }
    }
}

TEST(Expfitp, FlatProfileHasNoScaleLength) {
    std::vector<float> sp(11, 21.5f);
    std::vector<int> iap1;
    for (int m = 1; m <= 10; ++m) iap1.push_back(3 + 2 * (m - 1));
    float sz = -9, rz = -9, rsq = -9;
    expfitp(sp, 10, iap1, sz, rz, rsq);
    EXPECT_EQ(rz, 0.0f);
    EXPECT_EQ(sz, 21.5f);
    EXPECT_EQ(rsq, 0.0f);
}

}  // namespace
