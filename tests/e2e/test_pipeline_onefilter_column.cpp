// The survey pipeline with a warm column in one filter's exposure only (no
// mask file marks it): the chip's list, found on both filters together,
// puts the entries of faint stars 2 to 3 pixels beside it onto the column
// in that filter, and its light would be read as theirs (15 mag for stars
// of 20 in the other filter).  No entry of that filter centred on the
// column carries a magnitude; the stars away from it keep theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kDx = 6.0, kDy = -3.0;  // r's pixels from g's
constexpr int kColumn = 200;             // r's warm column, chip 1

TEST(PipelineOneFilterColumn, NoMagnitudeFromTheColumnsLight) {
    xovtest::Mosaic m = xovtest::two_filters("HC", 2, kSide, kSide, kDx, kDy);
    m.sky = 1000.0;
    m.gain = 1.0;
    // 1500 above the sky along all of column 200 of r's first chip.
    m.bad_areas = {{1, kColumn, kColumn, 1, kSide, 1.0, 1500.0, 2}};
    std::mt19937 g(2121u);
    std::vector<std::pair<double, double>> near;  // the faint stars, in r's pixels
    const xovtest::ChipWcs w = m.wcs(1, 1);
    std::vector<std::pair<double, double>> placed;
    const double offsets[] = {2.1, -2.3, 2.5, -2.6, 2.9, -2.2, 2.4, -2.8, 2.2, -2.5};
    for (int k = 0; k < 10; ++k) {
        // In r, pixel (x, y) of g stands at (x + kDx, y + kDy).
        const double xr = kColumn + offsets[k] + 0.13, yr = 30.0 + 34.0 * k + 0.21;
        near.emplace_back(xr, yr);
        placed.emplace_back(xr - kDx, yr - kDy);
        double ra = 0, dec = 0;
        w.sky(xr - kDx, yr - kDy, ra, dec);
        m.stars.push_back({ra, dec, 8000.0 + 500.0 * k});
    }
    xovtest::scatter_stars(m, 1, g, placed, 60, {14.0, kSide - 14.0, 14.0, kSide - 14.0, 16.0, 2e4, 4e5, 5000});
    std::vector<std::pair<double, double>> placed2;
    xovtest::scatter_stars(m, 2, g, placed2, 50, {14.0, kSide - 14.0, 14.0, kSide - 14.0, 16.0, 2e4, 4e5, 5000});
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    const XovRun r = pr.run("pipe 1 2\nHC_g HC_r\nauto\n1 2\nstop\n");
    ASSERT_TRUE(dir.exists("HC^1r.phm")) << r.output;
    const std::vector<xovtest::Listed> got = xovtest::phm_listed(dir, "HC^1r.phm");
    int on_column = 0;
    for (const xovtest::Listed& e : got) {
        if (std::fabs(e.x - kColumn) > 0.5) continue;
        ++on_column;
        EXPECT_FALSE(e.mag < 90.0) << "an entry on the column with a magnitude: " << e.x << " " << e.y << " mag " << e.mag;
    }
    EXPECT_GE(on_column, 1) << "the list put no faint star's entry on the column: the case is not made";
    // The bright stars away from the column keep their magnitudes.
    int bright = 0, kept = 0;
    for (const xovtest::SkyStar& s : m.stars) {
        if (s.flux < 2e4) continue;
        double x = 0, y = 0;
        m.wcs(2, 1).pixel(s.ra, s.dec, x, y);
        if (x < 14 || x > kSide - 14 || y < 14 || y > kSide - 14 || std::fabs(x - kColumn) < 8.0) continue;
        ++bright;
        for (const xovtest::Listed& e : got)
            if (std::hypot(e.x - x, e.y - y) <= 1.5 && e.mag < 90.0) {
                ++kept;
                break;
            }
    }
    EXPECT_GE(bright, 40);
    EXPECT_GE(kept, bright - 2) << kept << " of " << bright;
}

}  // namespace
