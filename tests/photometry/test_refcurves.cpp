// Reference growth curves for one object: a sector's curve unchanged at
// its mean position or alone in the quadrants, blends of two quadrants
// against hand-computed tables (square-root weights from the sectors,
// plain ratios from the stars), the second search and the whole-set
// fallback, an object that is itself a reference star, empty sets; and
// the sectors' mean positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "photometry/refcurves.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// A curve rising to `total` magnitudes brighter: m(k) = base - 2.5 log10(1 - exp(-k / s)).
GrowthCurve curve(float base, float s) {
    GrowthCurve c{};
    for (int k = 1; k <= kTableApertures; ++k)
        c[static_cast<std::size_t>(k - 1)] = base - 2.5f * std::log10(1.0f - std::exp(-static_cast<float>(k) / s));
    return c;
}

// The blend by hand: w's fluxes plus rho times D's, shifted to w's level
// at the smaller aperture a0, and rho times w's beyond D's end.
GrowthCurve blend2(const GrowthCurve& w, int idsw, const GrowthCurve& d, int idsd, float rho) {
    const int a0 = std::min(idsw, idsd);
    const float r0 = (w[static_cast<std::size_t>(a0 - 2)] + w[static_cast<std::size_t>(a0 - 1)]) / 2.0f;
    const float o = (d[static_cast<std::size_t>(a0 - 2)] + d[static_cast<std::size_t>(a0 - 1)]) / 2.0f - r0;
    GrowthCurve out{};
    for (int k = 1; k <= idsw; ++k) {
        const float fw = std::pow(10.0f, -0.4f * w[static_cast<std::size_t>(k - 1)]);
        const float fd = k <= idsd ? std::pow(10.0f, -0.4f * (d[static_cast<std::size_t>(k - 1)] - o)) : fw;
        out[static_cast<std::size_t>(k - 1)] = -2.5f * std::log10(fw + rho * fd);
    }
    return out;
}

void expect_curve(const RefResult& r, const GrowthCurve& want, int ids) {
    ASSERT_EQ(r.idsreft, ids);
    for (int k = 1; k <= ids; ++k) EXPECT_NEAR(r.refstt[static_cast<std::size_t>(k - 1)], want[static_cast<std::size_t>(k - 1)], 2e-5f) << k;
}

class SectorGrid : public ::testing::Test {
protected:
    SectorCurves g;
    const GrowthCurve a = curve(-10.0f, 3.0f), b = curve(-9.0f, 5.0f);
    void SetUp() override {
        g.psfpx.fill(kNoSector);
        g.psfpy.fill(kNoSector);
        set(1, 1, a, 12, 100.0f, 100.0f);
        set(2, 1, b, 9, 300.0f, 100.0f);
    }
    void set(int m, int l, const GrowthCurve& c, int ids, float x, float y) {
        const std::size_t u = SectorCurves::at(m, l);
        g.sec[u].refst = c;
        g.sec[u].idsref = ids;
        g.psfpx[u] = x;
        g.psfpy[u] = y;
    }
    RefResult run(float x, float y, float distmax2 = 1.0e6f) {
        RefResult r;
        ConsoleCapture cap("");
        refstcur(x, y, g, r, 2, 30.0f, 30.0f, distmax2);
        return r;
    }
};

TEST_F(SectorGrid, CurvesFromTheSectors) {
    // At a sector's mean position: its curve unchanged.
    expect_curve(run(100.0f, 100.0f), a, 12);
    // Between the two: w is sector (1,1), the one with the larger aperture.
    const float d2a = 100.0f * 100.0f, d2b = 100.0f * 100.0f;
    expect_curve(run(200.0f, 100.0f), blend2(a, 12, b, 9, std::sqrt(d2a / d2b)), 12);
    const float x = 240.0f;
    expect_curve(run(x, 100.0f), blend2(a, 12, b, 9, std::sqrt((x - 100.0f) * (x - 100.0f) / ((300.0f - x) * (300.0f - x)))), 12);
    // Only one sector within reach: its curve unchanged, far as it is.
    expect_curve(run(100.0f, 200.0f, 150.0f * 150.0f), a, 12);
    // None within reach (rrefmax small): the nearest usable sector's
    // curve, not the curve of the object before.
    RefResult r;
    r.idsreft = 7;
    ConsoleCapture cap("");
    refstcur(900.0f, 900.0f, g, r, 2, 30.0f, 30.0f, 10.0f);
    EXPECT_EQ(r.idsreft, 9);
    expect_curve(r, b, 9);
    EXPECT_EQ(cap.lines().front(), "  +++ Can't find nearby psf, trying again +++");
}

TEST_F(SectorGrid, MeanPositionsOfTheSectorsStars) {
    std::vector<float> rmag(30 * 4, 0.0f), pk(4), sky(4), sn(4), zsig(4), x = {10, 20, 70, 80}, y = {15, 25, 60, 90};
    std::vector<int> ids(4), ii(4), ij(4);
    const PhotTable t{4, rmag, pk, sky, sn, x, y, ids, ii, ij, zsig};
    SectorCurves s;
    s.sec[SectorCurves::at(1, 1)].iref = {1, 2};
    s.sec[SectorCurves::at(2, 2)].iref = {4};
    ConsoleCapture cap("");
    psfgridp(2, t, s);
    EXPECT_EQ(s.psfpx[SectorCurves::at(1, 1)], 15.0f);
    EXPECT_EQ(s.psfpy[SectorCurves::at(1, 1)], 20.0f);
    EXPECT_EQ(s.psfpx[SectorCurves::at(2, 2)], 80.0f);
    EXPECT_EQ(s.psfpx[SectorCurves::at(2, 1)], kNoSector);
    EXPECT_EQ(cap.lines().size(), 3u);
}

class StarSet : public ::testing::Test {
protected:
    RefSet s;
    const GrowthCurve a = curve(-10.0f, 3.0f), b = curve(-9.0f, 5.0f);
    void add(const GrowthCurve& c, int ids, float x, float y) {
        s.refst.push_back(c);
        s.idsref.push_back(ids);
        s.refpk.push_back(1000.0f);
        s.iref.push_back(static_cast<int>(s.iref.size()) + 1);
        s.psfpx.push_back(x);
        s.psfpy.push_back(y);
    }
};

TEST_F(StarSet, CurvesFromTheStars) {
    add(a, 12, 100.0f, 100.0f);
    add(b, 9, 300.0f, 100.0f);
    for (int nv : {1, 2}) {
        SCOPED_TRACE(nv);
        RefResult r;
        ConsoleCapture cap("");
        // Plain distance ratios: 140^2 / 60^2 for the star at 300.
        const float x = 240.0f;
        const float rho = (x - 100.0f) * (x - 100.0f) / ((300.0f - x) * (300.0f - x));
        if (nv == 1)
            refstcurv1(x, 100.0f, s, r, 10.0f, 10.0f, 1.0e6f);
        else
            refstcurv(x, 100.0f, s, r, 10.0f, 10.0f, 1.0e6f, nv);
        expect_curve(r, blend2(a, 12, b, 9, rho), 12);
    }
    // An object that is a reference star: a finite curve of its own shape
    // (its own curve weighs most; the level of a blend is free).
    for (int nv : {1, 2}) {
        RefResult r;
        ConsoleCapture cap("");
        if (nv == 1)
            refstcurv1(100.0f, 100.0f, s, r, 10.0f, 10.0f, 1.0e6f);
        else
            refstcurv(100.0f, 100.0f, s, r, 10.0f, 10.0f, 1.0e6f, nv);
        ASSERT_EQ(r.idsreft, 12);
        for (int k = 1; k <= 12; ++k) {
            EXPECT_TRUE(std::isfinite(r.refstt[static_cast<std::size_t>(k - 1)]));
            EXPECT_NEAR(r.refstt[static_cast<std::size_t>(k - 1)] - r.refstt[0], a[static_cast<std::size_t>(k - 1)] - a[0], 0.05f) << k;
        }
    }
}

TEST_F(StarSet, SecondSearchesAndFallbacks) {
    add(a, 12, 100.0f, 100.0f);
    add(b, 9, 500.0f, 500.0f);
    // Nothing within reach: refstcurv1 takes the nearest star of the set.
    {
        RefResult r;
        ConsoleCapture cap("");
        refstcurv1(160.0f, 100.0f, s, r, 10.0f, 10.0f, 50.0f * 50.0f);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  +++ Can't find nearby psf, trying again +++"});
        expect_curve(r, a, 12);
    }
    // Twice the reach finds it.
    {
        RefResult r;
        ConsoleCapture cap("");
        refstcurv(160.0f, 100.0f, s, r, 10.0f, 10.0f, 50.0f * 50.0f, 2);
        EXPECT_EQ(cap.output(), "");
        expect_curve(r, a, 12);
    }
    // Nothing even then: every s-th star of the whole set, weights alike.
    {
        RefResult r;
        ConsoleCapture cap("");
        refstcurv(1000.0f, 1000.0f, s, r, 10.0f, 10.0f, 10.0f, 2);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" +++ no close psf available, using whole ste ++"});
        expect_curve(r, blend2(a, 12, b, 9, 1.0f), 12);
    }
    // An empty set: no curve.
    RefSet none;
    for (int nv : {1, 2}) {
        RefResult r;
        r.idsreft = 5;
        ConsoleCapture cap("");
        if (nv == 1)
            refstcurv1(1.0f, 1.0f, none, r, 10.0f, 10.0f, 10.0f);
        else
            refstcurv(1.0f, 1.0f, none, r, 10.0f, 10.0f, 10.0f, 2);
        EXPECT_EQ(r.idsreft, 0);
    }
}

}  // namespace
