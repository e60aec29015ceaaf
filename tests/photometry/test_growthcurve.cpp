// Growth-curve analysis: derivatives, the isolation aperture and its stages,
// the FWHM from ring means, the sky-slope check, the extrapolated magnitude
// and the two classes, and a sweep of random curves for unformed values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "photometry/expfit.h"
#include "photometry/growthcurve.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr float kPi = 3.14159265f;

// Aperture diameters 3, 5, 7, ... (iapmin 3, step 2).
constexpr int kIapmin = 3;
constexpr int kIdeld = 2;
float diam(int k) { return static_cast<float>(kIapmin + (k - 1) * kIdeld); }

float mag(float counts) { return counts > 1e-7f ? -2.5f * std::log10(counts) : kNoMag; }

// A growth curve with its magnitudes and aperture areas.
struct Curve {
    std::vector<float> rmag, ri, pixn;
};

Curve from_counts(const std::vector<float>& ri) {
    Curve c;
    c.ri = ri;
    for (std::size_t k = 0; k < ri.size(); ++k) {
        c.rmag.push_back(mag(ri[k]));
        const float r = diam(static_cast<int>(k) + 1) / 2.0f;
        c.pixn.push_back(kPi * r * r);
    }
    return c;
}

// A curve of magnitudes starting at -10 (10,000 counts) that brightens by
// inc[k] from aperture k + 1 to k + 2.
Curve from_increments(const std::vector<float>& inc) {
    std::vector<float> rmag = {-10.0f};
    for (const float d : inc) rmag.push_back(rmag.back() - d);
    std::vector<float> ri;
    for (const float m : rmag) ri.push_back(std::pow(10.0f, -0.4f * m));
    Curve c = from_counts(ri);
    c.rmag = rmag;
    return c;
}

// The numbers of a free-form line.
std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    double x = 0;
    while (in >> x) v.push_back(x);
    return v;
}

std::string nstop_line(int n1, int n2, int n3, int n4) {
    auto i3 = [](int v) {
        std::string s = std::to_string(v);
        return std::string(3 - s.size(), ' ') + s;
    };
    return "  ....NSTOP:   [1]." + i3(n1) + "  [2]." + i3(n2) + "  [3]." + i3(n3) + "  [4]." + i3(n4);
}

// ---------------------------------------------------------------- deriv1

TEST(Deriv1, ThreePointSlopesAndDifferences) {
    // y = k^2 - 3k: the three-point formulas are exact for a parabola,
    // slope 2k - 3 per step (halved for dx = 2).
    const std::vector<float> y = {-2, -2, 0, 4, 10};
    std::vector<float> der1(5, -7.0f), devi(5, -7.0f);
    for (const float dx : {1.0f, 2.0f}) {
        SCOPED_TRACE(dx);
        deriv1(y, der1, devi, dx, 5);
        for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(der1[k - 1], (2.0f * k - 3.0f) / dx) << k;
        EXPECT_EQ(devi, (std::vector<float>{0, -2, -4, -6, 0}));
    }
}

TEST(Deriv1, FewerThanThreePointsGiveDifferencesOnly) {
    struct Case {
        std::vector<float> y;
        std::vector<float> devi;
    };
    const std::vector<Case> cases = {
        {{5.0f, 3.5f}, {1.5f, 0.0f}},
        {{5.0f}, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y.size());
        // Arrays exactly as long as the curve: nothing is read or written past it.
        std::vector<float> der1(c.y.size(), -7.0f), devi(c.y.size(), -7.0f);
        deriv1(c.y, der1, devi, 1.0f, static_cast<int>(c.y.size()));
        EXPECT_EQ(der1, std::vector<float>(c.y.size(), 0.0f));
        EXPECT_EQ(devi, c.devi);
    }
}

// ---------------------------------------------------------------- idsdet

struct IdsCase {
    const char* what;
    Curve curve;
    float zsig;
    std::string line;  // the printed stages; the last number is nstop
    int nstop;
    float der1x = 1.0f;
    float der2x = 0.5f;
};

std::vector<IdsCase> ids_cases() {
    // Increments that shrink steadily: a star alone.
    const std::vector<float> smooth = {0.7f, 0.3f, 0.15f, 0.08f, 0.05f, 0.035f, 0.025f, 0.018f, 0.013f, 0.01f, 0.008f};
    std::vector<IdsCase> v;
    v.push_back({"smooth rise to the last aperture", from_increments(smooth), 5.0f, nstop_line(12, 12, 12, 12), 12});

    Curve missing = from_increments(smooth);
    missing.ri[1] = -3.0f;
    missing.rmag[1] = kNoMag;
    v.push_back({"second magnitude missing", missing, 5.0f, nstop_line(1, -1, -1, 1), 1});

    v.push_back({"two apertures", from_counts({100.0f, 200.0f}), 5.0f, nstop_line(2, -1, -1, 2), 2});

    // From aperture 5 to 6 the curve brightens by 0.08 after 0.05: a
    // neighbour's light, far above der2x times the noise.  Under a sky a
    // thousand times noisier the growth stays within the noise, and the
    // increments' minimum at aperture 5 ends the curve there instead.
    const std::vector<float> neighbour = {0.7f, 0.24f, 0.1f, 0.05f, 0.08f, 0.06f, 0.04f, 0.03f, 0.02f, 0.015f, 0.01f};
    v.push_back({"neighbour's light", from_increments(neighbour), 5.0f, nstop_line(12, 12, 5, 5), 5});
    v.push_back({"neighbour's light, noisy sky", from_increments(neighbour), 5000.0f, nstop_line(12, 12, 12, 5), 5});
    // Increments below 0.01 that grow again are not a neighbour.
    v.push_back({"tiny increments growing",
                 from_increments({0.7f, 0.3f, 0.15f, 0.08f, 0.05f, 0.03f, 0.02f, 0.012f, 0.004f, 0.006f, 0.005f}),
                 5.0f, nstop_line(12, 12, 12, 12), 12});

    // The slope steepens by 0.05 magnitudes per step at aperture 2 and at
    // aperture 4 (der2x 100 keeps stage 3 out): up to aperture 3 the limit
    // is twice der1x times the noise.
    const std::vector<float> steeper2 = {0.3f, 0.35f, 0.1f, 0.08f, 0.05f, 0.03f, 0.02f, 0.012f, 0.008f, 0.006f, 0.005f};
    const std::vector<float> steeper4 = {0.7f, 0.3f, 0.15f, 0.4f, 0.05f, 0.03f, 0.02f, 0.012f, 0.008f, 0.006f, 0.005f};
    v.push_back({"steeper at 2", from_increments(steeper2), 200.0f, nstop_line(12, 12, 12, 12), 12, 1.0f, 100.0f});
    v.push_back({"steeper at 2, der1x 0.5", from_increments(steeper2), 200.0f, nstop_line(12, 12, 12, 1), 1, 0.5f,
                 100.0f});
    v.push_back({"steeper at 4", from_increments(steeper4), 200.0f, nstop_line(12, 12, 12, 3), 3, 1.0f, 100.0f});

    // Sky too high: a Gaussian star (sigma 1.5 px) on a sky 3 counts per
    // pixel too high; the curve peaks at aperture 5 and then falls.
    std::vector<float> high;
    for (int k = 1; k <= 12; ++k) {
        const float r = diam(k) / 2.0f;
        high.push_back(10000.0f * (1.0f - std::exp(-r * r / (2.0f * 1.5f * 1.5f))) - 3.0f * kPi * r * r);
    }
    v.push_back({"sky too high", from_counts(high), 5.0f, nstop_line(12, 12, 12, 5), 5});

    // Flat from aperture 5 to 6 (within the noise), then falling.
    v.push_back({"flat, then falling",
                 from_counts({3934, 7506, 9342, 9888, 9950, 9948, 9800, 9600, 9400, 9200, 9000, 8800}), 5.0f,
                 nstop_line(12, 5, 5, 5), 5});
    v.push_back({"exactly flat, then falling",
                 from_counts({3934, 7506, 9342, 9888, 9950, 9950, 9800, 9600, 9400, 9200, 9000, 8800}), 5.0f,
                 nstop_line(12, 5, 5, 5), 5});

    // A missing tenth magnitude after a smooth rise: the slope into it
    // counts as a steepening, so the ninth aperture goes too.
    Curve tail = from_increments(smooth);
    for (int k = 10; k <= 12; ++k) {
        tail.ri[static_cast<std::size_t>(k - 1)] = 0.0f;
        tail.rmag[static_cast<std::size_t>(k - 1)] = kNoMag;
    }
    v.push_back({"missing tail", tail, 5.0f, nstop_line(9, 9, 9, 8), 8});

    return v;
}

TEST(Idsdet, StagesOnConstructedCurves) {
    for (const IdsCase& c : ids_cases()) {
        SCOPED_TRACE(c.what);
        const int nap = static_cast<int>(c.curve.rmag.size());
        int nstop = -99;
        ConsoleCapture cap("");
        idsdet(nap, c.curve.rmag, c.curve.ri, c.curve.pixn, c.zsig, c.der1x, c.der2x, nstop, true);
        EXPECT_EQ(nstop, c.nstop);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    }
}

// The pipeline's runs ask for no lines: the same stops, nothing printed,
// whatever the process-wide records hold.
TEST(Idsdet, SilentWhenTheCallerAsksForNoLines) {
    for (const IdsCase& c : ids_cases()) {
        SCOPED_TRACE(c.what);
        int nstop = -99;
        ConsoleCapture cap("");
        idsdet(static_cast<int>(c.curve.rmag.size()), c.curve.rmag, c.curve.ri, c.curve.pixn, c.zsig, c.der1x,
               c.der2x, nstop, false);
        EXPECT_EQ(nstop, c.nstop);
        EXPECT_EQ(cap.output(), "");
    }
}

// ---------------------------------------------------------------- seeing1

// Ring means of a Gaussian star of unit flux centred on a pixel, as the
// photometry engine forms them: sp(0) the centre pixel, sp(1) aperture 1
// without it, sp(k) the ring between apertures k - 1 and k.
std::vector<float> gaussian_rings(double sigma, int nap) {
    auto flux = [sigma](double r) { return 1.0 - std::exp(-r * r / (2.0 * sigma * sigma)); };
    const double e = std::erf(0.5 / (sigma * std::sqrt(2.0)));
    const double centre = e * e;
    const double pi = 3.14159265358979;
    std::vector<float> sp = {static_cast<float>(centre)};
    const double r1 = diam(1) / 2.0;
    sp.push_back(static_cast<float>((flux(r1) - centre) / (pi * r1 * r1 - 1.0)));
    for (int k = 2; k <= nap; ++k) {
        const double a = diam(k - 1) / 2.0, b = diam(k) / 2.0;
        sp.push_back(static_cast<float>((flux(b) - flux(a)) / (pi * (b * b - a * a))));
    }
    return sp;
}

TEST(Seeing1, GaussianStarsWithinHalfAPixel) {
    for (const double sigma : {0.8, 1.0, 1.2, 1.5, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(sigma);
        const std::vector<float> sp = gaussian_rings(sigma, 12);
        float see = -1.0f;
        ConsoleCapture cap("");
        seeing1(sp, kIapmin, 10, kIdeld, see);
        EXPECT_NEAR(see, 2.3548 * sigma, 0.5);
        ASSERT_EQ(cap.lines().size(), 1u);
        const std::vector<double> v = numbers(cap.lines()[0]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[1], sp[0], 1e-6 * sp[0]);
        EXPECT_NEAR(v[2], sp[1], 1e-6 * sp[0]);
        // The narrowest star's first ring is already below half the peak.
        if (sigma == 0.8) { EXPECT_LT(sp[1], v[0]); }
    }
}

// The ring means of a Gaussian star of unit flux, as above, for a series
// of first diameter iapmin and step ideld; aperture 1 of one pixel or less
// has no ring (its mean is 0, as the engine gives it).
std::vector<float> gaussian_series(double sigma, int nap, int iapmin, int ideld) {
    auto flux = [sigma](double r) { return 1.0 - std::exp(-r * r / (2.0 * sigma * sigma)); };
    const double e = std::erf(0.5 / (sigma * std::sqrt(2.0)));
    const double centre = e * e, pi = 3.14159265358979;
    const auto d = [&](int k) { return static_cast<double>(iapmin + (k - 1) * ideld); };
    std::vector<float> sp = {static_cast<float>(centre)};
    const double r1 = d(1) / 2.0, a1 = pi * r1 * r1 - 1.0;
    sp.push_back(a1 > 0.0 ? static_cast<float>((flux(r1) - centre) / a1) : 0.0f);
    for (int k = 2; k <= nap; ++k) {
        const double a = d(k - 1) / 2.0, b = d(k) / 2.0;
        sp.push_back(static_cast<float>((flux(b) - flux(a)) / (pi * (b * b - a * a))));
    }
    return sp;
}

// First apertures of one or two pixels are the peak itself, and rings of
// any step stand in the middle of their annuli: the FWHM of Gaussian stars
// comes out within half a pixel (a pixel for steps of 4 and more, whose
// rings are coarse) as it does with the first diameter 3 and the step 2.
// Before, a first diameter of 1 gave 0 and one of 2 less than half the
// width; a step of 6 put it 2 pixels wide.
TEST(Seeing1, FirstAperturesOfOneOrTwoPixelsAndWideSteps) {
    struct Series {
        int iapmin, ideld;
        double tol;
    };
    for (const Series& c : {Series{1, 2, 0.5}, Series{2, 2, 0.5}, Series{1, 1, 0.5}, Series{2, 1, 0.5}, Series{3, 1, 0.5}, Series{3, 4, 1.0},
                            Series{3, 6, 1.0}, Series{5, 4, 1.0}})
        for (const double sigma : {1.0, 1.5, 2.5, 3.4}) {
            SCOPED_TRACE(std::to_string(c.iapmin) + " " + std::to_string(c.ideld) + " " + std::to_string(sigma));
            const std::vector<float> sp = gaussian_series(sigma, 12, c.iapmin, c.ideld);
            float see = -1.0f;
            ConsoleCapture cap("");
            seeing1(sp, c.iapmin, 11, c.ideld, see);
            EXPECT_NEAR(see, 2.3548 * sigma, c.tol);
        }
    EXPECT_EQ(first_wide_aperture(1, 2), 2);
    EXPECT_EQ(first_wide_aperture(2, 2), 2);
    EXPECT_EQ(first_wide_aperture(1, 1), 3);
    EXPECT_EQ(first_wide_aperture(3, 2), 1);
    EXPECT_EQ(first_wide_aperture(12, 6), 1);
}

TEST(Seeing1, CrossingsAndUnformedWidths) {
    // iapmin 3: the peak is 1.25 sp(0) - sp(1)/3.
    struct Case {
        const char* what;
        std::vector<float> sp;
        int ids;
        double half;  // the printed half level
        double see;
    };
    const std::vector<Case> cases = {
        // P = 118.333, H = 59.1667 > sp(1): between the peak and ring 1,
        // see = 2 H / (P - sp(1)).
        {"below half in ring 1", {100, 20, 5, 1, 0.5f}, 4, 59.16667, 2.0 * 59.16667 / (118.33333 - 20.0)},
        // P = 98.333, H = 49.1667: ring 2 at x = 1 + 30.833/40.
        {"below half in ring 2", {100, 80, 40, 10, 2}, 4, 49.16667, 2.0 + 2.0 * (30.83333 / 40.0)},
        // Not below half up to ids 3: ring 4 read past ids.
        {"crossing past ids", {100, 80, 60, 55, 30}, 3, 49.16667, 2.0 + 2.0 * (2.0 + 5.83333 / 25.0)},
        {"crossing past the last aperture", {100, 80, 60, 55}, 3, 49.16667, 0.0},
        {"equal rings past ids", {100, 80, 60, 55, 55}, 3, 49.16667, 0.0},
        // sp(0) -16, sp(1) -15: P = -15 = sp(1).
        {"peak equal to ring 1", {-16, -15, -20, -30}, 3, -7.5, 0.0},
        {"no isolation aperture", {100, 80, 40, 10, 2}, 0, 49.16667, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float see = -1.0f;
        ConsoleCapture cap("");
        seeing1(c.sp, kIapmin, c.ids, kIdeld, see);
        EXPECT_NEAR(see, c.see, 1e-4);
        ASSERT_EQ(cap.lines().size(), 1u);
        const std::vector<double> v = numbers(cap.lines()[0]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[0], c.half, 1e-4);
        EXPECT_EQ(v[1], c.sp[0]);
        EXPECT_EQ(v[2], c.sp[1]);
    }
}

// ---------------------------------------------------------------- chkslope

// A curve whose magnitudes drop by 0.25 per aperture, so that each step's
// log slope is 0.1 / dlograd: slopes[k - 1] is the slope of step k.
struct Slopes {
    std::vector<float> rmag, dlograd;
};

Slopes with_slopes(const std::vector<float>& slopes) {
    Slopes s;
    s.rmag.push_back(20.0f);
    for (const float t : slopes) {
        s.rmag.push_back(s.rmag.back() - 0.25f);
        s.dlograd.push_back(t == 0.0f ? 0.0f : 0.1f / t);
    }
    return s;
}

// Steps 5 to 8 with slopes 2, 2, 1.8 and 1.8, the dlograd of step 8 then
// nudged until the outer slope, summed over steps 8, 7, 6, 5 and divided by
// 4, is the single-precision 1.9 itself.
Slopes outer_exactly_19(float inner) {
    Slopes s = with_slopes({1.0f, inner, inner, 1.0f, 2.0f, 2.0f, 1.8f, 1.8f});
    auto step = [&s](int k) { return -0.4f * (s.rmag[k] - s.rmag[k - 1]) / s.dlograd[k - 1]; };
    auto outer = [&step] {
        float sum = 0.0f;
        for (int k = 8; k >= 5; --k) sum += step(k);
        return sum / 4.0f;
    };
    for (int i = 0; i < 100 && outer() != 1.9f; ++i)
        s.dlograd[7] = std::nextafter(s.dlograd[7], outer() > 1.9f ? 1.0f : 0.0f);
    EXPECT_EQ(outer(), 1.9f);
    return s;
}

TEST(Chkslope, OuterAndInnerSlopeLimits) {
    struct Case {
        const char* what;
        Slopes s;
        int ids;
        int iskypar;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"exactly 1.9, inner 1.0", outer_exactly_19(1.0f), 9, 1,
         {"  log slope increasing (  1.900  1.000), recompute sky "}},
        {"exactly 1.9, inner 1.86", outer_exactly_19(1.86f), 9, 0, {}},
        {"outer 2.0", with_slopes({1, 1, 1, 1, 2, 2, 2, 2}), 9, 1, {"  log slope > 1.9:  2.000, recompute sky "}},
        {"outer 1.95", with_slopes({1, 2, 2, 1, 1.95f, 1.95f, 1.95f, 1.95f}), 9, 1,
         {"  log slope > 1.9:  1.950, recompute sky "}},
        {"outer 1.7, inner 1.6", with_slopes({1, 1.6f, 1.6f, 1, 1.7f, 1.7f, 1.7f, 1.7f}), 9, 1,
         {"  log slope increasing (  1.700  1.600), recompute sky "}},
        {"outer 1.7, inner 1.67", with_slopes({1, 1.67f, 1.67f, 1, 1.7f, 1.7f, 1.7f, 1.7f}), 9, 0, {}},
        {"outer 1.5, inner 0.5", with_slopes({1, 0.5f, 0.5f, 1, 1.5f, 1.5f, 1.5f, 1.5f}), 9, 0, {}},
        // ids 5: the four steps 1 to 4, the inner ones 2 and 3 among them.
        {"ids 5", with_slopes({2, 2, 2, 2}), 5, 1, {"  log slope > 1.9:  2.000, recompute sky "}},
        {"ids 4", with_slopes({3, 3, 3, 3}), 4, 0, {}},
        {"zero dlograd", with_slopes({1, 1, 1, 1, 2, 2, 0, 2}), 9, 0, {}},
        {"zero inner dlograd", with_slopes({1, 0, 1, 1, 1.7f, 1.7f, 1.7f, 1.7f}), 9, 0, {}},
        {"ids past the curve", with_slopes({2, 2, 2, 2}), 6, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int iskypar = -1;
        ConsoleCapture cap("");
        chkslope(c.s.rmag, c.ids, c.s.dlograd, iskypar);
        EXPECT_EQ(iskypar, c.iskypar);
        EXPECT_EQ(cap.lines(), c.lines);
    }
}

// ---------------------------------------------------------------- magext and classif

TEST(Magext, ExtrapolatesAlongTheReferenceCurve) {
    const std::vector<float> refst = {-5.0f, -5.6f, -5.9f, -6.05f, -6.1f};
    struct Case {
        int ids, idsref;
        float rmag;
        float exmag;
    };
    const std::vector<Case> cases = {
        {5, 4, 14.2f, 14.2f},                   // ids beyond idsref
        {4, 4, 14.2f, 14.2f},                   // ids = idsref
        {2, 5, 14.2f, 14.2f - 6.1f + 5.6f},     // along the curve from 2 to 5
        {2, 5, kNoMag, kNoMag},                 // 99 stays 99
        {5, 4, kNoMag, kNoMag},
        {3, 0, 14.2f, 14.2f},                   // no reference curve
        {3, 6, 14.2f, 14.2f},                   // the reference curve does not reach idsref
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ids << " " << c.idsref << " " << c.rmag);
        float exmag = -1.0f;
        magext(c.ids, c.idsref, exmag, c.rmag, refst);
        EXPECT_FLOAT_EQ(exmag, c.exmag);
    }
    // A reference curve with a missing magnitude gives nothing to extrapolate along.
    float exmag = -1.0f;
    magext(2, 4, exmag, 14.2f, std::vector<float>{-5.0f, -5.6f, -5.9f, kNoMag});
    EXPECT_EQ(exmag, 14.2f);
}

// Growth curve of a unit-flux Gaussian star (sigma 1.2 px) and of an
// exponential disc of scale length h px, in magnitudes.
std::vector<float> star_curve(int nap) {
    std::vector<float> v;
    for (int k = 1; k <= nap; ++k) {
        const double r = diam(k) / 2.0;
        v.push_back(static_cast<float>(-2.5 * std::log10(1.0 - std::exp(-r * r / (2.0 * 1.44)))));
    }
    return v;
}
std::vector<float> disc_curve(int nap, double h) {
    std::vector<float> v;
    for (int k = 1; k <= nap; ++k) {
        const double x = diam(k) / 2.0 / h;
        v.push_back(static_cast<float>(-2.5 * std::log10(1.0 - (1.0 + x) * std::exp(-x))));
    }
    return v;
}

struct ClassCase {
    const char* what;
    float pk;
    std::vector<float> rmag;
    float exmag;
    int ids;
    std::vector<float> refst;
    int idsref;
    float aa;
    float sky;
    int isdap;
    int iclp;
    float delmag;  // NAN: not checked
    int icls;
    float sumdel;  // NAN: not checked
};

// Curve and reference with aperture 1 equal and aperture 2 differing by c:
// with idsref 2 and isdap 1 C2 is exactly c.
ClassCase c2_case(const char* what, float c, int icls) {
    return {what, 100.0f, {0.0f, c, 0.0f, 0.0f}, 12.0f, 4, {0.0f, 0.0f, 0.0f, 0.0f}, 2, 20.0f, 0.0f, 1, 1,
            NAN, icls, c};
}

// Peak 1 and exmag 0: delmag is exactly aa.
ClassCase peak_case(const char* what, float aa, int iclp) {
    return {what, 1.0f, {-1.0f, -1.5f, -1.7f}, 0.0f, 3, {-1.0f, -1.5f, -1.7f}, 3, aa, 0.0f, 1, iclp,
            aa, 3, 0.0f};
}

float above(float v) { return std::nextafter(v, 1e9f); }
float below(float v) { return std::nextafter(v, -1e9f); }

TEST(Classif, ClassesAndC2) {
    const std::vector<float> star = star_curve(12);
    const std::vector<float> disc = disc_curve(12, 4.0);
    const std::vector<float> curve = {14.0f, 13.5f, 13.3f, 13.2f, 13.15f};
    const std::vector<float> ref = {-5.0f, -5.5f, -5.7f, -5.8f, -5.85f};
    // 20 - 2.5 log10(1000) - 12 = 0.5.
    const std::vector<ClassCase> cases = {
        {"star equal to the reference", 1000.0f, star, 12.0f, 10, star, 10, 20.0f, 100.0f, 2, 1, 0.5f, 3, 0.0f},
        {"wide exponential disc", 1000.0f, disc, 12.0f, 10, star, 10, 20.0f, 100.0f, 2, 1, 0.5f, 1, NAN},
        // Peak plus sky above the saturation level 30,000; at it, not.
        {"saturated", 29000.0f, star, 12.0f, 10, star, 10, 20.0f, 1001.0f, 2, 0, NAN, 4, 0.0f},
        {"at the saturation level", 29000.0f, star, 12.0f, 10, star, 10, 20.0f, 1000.0f, 2, 0, NAN, 3, 0.0f},
        {"ids 2, saturated", 29000.0f, curve, 12.0f, 2, ref, 5, 20.0f, 1001.0f, 2, 0, NAN, 0, kNoMag},
        {"galaxy with ids 3", 1000.0f, {14.0f, 13.5f, 13.0f}, 12.0f, 3, {14.0f, 14.0f, 14.0f}, 3, 20.0f, 0.0f, 1, 1,
         NAN, 2, -0.75f},
        {"galaxy with ids 4", 1000.0f, {14.0f, 13.5f, 13.0f, 12.5f}, 12.0f, 4, {14.0f, 14.0f, 14.0f, 14.0f}, 4,
         20.0f, 0.0f, 1, 1, NAN, 1, -1.0f},
        {"isdap 2 weights apertures 1 and 2", 1000.0f, {14.0f, 13.7f, 13.0f}, 12.0f, 3, {14.0f, 14.0f, 14.0f}, 3,
         20.0f, 0.0f, 2, 1, NAN, 2, -1.0f - 0.33333f * -0.3f},
        {"missing magnitude at ids", 1000.0f, {14.0f, 13.5f, kNoMag}, 12.0f, 3, ref, 5, 20.0f, 0.0f, 1, 0, kNoMag, 0,
         kNoMag},
        {"no peak", 0.0f, curve, 12.0f, 5, ref, 5, 20.0f, 0.0f, 2, 1, kNoMag, 3, 0.0f},
        {"no reference curve", 1000.0f, curve, 12.0f, 5, {}, 0, 20.0f, 0.0f, 2, 1, 0.5f, 0, kNoMag},
        {"reference isolated at isdap", 1000.0f, curve, 12.0f, 5, ref, 2, 20.0f, 0.0f, 2, 1, 0.5f, 0, kNoMag},
        {"reference isolated at 1", 1000.0f, curve, 12.0f, 5, ref, 1, 20.0f, 0.0f, 1, 1, 0.5f, 0, kNoMag},
        {"missing reference magnitude", 1000.0f, curve, 12.0f, 5, {-5.0f, -5.5f, kNoMag, -5.8f, -5.85f}, 5, 20.0f,
         0.0f, 2, 1, 0.5f, 0, kNoMag},
        // The C2 limits -0.175, -0.075 and 0.1, each at, below and above.
        c2_case("C2 at clsc(1)", -0.175f, 1),
        c2_case("C2 below clsc(1)", below(-0.175f), 1),
        c2_case("C2 above clsc(1)", above(-0.175f), 2),
        c2_case("C2 at clsc(2)", -0.075f, 2),
        c2_case("C2 below clsc(2)", below(-0.075f), 2),
        c2_case("C2 above clsc(2)", above(-0.075f), 3),
        c2_case("C2 at clsc(3)", 0.1f, 3),
        c2_case("C2 below clsc(3)", below(0.1f), 3),
        c2_case("C2 above clsc(3)", above(0.1f), 0),
        // The peak limits 0.3, 0.2 and -0.35.
        peak_case("delmag at clpc(1)", 0.3f, 1),
        peak_case("delmag below clpc(1)", below(0.3f), 2),
        peak_case("delmag above clpc(1)", above(0.3f), 1),
        peak_case("delmag at clpc(2)", 0.2f, 2),
        peak_case("delmag below clpc(2)", below(0.2f), 3),
        peak_case("delmag above clpc(2)", above(0.2f), 2),
        peak_case("delmag at clpc(3)", -0.35f, 3),
        peak_case("delmag below clpc(3)", below(-0.35f), 0),
        peak_case("delmag above clpc(3)", above(-0.35f), 3),
    };
    const std::array<float, 3> clpc = {0.3f, 0.2f, -0.35f};
    const std::array<float, 3> clsc = {-0.175f, -0.075f, 0.1f};
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.what);
        int iclp = -1, icls = -1;
        float delmag = -1.0f, sumdel = -1.0f;
        classif(static_cast<int>(c.rmag.size()), c.pk, c.rmag, c.exmag, c.ids, c.refst, c.idsref, c.aa, c.sky,
                30000.0f, c.isdap, clpc, iclp, delmag, clsc, icls, sumdel);
        EXPECT_EQ(iclp, c.iclp);
        EXPECT_EQ(icls, c.icls);
        if (!std::isnan(c.delmag)) { EXPECT_NEAR(delmag, c.delmag, 1e-5); }
        if (!std::isnan(c.sumdel)) { EXPECT_NEAR(sumdel, c.sumdel, 1e-5); }
        if (std::string(c.what) == "wide exponential disc") { EXPECT_LT(sumdel, -0.175f); }
    }
}

TEST(Classif, LimitsComparedExactly) {
    // The limits above are met exactly: C2 equal to a limit is the limit's
    // own value, not one rounded near it.
    const std::array<float, 3> clpc = {0.3f, 0.2f, -0.35f};
    const std::array<float, 3> clsc = {-0.175f, -0.075f, 0.1f};
    for (const float c : {-0.175f, -0.075f, 0.1f}) {
        const ClassCase k = c2_case("", c, 0);
        int iclp = 0, icls = 0;
        float delmag = 0, sumdel = 0;
        classif(4, k.pk, k.rmag, k.exmag, k.ids, k.refst, k.idsref, k.aa, k.sky, 30000.0f, k.isdap, clpc, iclp,
                delmag, clsc, icls, sumdel);
        EXPECT_EQ(sumdel, c);
    }
}

// ---------------------------------------------------------------- random curves

TEST(GrowthCurve, RandomCurvesGiveNumbersOrMarkers) {
    xovtest::SavedRecords saved;
    std::mt19937 rng(4711);
    auto uni = [&rng](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    const std::array<float, 3> clpc = {0.3f, 0.2f, -0.35f};
    const std::array<float, 3> clsc = {-0.175f, -0.075f, 0.1f};
    ConsoleCapture cap("");
    auto finite = [](float v) { return std::isfinite(v); };
    // How often each value was formed, so that the sweep reaches the
    // formulas and not only their markers.
    int seen = 0, c2 = 0, peak = 0, fitted = 0, slope = 0;

    for (int n = 0; n < 10000; ++n) {
        SCOPED_TRACE(n);
        const int nap = pick(1, 30);
        const auto un = static_cast<std::size_t>(nap);
        // Counts: a star, noise around zero, exact zeros or a mixture.
        const int kind = pick(0, 3);
        const float flux = uni(-100.0f, 1e6f);
        const float width = uni(0.5f, 6.0f);
        std::vector<float> ri(un), rmag(un), pixn(un), sp(un + 1), spmag(un + 1), refst(un), dlograd(un);
        std::vector<int> iap1(un);
        for (int k = 1; k <= nap; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            const float r = diam(k) / 2.0f;
            iap1[i] = static_cast<int>(diam(k));
            pixn[i] = kPi * r * r;
            float v = 0.0f;
            if (kind == 0) v = flux * (1.0f - std::exp(-r * r / (2.0f * width * width)));
            if (kind == 1) v = uni(-50.0f, 50.0f);
            if (kind == 3) v = pick(0, 2) == 0 ? 0.0f : uni(-1e4f, 1e5f);
            ri[i] = v;
            rmag[i] = pick(0, 15) == 0 ? kNoMag : mag(v);
            refst[i] = pick(0, 20) == 0 ? kNoMag : -2.5f * std::log10(1.0f - std::exp(-r * r / 2.0f)) + uni(-0.1f, 0.1f);
            dlograd[i] = pick(0, 10) == 0 ? 0.0f : std::log10((diam(k) + 2.0f) / diam(k));
        }
        for (std::size_t k = 0; k <= un; ++k) {
            const int form = pick(0, 4);
            sp[k] = form == 0 ? 0.0f : form == 1 ? (k > 0 ? sp[k - 1] : 1.0f) : uni(-200.0f, 5000.0f);
            spmag[k] = form == 0 ? kNoMag : form == 1 && k > 0 ? spmag[k - 1] : uni(15.0f, 30.0f);
        }

        int nstop = -99;
        idsdet(nap, rmag, ri, pixn, pick(0, 3) == 0 ? 0.0f : uni(0.0f, 100.0f), 1.0f, 0.5f, nstop, false);
        ASSERT_GE(nstop, 0);
        ASSERT_LE(nstop, nap);

        const int choice = pick(0, 2);
        const int ids = choice == 0 ? 1 : choice == 1 ? nap : std::max(nstop, 1);
        const int idsref = pick(0, nap);

        float see = -1.0f;
        seeing1(sp, kIapmin, ids, kIdeld, see);
        ASSERT_TRUE(finite(see)) << see;
        seen += see != 0.0f;

        int iskypar = -1;
        chkslope(rmag, ids, std::span<const float>(dlograd).first(un - 1), iskypar);
        ASSERT_TRUE(iskypar == 0 || iskypar == 1);
        slope += iskypar;

        float exmag = -1.0f;
        magext(ids, idsref, exmag, rmag[static_cast<std::size_t>(ids - 1)], std::span<const float>(refst).first(
                                                                                 static_cast<std::size_t>(idsref)));
        ASSERT_TRUE(finite(exmag)) << exmag;

        int iclp = -1, icls = -1;
        float delmag = NAN, sumdel = NAN;
        classif(nap, uni(-10.0f, 40000.0f), rmag, exmag, ids, std::span<const float>(refst).first(
                                                                      static_cast<std::size_t>(idsref)),
                idsref, 25.0f, uni(0.0f, 1000.0f), 29000.0f, pick(1, 2), clpc, iclp, delmag, clsc, icls, sumdel);
        ASSERT_TRUE(finite(delmag)) << delmag;
        ASSERT_TRUE(finite(sumdel)) << sumdel;
        ASSERT_TRUE(iclp >= 0 && iclp <= 3) << iclp;
        ASSERT_TRUE(icls >= 0 && icls <= 4) << icls;
        if (sumdel == kNoMag) { ASSERT_EQ(icls, 0); }
        c2 += sumdel != kNoMag;
        peak += delmag != kNoMag;

        float sz = NAN, rz = NAN, rsq = NAN;
        expfitp(spmag, ids, iap1, sz, rz, rsq);
        ASSERT_TRUE(finite(sz) && finite(rz) && finite(rsq)) << sz << " " << rz << " " << rsq;
        ASSERT_TRUE(rsq >= 0.0f && rsq <= 1.0f + 1e-5f) << rsq;
        fitted += rz != 0.0f;
    }
    EXPECT_GT(seen, 1000);
    EXPECT_GT(c2, 100);
    EXPECT_GT(peak, 1000);
    EXPECT_GT(fitted, 1000);
    EXPECT_GT(slope, 0);
}

}  // namespace
