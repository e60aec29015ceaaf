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
