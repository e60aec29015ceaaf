// Chord tables of circular apertures, their moment sums and surface
// coefficients, and the measurement of one object (auphot).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/frames.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

using xovtest::Picture;

struct Table {
    std::vector<int> it;
    int irow = -9, n = -9;
    float qq = -9, rr = -9, pp = -9;
};

Table build(int ia) {
    Table t;
    t.it.assign(kMaxApDiam, -5);
    aparay(ia, t.it, t.irow, t.qq, t.rr, t.pp, t.n, 0);
    return t;
}

// Tables worked out by hand: widths 2 trunc(0.5 sqrt(d^2 + 1 - 4 t^2)) + 1,
// and the sums over every pixel (dy from the centre row, dx from the middle
// of the row).  For a row of width 2m+1, sum dx^2 = m(m+1)(2m+1)/3.
TEST(Aparay, SmallDiametersByHand) {
    struct Case {
        int ia;
        std::vector<int> widths;
        int n;
        float qq, rr, pp;
    };
    const std::vector<Case> cases = {
        {0, {1}, 1, 0, 0, 0},
        {1, {1}, 1, 0, 0, 0},
        // rows -1, 0, 1: one pixel, three, one.
        {2, {1, 3, 1}, 5, 2, 0, 2},
        // rows +-1 hold dx = -1, 0, 1: qq 3 + 3, rr 2 + 2, pp 3 + 3.
        {3, {3, 3, 3}, 9, 6, 4, 6},
        // An even diameter: its centre row is one wider.
        {4, {1, 3, 5, 3, 1}, 13, 14, 4, 38},
        {5, {3, 5, 5, 5, 3}, 21, 34, 36, 106},
        {7, {3, 5, 7, 7, 7, 5, 3}, 37, 108, 172, 660},
        // qq 2(25 + 7*16 + 9*9 + 9*4 + 9); rr 2(16*28 + 9*60 + 4*60 + 60);
        // pp 2(625 + 7*256 + 9*81 + 9*16 + 9).
        {10, {1, 7, 9, 9, 9, 11, 9, 9, 9, 7, 1}, 81, 526, 2576, 6598},
        {11, {5, 7, 9, 11, 11, 11, 11, 11, 9, 7, 5}, 97, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("diameter " + std::to_string(c.ia));
        const Table t = build(c.ia);
        const int rows = static_cast<int>(c.widths.size());
        EXPECT_EQ(t.irow, c.ia / 2);
        EXPECT_EQ(2 * t.irow + 1, rows);
        EXPECT_EQ(std::vector<int>(t.it.begin(), t.it.begin() + rows), c.widths);
        EXPECT_EQ(t.it[static_cast<std::size_t>(rows)], -5) << "written past the table";
        EXPECT_EQ(t.n, c.n);
        if (c.ia != 11) {
            EXPECT_EQ(t.qq, c.qq);
            EXPECT_EQ(t.rr, c.rr);
            EXPECT_EQ(t.pp, c.pp);
        }
    }
}

// The table of a circle is the same read along rows or columns: the sums
// over dx equal those over dy, which the closed-form surface fit relies on.
TEST(Aparay, TablesAreSymmetricUnderTransposition) {
    for (int ia : {3, 6, 9, 14, 25, 40}) {
        SCOPED_TRACE(ia);
        const Table t = build(ia);
        const int h = t.irow;
        double sdx2 = 0, sdx4 = 0;
        long n = 0;
        for (int r = 0; r <= 2 * h; ++r) {
            const int w = t.it[static_cast<std::size_t>(r)];
            EXPECT_EQ(w % 2, 1);
            EXPECT_EQ(w, t.it[static_cast<std::size_t>(2 * h - r)]);
            for (int e = 1; e <= w; ++e) {
                const double dx = e - (w + 1) / 2;
                sdx2 += dx * dx;
                sdx4 += dx * dx * dx * dx;
            }
            n += w;
        }
        EXPECT_EQ(n, t.n);
        // The record's sums are single precision.
        EXPECT_NEAR(sdx2, t.qq, 1e-5 * sdx2);
        EXPECT_NEAR(sdx4, t.pp, 1e-5 * sdx4);
        // Column c (offset from the centre) spans the rows whose chord
        // reaches it: the same widths as the rows.
        for (int c = 0; c <= h; ++c) {
            int height = 0;
            for (int r = 0; r <= 2 * h; ++r) height += t.it[static_cast<std::size_t>(r)] / 2 >= c ? 1 : 0;
            EXPECT_EQ(height, t.it[static_cast<std::size_t>(h + c)]) << "column " << c;
        }
    }
}

TEST(Aparay, LimitsOfTheDiameter) {
    const Table big = build(455);
    EXPECT_EQ(big.irow, 227);
    EXPECT_EQ(big.n, 162613);
    EXPECT_EQ(big.it[0], big.it[454]);
    EXPECT_EQ(big.it[227], 455);

    for (int ia : {456, 1000, -3}) {
        SCOPED_TRACE(ia);
        xovtest::ConsoleCapture cap("");
        Table t = build(455);
        const Table before = t;
        aparay(ia, t.it, t.irow, t.qq, t.rr, t.pp, t.n, 1);
        EXPECT_EQ(t.n, -1);
        EXPECT_EQ(t.it, before.it);
        EXPECT_EQ(t.irow, before.irow);
        EXPECT_EQ(t.qq, before.qq);
        EXPECT_EQ(t.rr, before.rr);
        EXPECT_EQ(t.pp, before.pp);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], ia > 0 ? "  **** APERTURE TOO LARGE ***** " : "  **** NEGATIVE APERTURE ***** ");
    }
}

TEST(Aparay, PrintsDiameterAndCountOnRequest) {
    xovtest::ConsoleCapture cap("");
    Table t = build(0);
    aparay(7, t.it, t.irow, t.qq, t.rr, t.pp, t.n, 1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" 7 37"});
}

TEST(Apert, BuildsIntoTheRecordAndFillsSurfaceCoefficients) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 5.4f, 20, 0));
    EXPECT_EQ(apert.iap1(1), 5);
    EXPECT_EQ(apert.iap2, 20);
    EXPECT_EQ(apert.iap1(2), 14);  // 20 - max(3, 6)
    EXPECT_EQ(apert.irow1(1), 2);
    EXPECT_EQ(apert.irow1(2), 7);
    EXPECT_EQ(apert.irow2, 10);
    EXPECT_EQ(apert.it1(1, 1), 3);
    EXPECT_EQ(apert.it1(3, 1), 5);
    EXPECT_EQ(apert.na(1), 21);
    EXPECT_EQ(apert.it2(11), 21);
    // x1 = (106 - 36) 34, x2 = 34^2 - 106*21, x3 = 34^2 - 36*21,
    // x4 = (x2 + x3) x1 / 34.
    EXPECT_EQ(apert.x1(1), 2380.0f);
    EXPECT_EQ(apert.x2(1), -1070.0f);
    EXPECT_EQ(apert.x3(1), 400.0f);
    EXPECT_EQ(apert.x4(1), -46900.0f);

    // Larger s: aperture 2 is s less a sixth of it.
    ASSERT_TRUE(apset(apert, 3.0f, 60, 0));
    EXPECT_EQ(apert.iap1(2), 50);
    // Aperture 2 never smaller than aperture 1.
    ASSERT_TRUE(apset(apert, 30.0f, 20, 0));
    EXPECT_EQ(apert.iap1(2), 30);

    // A single pixel has no surface: x4 0.
    aparay_ap(apert, 3, 1, 0);
    apsurf(apert, 3);
    EXPECT_EQ(apert.x4(3), 0.0f);
    EXPECT_FALSE(std::isnan(apert.x4(3)));

    // A refused diameter keeps the aperture as it was.
    const int before = apert.na(1);
    EXPECT_EQ(aparay_ap(apert, 1, 900, 0), -1);
    EXPECT_EQ(apert.na(1), before);
    EXPECT_EQ(apert.irow1(1), 15);
}

// auphot's results.
struct Phot {
    std::array<float, 30> ri{};
    float ang = -7, ell = -7, peak = -7, rad = -7, deli = -7, delj = -7, delin = -7, deljn = -7;
    float sky = -7, zsig = -7;
};

Phot measure(Picture& pc, int io, int jo, int npe, int nced, int ipar = 0, int iskysec = 0) {
    Phot r;
    r.ri.fill(-7);
    auphot(apert, 1, io, jo, r.ri, r.ang, r.ell, r.peak, npe, r.rad, r.deli, r.delj, r.delin, r.deljn, nced, pc.nu, pc.nv,
           r.sky, r.zsig, ipar, pc.p(), 0, iskysec, SkyMix{2.0f, 1.0f});
    return r;
}

class AuphotTest : public ::testing::Test {
protected:
    void SetUp() override {
        apert.nap = 2;
    }
};

// An exact quadratic surface inside aperture 1 on a zero background: the
// sky is 0 and the fit gives back the surface's extremum.
TEST_F(AuphotTest, QuadraticSurfaceIsFittedExactly) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 9.0f, 30, 0));
    Picture pc(60, 60);
    const int io = 30, jo = 28;
    // v = f + d dx + e dy + a dx^2 + c dy^2 + b dx dy
    const double f = 5000, d = 60, e = -40, a = -30, c = -20, b = 10;
    for (int j = jo - 4; j <= jo + 4; ++j)
        for (int i = io - 4; i <= io + 4; ++i) {
            const double dx = i - io, dy = j - jo;
            pc.at(i, j) = static_cast<std::int32_t>(f + d * dx + e * dy + a * dx * dx + c * dy * dy + b * dx * dy);
        }
    // Only the aperture's own pixels carry the surface.
    for (int j = 1; j <= pc.nv; ++j)
        for (int i = 1; i <= pc.nu; ++i) {
            const int r = j - jo + 4;
            if (r < 0 || r > 8 || std::abs(i - io) > apert.it1(r + 1, 1) / 2) pc.at(i, j) = 0;
        }
    const Phot r = measure(pc, io, jo, 1, 1);
    EXPECT_EQ(r.sky, 0.0f);
    EXPECT_EQ(r.zsig, 0.0f);
    const double del = 4 * a * c - b * b;
    const double xs = (e * b - 2 * d * c) / del, ys = (d * b - 2 * e * a) / del;
    const double top = f + (b * d * e - c * d * d - a * e * e) / del;
    EXPECT_NEAR(r.deli, xs, 1e-4);
    EXPECT_NEAR(r.delj, ys, 1e-4);
    EXPECT_NEAR(r.peak, top, 1e-2);
    EXPECT_NEAR(r.ang, 0.5 * std::atan(b / (a - c)), 1e-5);
    const double s = std::sqrt((a + c) * (a + c) - del);
    EXPECT_NEAR(r.ell, 0.5 * s * (a + c - s) / del, 1e-5);
    EXPECT_NEAR(r.rad, std::sqrt(top / std::sqrt(del)), 1e-3);
    // Net counts and the first moments straight from the pixels.
    double s0 = 0, sx = 0, sy = 0;
    for (int j = 1; j <= pc.nv; ++j)
        for (int i = 1; i <= pc.nu; ++i) {
            s0 += pc.at(i, j);
            sx += (i - io) * pc.at(i, j);
            sy += (j - jo) * pc.at(i, j);
        }
    EXPECT_EQ(r.ri[0], s0);
    EXPECT_NEAR(r.delin, sx / s0, 1e-6);
    EXPECT_NEAR(r.deljn, sy / s0, 1e-6);
    EXPECT_TRUE(cap.lines().empty());
}

// A Gaussian star of known flux on a flat sky, with noise: the net counts,
// centroid and sky come back within their errors.
TEST_F(AuphotTest, FluxOfASyntheticStar) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 15.0f, 40, 0));
    Picture pc(100, 100);
    const double flux = 200000, sg = 1.6, x0 = 50.3, y0 = 49.8, bg = 1000;
    int seed = -4711;
    for (int j = 1; j <= pc.nv; ++j)
        for (int i = 1; i <= pc.nu; ++i) {
            const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
            const double star = flux / (2 * M_PI * sg * sg) * std::exp(-r2 / (2 * sg * sg));
            pc.at(i, j) = static_cast<std::int32_t>(std::lround(bg + star + 5.0 * gasdev(seed)));
        }
    for (int iskysec : {0, 1}) {
        SCOPED_TRACE(iskysec);
        const Phot r = measure(pc, 50, 50, 1, 1, 0, iskysec);
        // 177 pixels of noise 5 and a sky error of about 0.3 per pixel.
        EXPECT_NEAR(r.ri[0], flux, 150.0);
        EXPECT_NEAR(r.sky, bg, 1.0);
        EXPECT_NEAR(r.zsig, 5.0, 0.5);
        EXPECT_NEAR(r.delin, x0 - 50, 0.01);
        EXPECT_NEAR(r.deljn, y0 - 50, 0.01);
        // The fitted surface peaks near the star's centre, above the sky.
        EXPECT_NEAR(r.deli, x0 - 50, 0.3);
        EXPECT_NEAR(r.delj, y0 - 50, 0.3);
        EXPECT_GT(r.peak, 0.0f);
        EXPECT_GT(r.rad, 0.0f);
    }
}

// Blank pixels beside the peak of a star: the first-moment centre stays
// where the star is (a blank held at the sky on one side pushed it about
// a tenth of a pixel to the other), and the net counts keep every valued
// pixel's light.
TEST_F(AuphotTest, BlankPixelsBesideThePeakLeaveTheCentre) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 9.0f, 40, 0));
    const double flux = 60000, sg = 1.5, x0 = 50.3, y0 = 49.8, bg = 1000;
    const auto star = [&](int i, int j) {
        const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
        return bg + flux / (2 * M_PI * sg * sg) * std::exp(-r2 / (2 * sg * sg));
    };
    Picture plain(100, 100);
    for (int j = 1; j <= plain.nv; ++j)
        for (int i = 1; i <= plain.nu; ++i) plain.at(i, j) = static_cast<std::int32_t>(std::lround(star(i, j)));
    const Phot p = measure(plain, 50, 50, 1, 1);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> blanks;
    };
    const std::vector<Case> cases = {
        {"right of the peak", {{51, 50}}},
        {"below and left", {{49, 49}, {48, 50}}},
        {"a pair opposite each other", {{51, 50}, {49, 50}}},
        {"three in a row", {{52, 49}, {52, 50}, {52, 51}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pc = plain;
        double lost = 0;
        for (const auto& [i, j] : c.blanks) {
            lost += plain.at(i, j) - p.sky;
            pc.at(i, j) = kBlankPixel;
        }
        const Phot r = measure(pc, 50, 50, 1, 1);
        EXPECT_NEAR(r.delin, p.delin, 0.02);
        EXPECT_NEAR(r.deljn, p.deljn, 0.02);
        EXPECT_NEAR(r.ri[0], p.ri[0] - lost, 1.0);
    }
}

// An object next to the first row: each remaining row keeps its own chord.
TEST_F(AuphotTest, ApertureCutByTheFirstRow) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 7.0f, 20, 0));  // aperture 2: 14, sky ring 14..20
    Picture pc(40, 30);
    for (int j = 1; j <= 5; ++j)
        for (int i = 17; i <= 23; ++i) pc.at(i, j) = 1;
    const Phot r = measure(pc, 20, 2, 1, 1);
    EXPECT_EQ(r.sky, 0.0f);
    // Rows -1 and 0 (widths 3 and 5) are missing; rows 1..5 are table rows
    // 3..7: 7 + 7 + 7 + 5 + 3.
    EXPECT_EQ(r.ri[0], 29.0f);
}

// All v equal: no surface (del 0), so ell, the offsets and peak are 0.
TEST_F(AuphotTest, FlatApertureHasNoExtremum) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 7.0f, 24, 0));
    Picture pc(50, 50);
    pc.fill(100);
    for (int j = 25 - 9; j <= 25 + 9; ++j)
        for (int i = 25 - 9; i <= 25 + 9; ++i)
            if ((i - 25) * (i - 25) + (j - 25) * (j - 25) <= 81) pc.at(i, j) = 150;
    const Phot r = measure(pc, 25, 25, 1, 1);
    EXPECT_EQ(r.sky, 100.0f);
    EXPECT_EQ(r.ri[0], 37 * 50.0f);
    EXPECT_EQ(r.peak, 0.0f);
    EXPECT_EQ(r.ell, 0.0f);
    EXPECT_EQ(r.deli, 0.0f);
    EXPECT_EQ(r.delj, 0.0f);
    EXPECT_EQ(r.rad, 0.0f);
    EXPECT_EQ(r.ang, 0.0f);
}

// With two apertures the peak comes from the first, the rest from the second.
TEST_F(AuphotTest, TwoAperturesSplitTheirResults) {
    xovtest::ConsoleCapture cap("");
    ASSERT_TRUE(apset(apert, 5.0f, 40, 0));
    aparay_ap(apert, 3, 11, 0);
    apsurf(apert, 3);
    Picture pc(80, 80);
    int seed = -99;
    for (int j = 1; j <= pc.nv; ++j)
        for (int i = 1; i <= pc.nu; ++i) {
            const double r2 = (i - 40.4) * (i - 40.4) + 2 * (j - 39.7) * (j - 39.7) + 0.5 * (i - 40.4) * (j - 39.7);
            pc.at(i, j) = static_cast<std::int32_t>(std::lround(500 + 3000 * std::exp(-r2 / 8) + 3 * gasdev(seed)));
        }
    const Phot one = measure(pc, 40, 40, 1, 1);
    const Phot three = measure(pc, 40, 40, 3, 3);
    const Phot both = measure(pc, 40, 40, 1, 3);
    ASSERT_NE(one.peak, three.peak);
    EXPECT_EQ(both.peak, one.peak);
    EXPECT_EQ(both.ri[0], one.ri[0]);
    EXPECT_EQ(both.ri[2], three.ri[2]);
    for (auto m : {&Phot::deli, &Phot::delj, &Phot::delin, &Phot::deljn, &Phot::ang, &Phot::ell, &Phot::rad})
        EXPECT_EQ(both.*m, three.*m);
}

// Growth-curve work: the ring's inner edge is the last aperture, or the one
// before it when the ring would be 8 pixels thin or less; every aperture's
// counts are recomputed.
TEST_F(AuphotTest, GrowthCurveRingAndCounts) {
    xovtest::ConsoleCapture cap("");
    // Apertures 5, 9, 13 and sky 20 (20 - 13 = 7: too thin) or 25.
    struct Case {
        int iap2;
        float sky;
    };
    for (const Case& c : {Case{20, 0.0f}, Case{25, 0.0f}}) {
        SCOPED_TRACE(c.iap2);
        apert.nap = 3;
        apert.iap1(1) = 5;
        apert.iap1(2) = 9;
        apert.iap1(3) = 13;
        apert.iap2 = c.iap2;
        for (int k = 1; k <= 3; ++k) {
            aparay_ap(apert, k, apert.iap1(k), 0);
            apsurf(apert, k);
        }
        aparay_sky(apert, apert.iap2, 0);
        // Aperture 3 less aperture 2 holds 40; the rest 0.  A ring from
        // aperture 2 outwards sees those 40s, one from aperture 3 does not;
        // they fill under a third of the ring, so its sky is still 0.
        Picture pc(60, 60);
        for (int j = 1; j <= 60; ++j) {
            const int r = j - 30;
            for (int i = 1; i <= 60; ++i) {
                const bool in3 = std::abs(r) <= 6 && std::abs(i - 30) <= apert.it1(r + 7, 3) / 2;
                const bool in2 = std::abs(r) <= 4 && std::abs(i - 30) <= apert.it1(r + 5, 2) / 2;
                pc.at(i, j) = in3 && !in2 ? 40 : 0;
            }
        }
        const Phot r = measure(pc, 30, 30, 1, 1, 1);
        const int ring3 = apert.na(3) - apert.na(2);
        EXPECT_EQ(r.sky, 0.0f);
        if (c.iap2 == 25) {
            EXPECT_EQ(r.ri[2], 40.0f * ring3);
        } else {
            // Only apertures 1 and 2 are recomputed.
            EXPECT_EQ(r.ri[2], -7.0f);
            EXPECT_EQ(r.ri[1], 0.0f);
        }
        EXPECT_EQ(r.ri[0], 0.0f);
    }
}

TEST_F(AuphotTest, ObjectOutsideThePictureIsNotMeasured) {
    ASSERT_TRUE(apset(apert, 5.0f, 20, 0));
    Picture pc(30, 20);
    pic.nii(1) = 25;  // the picture is smaller than the frame
    pc.fill(10);
    struct Case {
        int io, jo;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0, 5, " **out of bound obj : 0 5"},
        {26, 5, " **out of bound obj : 26 5"},
        {5, 0, " **out of bound obj : 5 0  Photometry not done ***"},
        {5, 21, " **out of bound obj : 5 21  Photometry not done ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        xovtest::ConsoleCapture cap("");
        const Phot r = measure(pc, c.io, c.jo, 1, 1);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
        for (float v : r.ri) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(r.deli, 0.0f);
        EXPECT_EQ(r.delj, 0.0f);
        EXPECT_EQ(r.delin, 0.0f);
        EXPECT_EQ(r.deljn, 0.0f);
        EXPECT_EQ(r.zsig, 0.0f);
        EXPECT_EQ(r.sky, -7.0f);  // left as it was
    }
}

// No sky pixel (the ring lies outside the picture's corner): the results
// are zeroed as for an object outside.
TEST_F(AuphotTest, RingWithoutPixelsZeroesTheResults) {
    ASSERT_TRUE(apset(apert, 5.0f, 5, 0));  // aperture 2 equals the sky aperture
    Picture pc(30, 30);
    pc.fill(10);
    xovtest::ConsoleCapture cap("");
    const Phot r = measure(pc, 15, 15, 1, 1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" **** Sky pixel number <= 0 ****"});
    EXPECT_EQ(r.ri[0], 0.0f);
    EXPECT_EQ(r.zsig, 0.0f);
    EXPECT_EQ(r.sky, -7.0f);
}

}  // namespace
