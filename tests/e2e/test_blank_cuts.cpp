// Cuts through a frame with pixels without a value: the real M51 frame
// written as a real picture with a 50 x 50 block and a column of NaN.  A
// profile point is the mean of its valued pixels; a point with none is no
// point; the plot's y range comes from the valued points.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/blankframe.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::plot_env;
using xovtest::plot_log_of;
using xovtest::read_plot_dump;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// A profile point: its abscissa and value.
struct Point {
    float x;
    double y;
};

// The nan-aware mean of the valued pixels of a band, one point per pixel
// along the profile; points without a valued pixel left out.
std::vector<Point> band_truth(const xovtest::RealPicture& f, int lo, int hi, bool rows) {
    std::vector<Point> out;
    const int n = static_cast<int>(rows ? f.n1 : f.n2);
    for (int k = 1; k <= n; ++k) {
        double s = 0;
        int c = 0;
        for (int b = lo; b <= hi; ++b) {
            const double v = rows ? f.at(k, b) : f.at(b, k);
            if (std::isnan(v)) continue;
            s += v;
            ++c;
        }
        if (c > 0) out.push_back({static_cast<float>(k), s / c});
    }
    return out;
}

std::string one_decimal(double v) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(1);
    o << v;
    return o.str();
}

// The y range the plot opens with: hundreds around the smallest and
// largest value (the smallest starts at 40000, the largest at 0).
std::string yrange(const std::vector<Point>& p) {
    double lo = 40000, hi = 0;
    for (const Point& q : p) {
        lo = std::min(lo, q.y);
        hi = std::max(hi, q.y);
    }
    return one_decimal(100.0 * std::trunc(static_cast<float>(lo) / 100.0f)) + " " +
           one_decimal(100.0 * (std::trunc(static_cast<float>(hi) / 100.0f) + 1));
}

TEST(BlankCuts, BandsAcrossTheBlankBlockAndColumnAverageTheValuedPixels) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixnan.fits")), 0);
    const xovtest::RealPicture f = xovtest::read_fits_real(dir.file("pixnan.fits"));
    ASSERT_EQ(f.status, 0);
    struct Case {
        const char* cmd;  // the command line
        const char* file;  // the dump of its profile
        int lo, hi;
        bool rows;
    };
    const std::vector<Case> cases{
        {"rowp 1 320 330 ", "r_in", 320, 330, true},     // inside the block: its columns have no point
        {"rowp 1 340 360 ", "r_edge", 340, 360, true},   // half in the block: the rows beyond it only
        {"colp 1 90 110 ", "c_col", 90, 110, false},     // across the blank column
        {"colp 1 300 302 ", "c_block", 300, 302, false}, // along the block's edge
    };
    std::string script = "rdis 1 pixnan\n", keys;
    for (const Case& c : cases) {
        script += std::string(c.cmd) + "\n" + c.file + "\n";
        keys += "100 100 w\n100 100 q\n";
    }
    dir.write("keys.txt", keys);
    const XovRun r = run_xov(dir, script + "stop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> env = plot_log_of(dir, "pgenv");
    ASSERT_EQ(env.size(), cases.size()) << r.output;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.cmd);
        const std::vector<Point> want = band_truth(f, c.lo, c.hi, c.rows);
        const xovtest::PlotDump d = read_plot_dump(dir, c.file);
        ASSERT_EQ(d.y.size(), want.size()) << r.output;
        for (std::size_t q = 0; q < want.size(); ++q) {
            ASSERT_EQ(d.x[q], want[q].x) << q;
            ASSERT_NEAR(d.y[q], want[q].y, 2e-5 * std::fabs(want[q].y) + 1e-4) << q;
        }
        EXPECT_EQ(env[k], "pgenv " + one_decimal(want.front().x) + " " + one_decimal(want.back().x) + " " + yrange(want) + " 0 0");
    }
}

TEST(BlankCuts, ACutThroughTheBlockHasNoPointsThereAndAllBlankBandsSaySo) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("pixnan.fits")), 0);
    const xovtest::RealPicture f = xovtest::read_fits_real(dir.file("pixnan.fits"));
    ASSERT_EQ(f.status, 0);
    dir.write("keys.txt", "10 100 w\n10 100 q\n");
    // Along row 325 from I 280 to 380: samples fall on whole pixels, the
    // block's 50 among them have no value.  Then the blank column alone.
    const XovRun r = run_xov(dir, "rdis 1 pixnan\nptsp 1 280 325 380 325\npts\ncolp 1 100 100\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const xovtest::PlotDump d = read_plot_dump(dir, "pts");
    std::vector<Point> want;
    for (int k = 1; k <= 100; ++k)
        if (!std::isnan(f.at(280 + k, 325))) want.push_back({static_cast<float>(k), f.at(280 + k, 325)});
    ASSERT_EQ(want.size(), 50u);
    ASSERT_EQ(d.y.size(), want.size());
    for (std::size_t q = 0; q < want.size(); ++q) {
        EXPECT_EQ(d.x[q], want[q].x) << q;
        EXPECT_NEAR(d.y[q], want[q].y, 1e-3) << q;
    }
    EXPECT_NE(r.output.find("  *** only pixels without a value (blank) there: nothing measured ***"), std::string::npos) << r.output;
    EXPECT_EQ(plot_log_of(dir, "pgenv").size(), 1u) << r.output;
}

}  // namespace

namespace {

// A pixel the written file holds without a value: NaN, or the lowest
// 32-bit value that a writer without a BLANK card leaves there.
bool no_value(double v) { return std::isnan(v) || v == -2147483648.0; }

// A long-slit spectrum of 40 x 30 reals, dispersion along J: object
// columns 18..22, sky windows 5..14 and 26..35 on a sky of -5 (a frame
// already sky-subtracted once) with a slope; blank pixels in the object
// window, in a sky window and across the whole object at J 18.
constexpr int kSi = 40, kSj = 30;
bool slit_blank(int i, int j) { return (i == 20 && j == 15) || (i == 7 && j == 16) || (j == 18 && i >= 18 && i <= 22); }
double slit_pixel(int i, int j) {
    const double skyv = -5.0 + 0.1 * j + (i % 3);
    return i >= 18 && i <= 22 ? skyv + 100.0 * j : skyv;
}

void write_slit(const TempDir& dir) {
    xovtest::FitsUnit u;
    u.w = kSi;
    u.h = kSj;
    u.bitpix = FLOAT_IMG;
    u.real = [](int i, int j) { return slit_blank(i, j) ? std::nan("") : std::round(slit_pixel(i, j)); };
    ASSERT_EQ(xovtest::write_fits(dir.file("slit.fits"), {u}), 0);
}

TEST(BlankCuts, SpectrumAndSlitSkyLeaveBlankPixelsOut) {
    TempDir dir;
    write_slit(dir);
    dir.write("keys.txt", "15 1 w\n15 1 q\n");
    const XovRun r = run_xov(dir,
                             "rdis 1 slit\nxspy 1\n18 22\n5 14\n26 35\n11 20\nsp\n"
                             "sksy 1\n5 14\n26 35\n11 20\nwdis 1 sub\nsub\nstop\n",
                             plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const xovtest::RealPicture f = xovtest::read_fits_real(dir.file("slit.fits"));
    // The spectrum: the object's valued pixels' mean times its width, less
    // the width times the valued sky pixels' mean; J 18 has no object pixel.
    std::vector<Point> want;
    for (int j = 11; j <= 20; ++j) {
        double o = 0, s = 0;
        int no = 0, ns = 0;
        for (int i = 5; i <= 35; ++i) {
            const double v = f.at(i, j);
            if (std::isnan(v)) continue;
            if (i >= 18 && i <= 22) o += v, ++no;
            if (i <= 14 || i >= 26) s += v, ++ns;
        }
        if (no > 0) want.push_back({static_cast<float>(j), 5.0 * (o / no - s / ns)});
    }
    const xovtest::PlotDump d = read_plot_dump(dir, "sp");
    ASSERT_EQ(d.y.size(), want.size()) << r.output;
    for (std::size_t q = 0; q < want.size(); ++q) {
        EXPECT_EQ(d.x[q], want[q].x) << q;
        EXPECT_NEAR(d.y[q], want[q].y, 1e-3) << q;
    }
    // The sky subtraction: blank pixels stay blank, the others lose their
    // row's rounded sky (the valued sky pixels' mean).
    const xovtest::RealPicture out = xovtest::read_fits_real(dir.file("sub.fits"));
    ASSERT_EQ(out.status, 0) << r.output;
    for (int j = 11; j <= 20; ++j) {
        double s = 0;
        int ns = 0;
        for (int i = 5; i <= 35; ++i)
            if ((i <= 14 || i >= 26) && !std::isnan(f.at(i, j))) s += f.at(i, j), ++ns;
        const double isky = std::round(s / ns);
        for (int i = 5; i <= 35; ++i) {
            if (slit_blank(i, j)) {
                EXPECT_TRUE(no_value(out.at(i, j))) << i << "," << j << " holds " << out.at(i, j);
            } else {
                EXPECT_EQ(out.at(i, j), f.at(i, j) - isky) << i << "," << j;
            }
        }
    }
}

}  // namespace
