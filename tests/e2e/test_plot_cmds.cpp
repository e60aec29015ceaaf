// Plots from the command loop: "pend", and the C2 plot that a photometry
// command draws on the hard-copy device.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

TEST(PlotCmds, PendWithNothingOpenDoesNothing) {
    TempDir dir;
    const XovRun r = run_xov(dir, "pend\npend\nstop\n");
    EXPECT_EQ(r.status, 0);
    // Each "pend" is handled without a word: the next prompt follows.
    const int p1 = xovtest::find_line(r.lines, "xov  1>> ");
    ASSERT_GE(p1, 0) << r.output;
    ASSERT_LT(p1 + 2, static_cast<int>(r.lines.size())) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(p1) + 1], "xov  2>> ");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(p1) + 2].rfind("xov  3>>   ...Exit xov:", 0), 0u) << r.output;
}

// A 200 x 200 picture of nine stars on a sky of 1000 with a little noise.
void write_field(const TempDir& dir) {
    constexpr int kN = 200;
    std::vector<xovtest::Star> stars;
    for (int k = 0; k < 9; ++k) stars.push_back({40.0 + 60.0 * (k % 3), 40.0 + 60.0 * (k / 3), 40000.0 + 10000.0 * k});
    xovtest::Picture pict = xovtest::noisy_field(kN, kN, 3, stars);
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
}

TEST(PlotCmds, AuphPlotOnTheHardCopyDeviceLeavesItsFile) {
    TempDir dir;
    write_field(dir);
    // Name, comment, largest diameter and reference star by default; the
    // plot on the hard-copy device ("p"); no aperture plot.
    const XovRun r = run_xov(dir, "rdis 1 field\nfind 1 a c\n0.5\n0\nauph 1\nstars\nnine\n\n\np\nn\nstop\n",
                             {"XOV_PLOT_LOG=" + dir.file("plot.log")});
    EXPECT_EQ(r.status, 0);
    const int q = xovtest::find_line(r.lines, "  Do you want PLOT of classifier vs mag? y=dflt/n/p:   +++ pc2 output name  stars.pc2 stars");
    ASSERT_GE(q, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(q) + 1], "  Plot file is named stars.pc2          ...");
    EXPECT_EQ(dir.read("stars.pc2").substr(0, 4), "%!PS");
    EXPECT_FALSE(dir.exists("stars.pc2.ps"));
    EXPECT_TRUE(dir.exists("stars.phm"));
    const std::vector<std::string> log = xovtest::split_lines(dir.read("plot.log"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "pgbeg \"stars.pc2/ps\"");
    EXPECT_EQ(log.back(), "pgend");
}

}  // namespace
