// The smoothed check of the ring-sky finder and its kernels.
//
// gauskern: kernel sizes from the FWHM (8 sigma truncated, made odd),
// values against the Gaussian computed here, the sum of 1 and the printed
// rows (8 columns, 5 decimals, 10 to a line).  weightkern: the
// 1 / (1 + distance) weights printed before they are normalised.
// ssmooth and ssmooth1: windows cut at the patch's edge, every element from
// the unsmoothed patch, rounding half away from zero, the kernel's
// orientation, and the weights used dividing only cut windows.  chfind: a
// centre that is its own peak, the climb to the smoothed peak (its number
// of scans, the first brighter pixel taken, the first of equal neighbours),
// the aperture test after a move and not without one, the connectivity
// count against one or two low pixels, and the unsmoothed copy judged for
// bright peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "objects/smoothcheck.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// ---------------------------------------------------------------- kernels

// The Gaussian kernel as defined, in double precision: n x n values of
// exp(-r^2 / (2 sigma^2)) normalised to sum 1, row b, column a at
// [(b - 1) n + a - 1].
std::vector<double> gaussian(double fwhm, int n) {
    const double sigma = 0.42465 * fwhm;
    const int c = n / 2 + 1;
    std::vector<double> w;
    double sum = 0.0;
    for (int b = 1; b <= n; ++b)
        for (int a = 1; a <= n; ++a) {
            w.push_back(std::exp(-((a - c) * (a - c) + (b - c) * (b - c)) / (2.0 * sigma * sigma)));
            sum += w.back();
        }
    for (double& v : w) v /= sum;
    return w;
}

TEST(Gauskern, SizeValuesSumAndPrintedRowsFollowTheFwhm) {
    struct Case {
        float fwhm;
        int n;  // 8 sigma truncated, plus 1 when even
    };
    // 2.35 gives 8 sigma = 7.98 (7); 2.36 gives 8.02 (8, made 9).
    const std::vector<Case> cases = {{0.5f, 1}, {2.0f, 7}, {2.35f, 7}, {2.36f, 9}, {3.0f, 11}};
    const std::regex field(R"( *-?\d+\.\d{5})");
    for (const Case& c : cases) {
        SCOPED_TRACE("fwhm " + std::to_string(c.fwhm));
        ConsoleCapture cap("");
        const Kernel k = gauskern(c.fwhm);
        ASSERT_EQ(k.n, c.n);
        ASSERT_EQ(k.w.size(), static_cast<std::size_t>(c.n * c.n));
        const std::vector<double> want = gaussian(c.fwhm, c.n);
        double sum = 0.0;
        for (int b = 1; b <= c.n; ++b)
            for (int a = 1; a <= c.n; ++a) {
                EXPECT_NEAR(k.at(a, b), want[static_cast<std::size_t>((b - 1) * c.n + a - 1)], 2e-7) << a << "," << b;
                sum += k.at(a, b);
            }
        EXPECT_NEAR(sum, 1.0, 1e-5);

        // Each kernel row on ceil(n / 10) lines of 8-column fields, 10 to a
        // line, nothing else printed.
        const std::vector<std::string> lines = cap.lines();
        const int per_row = (c.n + 9) / 10;
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.n * per_row));
        for (int b = 1; b <= c.n; ++b)
            for (int part = 0; part < per_row; ++part) {
                const std::string& line = lines[static_cast<std::size_t>((b - 1) * per_row + part)];
                const int fields = std::min(10, c.n - 10 * part);
                ASSERT_EQ(line.size(), static_cast<std::size_t>(8 * fields)) << line;
                for (int f = 0; f < fields; ++f) {
                    const std::string text = line.substr(static_cast<std::size_t>(8 * f), 8);
                    EXPECT_TRUE(std::regex_match(text, field)) << text;
                    const int a = 10 * part + f + 1;
                    EXPECT_NEAR(std::stod(text), want[static_cast<std::size_t>((b - 1) * c.n + a - 1)], 5.1e-6) << line;
                }
            }
    }
}

TEST(Gauskern, PrintedCentreRowsOfFwhm2And3) {
    {
        ConsoleCapture cap("");
        gauskern(2.0f);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], " 0.00000 0.00003 0.00022 0.00043 0.00022 0.00003 0.00000");
        EXPECT_EQ(lines[3], " 0.00043 0.01379 0.11032 0.22065 0.11032 0.01379 0.00043");
    }
    {
        ConsoleCapture cap("");
        gauskern(3.0f);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 22u);
        // Row 6 (the centre) on its two lines: ten values, then the 11th.
        EXPECT_EQ(lines[10], " 0.00004 0.00071 0.00613 0.02860 0.07207 0.09807 0.07207 0.02860 0.00613 0.00071");
        EXPECT_EQ(lines[11], " 0.00004");
    }
}

TEST(Weightkern, RowsPrintedBeforeTheWeightsAreNormalised) {
    ConsoleCapture cap("");
    const Kernel k = weightkern(3);
    ASSERT_EQ(k.n, 3);
    // 1 / (1 + distance): 1 at the centre, 1/2 at the sides, 1/(1 + sqrt 2)
    // at the corners (0.4142135 in single precision); free-form rows.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" 0.4142135 0.5 0.4142135", " 0.5 1.0 0.5", " 0.4142135 0.5 0.4142135"}));
    const double corner = 1.0 / (1.0 + std::sqrt(2.0)), sum = 1.0 + 4 * 0.5 + 4 * corner;
    EXPECT_NEAR(k.at(2, 2), 1.0 / sum, 1e-7);
    EXPECT_NEAR(k.at(1, 2), 0.5 / sum, 1e-7);
    EXPECT_NEAR(k.at(3, 3), corner / sum, 1e-7);

    ConsoleCapture cap5("");
    const Kernel k5 = weightkern(5);
    ASSERT_EQ(k5.n, 5);
    const auto lines = cap5.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], " 0.3333333 0.5 1.0 0.5 0.3333333");
    double s = 0.0;
    for (float v : k5.w) s += v;
    EXPECT_NEAR(s, 1.0, 1e-6);
    EXPECT_NEAR(k5.at(1, 1) / k5.at(3, 3), 1.0 / (1.0 + std::sqrt(8.0)), 1e-6);
}

// ---------------------------------------------------------------- smoothing

Patch patch_of(int np, const std::vector<std::vector<int>>& rows) {
    Patch p;
    p.np = np;
    p.v.assign(static_cast<std::size_t>(np * np), 0);
    for (std::size_t b = 0; b < rows.size(); ++b)
        for (std::size_t a = 0; a < rows[b].size(); ++a) p.at(static_cast<int>(a) + 1, static_cast<int>(b) + 1) = rows[b][a];
    return p;
}

TEST(Ssmooth, BoxMeanOverWindowsCutAtTheEdgeFromTheUnsmoothedPatch) {
    // A spike of 900 in the corner of a 5 x 5 patch of zeros.
    Patch p = patch_of(5, {{900}});
    ssmooth(p, 3);
    EXPECT_EQ(p.at(1, 1), 225);  // 2 x 2 window
    EXPECT_EQ(p.at(2, 1), 150);  // 3 x 2 window; the corner's unsmoothed 900
    EXPECT_EQ(p.at(1, 2), 150);
    EXPECT_EQ(p.at(2, 2), 100);  // full window
    EXPECT_EQ(p.at(3, 1), 0);
    EXPECT_EQ(p.at(3, 3), 0);

    // nsmooth 5: windows of 5 (cut to 3 x 3 in the corner).
    Patch q = patch_of(5, {{900}});
    ssmooth(q, 5);
    EXPECT_EQ(q.at(1, 1), 100);
    EXPECT_EQ(q.at(3, 3), 36);  // 900 / 25
    EXPECT_EQ(q.at(4, 4), 0);

    // Halves round away from zero: 2 / 4 and 3 / 6 give 1, -2 / 4 gives -1.
    Patch r = patch_of(3, {{2, 0, 1}, {0, 0, 0}, {0, 0, -2}});
    ssmooth(r, 3);
    EXPECT_EQ(r.at(1, 1), 1);
    EXPECT_EQ(r.at(2, 1), 1);
    EXPECT_EQ(r.at(3, 3), -1);
    EXPECT_EQ(r.at(2, 2), 0);  // 1 / 9

    // nsmooth 1 or less changes nothing.
    for (int n : {1, 0, -3}) {
        Patch t = patch_of(3, {{7, 1, 2}, {3, 9, 4}, {5, 6, 8}});
        const std::vector<int> before = t.v;
        ssmooth(t, n);
        EXPECT_EQ(t.v, before) << n;
    }
}

TEST(Ssmooth1, KernelWeightsDividedByTheWeightsUsedOnlyWhereTheWindowIsCut) {
    // A kernel of ones: full windows give the plain sum, cut ones the mean.
    Kernel ones;
    ones.n = 3;
    ones.w.assign(9, 1.0f);
    Patch flat = patch_of(5, std::vector<std::vector<int>>(5, std::vector<int>(5, 10)));
    ssmooth1(flat, 3, ones);
    for (int b = 1; b <= 5; ++b)
        for (int a = 1; a <= 5; ++a) {
            const bool edge = a == 1 || a == 5 || b == 1 || b == 5;
            EXPECT_EQ(flat.at(a, b), edge ? 10 : 90) << a << "," << b;
        }

    // The kernel element (column - a + h + 1, row - b + h + 1): one weight
    // on the right-hand neighbour (kernel column 3, row 2) moves the patch
    // one column to the left; in the first column (window cut) the
    // neighbour's value divided by its weight, 1.
    Kernel right;
    right.n = 3;
    right.w.assign(9, 0.0f);
    right.w[static_cast<std::size_t>(1 * 3 + 2)] = 1.0f;
    Patch g = patch_of(4, {{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 200, 300, 400}, {5, 6, 7, 8}});
    ssmooth1(g, 3, right);
    EXPECT_EQ(g.at(2, 2), 30);
    EXPECT_EQ(g.at(3, 3), 400);
    EXPECT_EQ(g.at(1, 2), 20);
    EXPECT_EQ(g.at(1, 4), 6);
    EXPECT_EQ(g.at(2, 1), 3);

    // A normalised Gaussian keeps a flat patch flat, corners included.
    ConsoleCapture cap("");
    const Kernel k = gauskern(2.0f);
    Patch f = patch_of(15, std::vector<std::vector<int>>(15, std::vector<int>(15, 1000)));
    ssmooth1(f, k.n, k);
    for (int v : f.v) ASSERT_EQ(v, 1000);

    // Results rounded half away from zero: weights of 1/2 on the centre.
    Kernel half;
    half.n = 3;
    half.w.assign(9, 0.0f);
    half.w[4] = 0.5f;
    Patch h = patch_of(3, {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}});
    ssmooth1(h, 3, half);
    EXPECT_EQ(h.at(2, 2), 2);  // 1.5
    Patch hn = patch_of(3, {{0, 0, 0}, {0, -3, 0}, {0, 0, 0}});
    ssmooth1(hn, 3, half);
    EXPECT_EQ(hn.at(2, 2), -2);

    Patch same = patch_of(3, {{7, 1, 2}, {3, 9, 4}, {5, 6, 8}});
    const std::vector<int> before = same.v;
    ssmooth1(same, 1, ones);
    EXPECT_EQ(same.v, before);
}

// ---------------------------------------------------------------- chfind

// The chord tables used below: a plus of 5 pixels (half-height 1), a
// 13-pixel disc (half-height 2).
const std::vector<int> kPlus = {1, 3, 1};
const std::vector<int> kDisc = {1, 3, 5, 3, 1};

// A 9 x 9 patch (centre element 5, 5) of sky 100 with the given pixels set.
struct Px {
    int a, b, v;
};
Patch sky_patch(const std::vector<Px>& px) {
    Patch p;
    p.np = 9;
    p.v.assign(81, 100);
    for (const Px& q : px) p.at(q.a, q.b) = q.v;
    return p;
}

// No smoothing (a window of 1), the plus as object and connectivity
// aperture.
CheckSet unsmoothed_set(int imerad = 1) {
    CheckSet s;
    s.nsmooth = 1;
    s.iobjsm = 0;
    s.it = kPlus;
    s.irow = 1;
    s.itph = kPlus;
    s.irowph = 1;
    s.aperpix = 5.0f;
    s.smsig = 3.0f;
    s.imerad = imerad;
    return s;
}

TEST(Chfind, ClimbToTheSmoothedPeakAndTheApertureTestAfterAMove) {
    struct Case {
        const char* what;
        std::vector<Px> px;
        int imerad;
        float bigthres;
        bool keep;
        int di, dj;
    };
    // The plus around each peak is kept at 300 or more, so that the
    // connectivity (threshold 1.5 x the sky of 100) passes.
    const std::vector<Px> centre = {{5, 5, 500}, {4, 5, 300}, {6, 5, 300}, {5, 4, 300}, {5, 6, 300}};
    // A ridge along row 5 rising to the right: 300 at the centre, 400, 500
    // (peak two pixels away), then 400.
    const std::vector<Px> two = {{5, 5, 300}, {6, 5, 400}, {7, 5, 500}, {8, 5, 400}, {7, 4, 300}, {7, 6, 300}};
    // The same rising on to 600 three pixels away.
    const std::vector<Px> three = {{5, 5, 300}, {6, 5, 400}, {7, 5, 500}, {8, 5, 600}, {9, 5, 500}, {8, 4, 300}, {8, 6, 300}};
    // From the neighbour (6, 5) the first brighter pixel in scan order is
    // (7, 4) at 450, although (7, 6) at 900 is brighter.
    const std::vector<Px> first = {{5, 5, 300}, {6, 5, 400}, {7, 4, 450}, {7, 6, 900}, {7, 3, 300}, {7, 5, 300}, {6, 4, 300}, {8, 4, 300}};
    // Two equal brightest neighbours: the first in scan order, (4, 4), wins.
    const std::vector<Px> equal = {{5, 5, 300}, {4, 4, 400}, {6, 6, 400}, {3, 4, 300}, {5, 4, 300}, {4, 3, 300},
                                   {4, 5, 300}, {5, 6, 300}, {7, 6, 300}, {6, 5, 300}, {6, 7, 300}};
    const std::vector<Case> cases = {
        {"the centre is its own peak", centre, 1, 2.0f, true, 0, 0},
        {"no move: no aperture test, whatever bigthres", centre, 1, 100.0f, true, 0, 0},
        {"peak two pixels away, aperture mean 3.8 > 2", two, 1, 2.0f, true, 2, 0},
        {"aperture mean 3.8 not above 3.8", two, 1, 3.8f, false, 0, 0},
        {"aperture mean 3.8 not above 4", two, 1, 4.0f, false, 0, 0},
        {"peak three pixels away, two scans", three, 1, 2.0f, false, 0, 0},
        {"peak three pixels away, two scans (imerad 2)", three, 2, 2.0f, false, 0, 0},
        {"peak three pixels away, three scans", three, 3, 2.0f, true, 3, 0},
        {"the first brighter pixel of a scan", first, 1, 2.0f, true, 2, -1},
        {"the first of equal neighbours", equal, 1, 2.0f, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p = sky_patch(c.px);
        const std::vector<int> before = p.v;
        int di = 77, dj = 77;
        const bool keep = chfind(p, c.bigthres, 1.5f, 100.0f, 10.0f, unsmoothed_set(c.imerad), di, dj);
        EXPECT_EQ(keep, c.keep);
        if (c.keep) {
            EXPECT_EQ(di, c.di);
            EXPECT_EQ(dj, c.dj);
        }
        EXPECT_EQ(p.v, before);  // nothing smoothed with a window of 1
    }
}

TEST(Chfind, ConnectivityCountsLowPixelsAroundThePeak) {
    struct Case {
        const char* what;
        bool disc;                   // the 13-pixel disc (icrit 2), else the plus (icrit 1)
        std::vector<Px> low;         // pixels at the sky (ratio 1 < 1.5)
        bool keep;
    };
    const std::vector<Case> cases = {
        {"plus, none low", false, {}, true},
        {"plus, one side low", false, {{6, 5, 100}}, false},
        {"plus, a corner outside it low", false, {{6, 6, 100}}, true},
        {"plus, a pixel at 150 (ratio 1.5) is not low", false, {{5, 4, 150}}, true},
        {"plus, a pixel at 149 is low", false, {{5, 4, 149}}, false},
        {"disc, one low", true, {{7, 5, 100}}, true},
        {"disc, two low", true, {{7, 5, 100}, {5, 3, 100}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A peak of 900 with everything within two pixels at 300.
        std::vector<Px> px;
        for (int b = 3; b <= 7; ++b)
            for (int a = 3; a <= 7; ++a) px.push_back({a, b, 300});
        px.push_back({5, 5, 900});
        for (const Px& q : c.low) px.push_back(q);
        Patch p = sky_patch(px);
        CheckSet s = unsmoothed_set();
        if (c.disc) {
            s.it = kDisc;
            s.irow = 2;
        }
        int di = 0, dj = 0;
        EXPECT_EQ(chfind(p, 1.5f, 1.5f, 100.0f, 10.0f, s, di, dj), c.keep);
    }
}

TEST(Chfind, BrightPeaksAreJudgedOnTheUnsmoothedPatch) {
    // A peak of 1000 with one side pixel at the sky: the box of 3 fills the
    // hole (its smoothed value is 333), so only the unsmoothed copy rejects
    // it.  The copy is used when the centre stands smsig x sig above the
    // sky: 900 >= 3 x 10 and 3 x 300, but not 3 x 301 or 3 x 400.
    std::vector<Px> px;
    for (int b = 4; b <= 6; ++b)
        for (int a = 4; a <= 6; ++a) px.push_back({a, b, 400});
    px.push_back({5, 5, 1000});
    px.push_back({6, 5, 100});
    struct Case {
        float sig;
        bool keep;
    };
    for (const Case& c : std::vector<Case>{{10.0f, false}, {400.0f, true}, {300.0f, false}, {301.0f, true}}) {
        SCOPED_TRACE("sig " + std::to_string(c.sig));
        Patch p = sky_patch(px);
        CheckSet s = unsmoothed_set();
        s.nsmooth = 3;
        s.iobjsm = 0;
        int di = 9, dj = 9;
        EXPECT_EQ(chfind(p, 1.5f, 1.5f, 100.0f, c.sig, s, di, dj), c.keep);
        EXPECT_EQ(di, 0);
        EXPECT_EQ(dj, 0);
        // The patch is left smoothed by the box.
        EXPECT_EQ(p.at(5, 5), 433);  // (1000 + 100 + 7 x 400) / 9
        EXPECT_EQ(p.at(6, 5), 333);
    }
}

TEST(Chfind, KernelSmoothingAndABoxForIobjsm0) {
    // The same patch smoothed by the check and by ssmooth1 / ssmooth.
    ConsoleCapture cap("");
    const Kernel k = weightkern(3);
    std::vector<Px> px = {{5, 5, 900}, {4, 5, 500}, {6, 5, 700}, {5, 4, 600}, {5, 6, 400}, {6, 6, 300}};
    for (int iobjsm : {1, 0}) {
        SCOPED_TRACE("iobjsm " + std::to_string(iobjsm));
        Patch p = sky_patch(px), ref = sky_patch(px);
        CheckSet s = unsmoothed_set();
        s.nsmooth = 3;
        s.iobjsm = iobjsm;
        s.kernel = &k;
        int di = 0, dj = 0;
        chfind(p, 1.5f, 1.2f, 100.0f, 10.0f, s, di, dj);
        if (iobjsm == 0)
            ssmooth(ref, 3);
        else
            ssmooth1(ref, 3, k);
        EXPECT_EQ(p.v, ref.v);
    }
    // The two smoothings differ on this patch, so the comparison above
    // tells them apart.
    Patch a = sky_patch(px), b = sky_patch(px);
    ssmooth(a, 3);
    ssmooth1(b, 3, k);
    EXPECT_NE(a.v, b.v);
}

}  // namespace
