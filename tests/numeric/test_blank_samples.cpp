// Samples, windows, rows and row skies with blank pixels (pixels without a
// value): every estimate gives the figures of the valued pixels alone, and
// a region of blank pixels only measures nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/boxes.h"
#include "common/frames.h"
#include "common/marks.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"
#include "numeric/segments.h"
#include "numeric/stripsky.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Est {
    int nz3 = -1, niter = -1;
    float mean = 0, median = 0, mode = 0, sigma = 0, skew = 0, onemean = 0;
};

void expect_same(const Est& got, const Est& want, const std::string& what) {
    EXPECT_EQ(got.nz3, want.nz3) << what;
    EXPECT_EQ(got.niter, want.niter) << what;
    EXPECT_EQ(got.mean, want.mean) << what;
    EXPECT_EQ(got.median, want.median) << what;
    EXPECT_EQ(got.mode, want.mode) << what;
    EXPECT_EQ(got.sigma, want.sigma) << what;
}

// mmm on the reals of v.
Est on_reals(const std::vector<std::int32_t>& v) {
    std::vector<float> z(v.begin(), v.end());
    Est e;
    float rej = 0;
    mmm(z, static_cast<int>(z.size()), e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean);
    return e;
}

// A sky of `level` with noise and a few stars, n values.
std::vector<std::int32_t> sky_sample(int n, double level, double sg, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(level, sg);
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = static_cast<std::int32_t>(std::lround(noise(rng)));
    for (int k = 0; k < n / 20; ++k) v[static_cast<std::size_t>(rng() % v.size())] += 500 + 37 * k;
    return v;
}

// v with `blanks` blank pixels spread through it.
std::vector<std::int32_t> with_blanks(const std::vector<std::int32_t>& v, int blanks) {
    std::vector<std::int32_t> out = v;
    std::mt19937 rng(7);
    for (int k = 0; k < blanks; ++k) out.insert(out.begin() + static_cast<std::ptrdiff_t>(rng() % (out.size() + 1)), kBlankPixel);
    return out;
}

// Every entry of the estimator gives, on a sample with blank pixels, what
// mmm gives on the valued values alone; a sample of blanks only is no
// sample.
TEST(MmmBlanks, EveryEntryLeavesBlankPixelsOut) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> valued;
        int blanks;
    };
    const std::vector<Case> cases = {
        {"sky of 100 with stars, a few blanks", sky_sample(400, 100.0, 8.0, 1), 3},
        {"sky of 30000, half as many blanks", sky_sample(600, 30000.0, 170.0, 2), 300},
        {"five values, one blank", {90, 95, 100, 102, 400}, 1},
        {"a flat patch among blanks", std::vector<std::int32_t>(12, 250), 13},
        {"blanks outnumber a sky many times", sky_sample(60, 1000.0, 30.0, 3), 600},
    };
    for (const Case& c : cases) {
        const Est want = on_reals(c.valued);
        const std::vector<std::int32_t> b = with_blanks(c.valued, c.blanks);
        const int n = static_cast<int>(b.size());
        float rej = 0;
        {
            Est e;
            std::vector<float> z(b.begin(), b.end());
            mmm(z, n, e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean);
            expect_same(e, want, std::string("mmm: ") + c.what);
            EXPECT_TRUE(std::is_sorted(z.begin(), z.end())) << c.what;
        }
        {
            Est e;
            std::vector<std::int32_t> v = b;
            std::vector<float> z(b.size());
            mmm_pixels(v, n, z, e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean);
            expect_same(e, want, std::string("mmm_pixels: ") + c.what);
        }
        {
            // As three runs, and as one.
            for (int parts : {1, 3}) {
                Est e;
                std::vector<PixelRun> runs;
                const int len = n / parts;
                for (int k = 0; k < parts; ++k) runs.push_back({b.data() + k * len, k + 1 == parts ? n - k * len : len});
                std::vector<float> z(b.size());
                mmm_pixel_runs(runs, n, z, e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean);
                expect_same(e, want, std::string("mmm_pixel_runs: ") + c.what);
            }
        }
        {
            std::vector<std::int32_t> s = b;
            std::sort(s.begin(), s.end());
            Est e;
            std::vector<float> z(b.size());
            ASSERT_TRUE(mmm_sorted_pixels(s, n, z, e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean));
            expect_same(e, want, std::string("mmm_sorted_pixels: ") + c.what);
            Est w;
            ASSERT_TRUE(mmm_sorted_whole(s, n, w.nz3, w.mean, w.median, w.mode, w.sigma, w.skew, rej, w.niter, 1.0f, w.onemean));
            expect_same(w, want, std::string("mmm_sorted_whole: ") + c.what);
        }
    }
}

TEST(MmmBlanks, BlankPixelsOnlyAreNoSample) {
    std::vector<std::int32_t> v(9, kBlankPixel);
    std::vector<float> z(v.begin(), v.end());
    Est e;
    float rej = 0;
    mmm(z, 9, e.nz3, e.mean, e.median, e.mode, e.sigma, e.skew, rej, e.niter, 1.0f, e.onemean);
    EXPECT_EQ(e.nz3, 0);
    EXPECT_EQ(e.mode, kNoSky);
    EXPECT_EQ(e.sigma, kNoSky);
    Est p;
    mmm_pixels(v, 9, z, p.nz3, p.mean, p.median, p.mode, p.sigma, p.skew, rej, p.niter, 1.0f, p.onemean);
    EXPECT_EQ(p.nz3, 0);
    EXPECT_EQ(p.mode, kNoSky);
    Est w;
    ASSERT_TRUE(mmm_sorted_whole(v, 9, w.nz3, w.mean, w.median, w.mode, w.sigma, w.skew, rej, w.niter, 1.0f, w.onemean));
    EXPECT_EQ(w.nz3, 0);
    EXPECT_EQ(w.mode, kNoSky);
}

// A 40 x 36 frame: a noisy sky of 1000 with a star, a blank block at
// I 11..20, J 5..14 and the whole column 30 blank.
class PstatBlanks : public ::testing::Test {
protected:
    xovtest::Picture pic_{40, 36, 3};
    Pics p = pic_.p();
    static bool blank(int i, int j) { return i == 30 || (i >= 11 && i <= 20 && j >= 5 && j <= 14); }

    void SetUp() override {
        box = box_t{};
        pic_.noise(1000.0, 12.0, -124);
        pic_.star(25.0, 20.0, 3000.0, 1.5);
        for (int j = 1; j <= 36; ++j)
            for (int i = 1; i <= 40; ++i)
                if (blank(i, j)) pic_.at(i, j) = kBlankPixel;
    }
    void TearDown() override { box = box_t{}; }

    std::vector<std::int32_t> valued(int i1, int i2, int j1, int j2) {
        std::vector<std::int32_t> v;
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i)
                if (!blank(i, j)) v.push_back(pic_.at(i, j));
        return v;
    }
};

// Windows, rows and columns across the blanks give their valued pixels'
// figures; those of blank pixels only say so when printing, say nothing
// when silent, and leave the results alone.
TEST_F(PstatBlanks, FiguresOfTheValuedPixels) {
    struct Case {
        const char* what;
        int kx1, ky1, kx2, ky2, ipar;
        int i1, i2, j1, j2;  // the region
    };
    const std::vector<Case> cases = {
        {"window across the block, average", 5, 3, 35, 20, 0, 5, 35, 3, 20},
        {"window across the block, mode", 5, 3, 35, 20, 1, 5, 35, 3, 20},
        {"window across the block, silent mode", 5, 3, 35, 20, -1, 5, 35, 3, 20},
        {"row 10 across block and column, average", 10, 0, 0, 0, 8, 1, 40, 10, 10},
        {"row 10, mode", 10, 0, 0, 0, 9, 1, 40, 10, 10},
        {"column 15 across the block, mode", 15, 0, 0, 0, 7, 15, 15, 1, 36},
        {"column 15, average", 15, 0, 0, 0, 6, 15, 15, 1, 36},
    };
    for (const Case& c : cases) {
        const std::vector<std::int32_t> v = valued(c.i1, c.i2, c.j1, c.j2);
        float ave = -1, sig = -1;
        int npix = -1;
        ConsoleCapture cap("");
        pstat(1, c.kx1, c.ky1, c.kx2, c.ky2, ave, sig, npix, c.ipar, p);
        const std::string text = cap.output();
        EXPECT_EQ(text.find("***"), std::string::npos) << c.what << "\n" << text;
        if (c.ipar % 2 == 0) {
            double s = 0, ss = 0;
            for (std::int32_t x : v) s += x;
            const double mean = s / static_cast<double>(v.size());
            for (std::int32_t x : v) ss += (x - mean) * (x - mean);
            EXPECT_EQ(npix, static_cast<int>(v.size())) << c.what;
            EXPECT_NEAR(ave, mean, 1e-3) << c.what;
            EXPECT_NEAR(sig, std::sqrt(ss / static_cast<double>(v.size() - 1)), 1e-3) << c.what;
            const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
            ASSERT_NE(text.find("MAX:"), std::string::npos) << c.what << "\n" << text;
            ASSERT_NE(text.find("MIN:"), std::string::npos) << c.what << "\n" << text;
            EXPECT_EQ(std::stoi(text.substr(text.find("MAX:") + 4)), *hi) << c.what << "\n" << text;
            EXPECT_EQ(std::stoi(text.substr(text.find("MIN:") + 4)), *lo) << c.what << "\n" << text;
        } else {
            const Est want = on_reals(v);
            EXPECT_EQ(ave, want.mode) << c.what;
            EXPECT_EQ(sig, want.sigma) << c.what;
            EXPECT_EQ(npix, want.nz3) << c.what;
            EXPECT_EQ(text.empty(), c.ipar < 0) << c.what;
        }
    }
}

TEST_F(PstatBlanks, BlankPixelsOnlyMeasureNothing) {
    struct Case {
        const char* what;
        int kx1, ky1, kx2, ky2, ipar;
        std::string text;
    };
    const std::string only = std::string(kOnlyBlankPixels) + "\n";
    const std::vector<Case> cases = {
        {"window inside the block, average", 12, 6, 19, 13, 0, only},
        {"window inside the block, mode", 12, 6, 19, 13, 1, only},
        {"window inside the block, silent", 12, 6, 19, 13, -1, ""},
        {"blank column, average", 30, 0, 0, 0, 6, only},
        {"blank column, mode", 30, 0, 0, 0, 7, only},
        {"blank column, silent mode", 30, 0, 0, 0, -7, ""},
        {"one blank pixel", 30, 3, 30, 3, 0, only},
    };
    for (const Case& c : cases) {
        float ave = -1, sig = -1;
        int npix = -1;
        ConsoleCapture cap("");
        pstat(1, c.kx1, c.ky1, c.kx2, c.ky2, ave, sig, npix, c.ipar, p);
        EXPECT_EQ(cap.output(), c.text) << c.what;
        EXPECT_EQ(ave, -1.0f) << c.what;
        EXPECT_EQ(sig, -1.0f) << c.what;
        EXPECT_EQ(npix, -1) << c.what;
    }
    // The sky of a window for the flattenings likewise.
    float ave = -1, sig = -1;
    int npix = -1;
    ConsoleCapture cap("");
    pstat_sky(1, 11, 5, 20, 14, ave, sig, npix, -1, p);
    EXPECT_EQ(cap.output(), "");
    EXPECT_EQ(npix, -1);
    EXPECT_EQ(line_mode(p, 1, 15, true), on_reals(valued(15, 15, 1, 36)).mode);
}

// The strip sky leaves rows of blank pixels only out: its rows and total
// are those of the valued rows.
TEST(StripSkyBlanks, RowsOfBlankPixelsOnlyTakeNoPart) {
    xovtest::Picture pic(50, 40, 2);
    pic.noise(500.0, 9.0, -7);
    for (int j = 11; j <= 20; ++j)
        for (int i = 1; i <= 50; ++i) pic.at(i, j) = kBlankPixel;
    // 20 rows 2, 4, ..., 40: rows 12 .. 20 (5 of them) are blank.
    float sky = 0, sig = 0;
    ConsoleCapture cap("");
    stripsky(1, 1, 1, 50, 40, 20, sky, sig, 0, pic.p());
    const std::string text = cap.output();
    EXPECT_EQ(text.rfind("  Sky from 15 rows: ", 0), 0u) << text;
    EXPECT_NEAR(sky, 500.0f, 3.0f);
    EXPECT_NEAR(sig, 9.0f, 1.5f);
}

// "gsky" on a picture of blank pixels only: every row says so, no row is
// measured, and there is no noise-to-sky ratio to print.
TEST(StripSkyBlanks, PictureOfBlankPixelsOnly) {
    xovtest::Picture pic(30, 40, 2);
    pic.fill(kBlankPixel);
    std::array<int, 5> args{1, 0, 0, 0, 0};
    ConsoleCapture cap("");
    stripmode(std::span<int, 5>(args), pic.p());
    const std::string text = cap.output();
    std::string want;
    for (int k = 0; k < 20; ++k) want += std::string(kOnlyBlankPixels) + "\n";
    EXPECT_EQ(text.substr(0, want.size()), want);
    EXPECT_NE(text.find("  Sky from  0 rows: "), std::string::npos) << text;
    EXPECT_EQ(text.find("sig/mode"), std::string::npos) << text;
}

// The row sky of a frame with blank columns is that of the frame with
// those columns cut out: the same rows, counts and figures.
TEST(RowSkyBlanks, SameAsWithTheBlankColumnsCutOut) {
    const int nv = 50, cut = 100, kept = 300;
    xovtest::Picture full(kept + cut, nv, 2), alone(kept, nv, 2);
    full.noise(800.0, 11.0, -31);
    for (int j = 1; j <= nv; ++j) {
        int k = 0;
        for (int i = 1; i <= kept + cut; ++i) {
            if (i > 120 && i <= 120 + cut) {
                full.at(i, j) = kBlankPixel;
                continue;
            }
            alone.at(++k, j) = full.at(i, j);
        }
    }
    bstarxy.nbstar = 0;
    // The two pictures share the frame table: each call sizes frame 1.
    auto sized = [&](xovtest::Picture& q) {
        pic.nii(1) = q.nu;
        pic.njj(1) = q.nv;
        return q.p();
    };
    for (int nrow : {10, 25}) {
        float s1 = 0, g1 = 0, s2 = 0, g2 = 0;
        std::string t1, t2;
        {
            ConsoleCapture cap("");
            rowskyval(-1, 0, nrow, 1, kept + cut, s1, g1, sized(full));
            t1 = cap.output();
        }
        {
            ConsoleCapture cap("");
            rowskyval(-1, 0, nrow, 1, kept, s2, g2, sized(alone));
            t2 = cap.output();
        }
        EXPECT_EQ(s1, s2) << nrow;
        EXPECT_EQ(g1, g2) << nrow;
        // The row lines after the first (which names the frame's width).
        EXPECT_EQ(t1.substr(t1.find('\n')), t2.substr(t2.find('\n'))) << t1 << "\n" << t2;
    }
    float s1 = 0, g1 = 0, s2 = 0, g2 = 0;
    EXPECT_EQ(wholerowsky(1, s1, g1, sized(full)), kept * nv);
    EXPECT_EQ(wholerowsky(1, s2, g2, sized(alone)), kept * nv);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(g1, g2);
}

// The mean and sigma of integers leave blank pixels out; with nothing but
// blanks every output stays as it was.
TEST(AvsigBlanks, FiguresOfTheValuedValues) {
    struct Case {
        const char* what;
        std::vector<int> x;
        float ave, sig;
        int imax, imin;
    };
    const std::vector<Case> cases = {
        {"a blank first", {kBlankPixel, 10, 12, 14}, 12.0f, 2.0f, 14, 10},
        {"blanks inside and last", {7, kBlankPixel, 9, kBlankPixel}, 8.0f, std::sqrt(2.0f), 9, 7},
        {"one value among blanks (sigma kept)", {kBlankPixel, 5, kBlankPixel}, 5.0f, -3.0f, 5, 5},
        {"blanks only", {kBlankPixel, kBlankPixel}, -3.0f, -3.0f, -3, -3},
    };
    for (const Case& c : cases) {
        float ave = -3.0f, sig = -3.0f;
        int imax = -3, imin = -3;
        avsig(c.x, ave, sig, imax, imin, static_cast<int>(c.x.size()));
        EXPECT_FLOAT_EQ(ave, c.ave) << c.what;
        EXPECT_FLOAT_EQ(sig, c.sig) << c.what;
        EXPECT_EQ(imax, c.imax) << c.what;
        EXPECT_EQ(imin, c.imin) << c.what;
    }
}

// A line sampled across a blank pixel: a sample is blank exactly where the
// blank pixel is one of its neighbours with a weight, and the others are
// the flat level.
TEST(MklineBlanks, SamplesTouchingABlankPixelAreBlank) {
    xovtest::Picture pic(12, 12, 1);
    pic.fill(100);
    pic.at(5, 5) = kBlankPixel;
    struct Case {
        int x1, y1, x2, y2;
    };
    for (const Case c : {Case{1, 5, 12, 5}, Case{1, 4, 12, 6}, Case{2, 1, 8, 12}, Case{1, 1, 12, 12}}) {
        std::vector<float> line(40, 0.0f);
        int npt = 0;
        mkline(c.x1, c.y1, c.x2, c.y2, npt, 40, line, 12, 12, pic.frame(), 12, 12);
        ASSERT_GT(npt, 5);
        const float len = std::sqrt(static_cast<float>((c.x2 - c.x1) * (c.x2 - c.x1) + (c.y2 - c.y1) * (c.y2 - c.y1)));
        const float di = static_cast<float>(c.x2 - c.x1) / len, dj = static_cast<float>(c.y2 - c.y1) / len;
        float x = static_cast<float>(c.x1), y = static_cast<float>(c.y1);
        int blanks = 0;
        for (int k = 0; k < npt; ++k) {
            x += di;
            y += dj;
            const bool touches = std::fabs(x - 5.0f) < 1.0f && std::fabs(y - 5.0f) < 1.0f;
            if (touches) {
                EXPECT_EQ(line[static_cast<std::size_t>(k)], kBlankReal) << c.x1 << "," << c.y1 << " sample " << k;
                ++blanks;
            } else {
                EXPECT_NEAR(line[static_cast<std::size_t>(k)], 100.0f, 1e-3f) << c.x1 << "," << c.y1 << " sample " << k;
            }
        }
        if (c.y1 == c.y2) {
            EXPECT_EQ(blanks, 1);
        }
    }
}

}  // namespace
