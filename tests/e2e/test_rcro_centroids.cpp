// "rcro" centres its reference pair with the centroid diameter napcen.  On
// stars of a wide seeing (FWHM 7) a user takes a diameter that holds the
// star's core: with napcen 11 both reference centroids stand within 0.05
// pixels of the stars' true centres (of a frame and of its copy moved by a
// fraction of a pixel), and every common star pairs with itself.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/lists.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kSigma = 7.0 / 2.3548;  // FWHM 7
constexpr double kDi = 6.3, kDj = -3.6;  // the copy's shift

std::vector<Star> stars(double di, double dj) {
    std::vector<Star> s;
    int n = 0;
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 4; ++gx, ++n) {
            const double x = 40.0 + 45.0 * gx + 0.23 * ((n * 7) % 5) + di, y = 40.0 + 45.0 * gy + 0.31 * ((n * 3) % 4) + dj;
            s.push_back({x, y, n == 5 ? 900000.0 : 150000.0 + 20000.0 * n});
        }
    return s;
}

std::vector<xovtest::Obj> at_pixels(const std::vector<Star>& s) {
    std::vector<xovtest::Obj> v;
    for (const Star& t : s) v.push_back({static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y)), 0});
    return v;
}

TEST(RcroCentroids, ReferenceCentroidsOfWideStarsWithATakenDiameter) {
    TempDir dir;
    const std::vector<Star> one = stars(0.0, 0.0), two = stars(kDi, kDj);
    xovtest::Picture a = xovtest::noisy_field(230, 230, 5, one, kSigma), b = xovtest::noisy_field(230, 230, 6, two, kSigma);
    xovtest::write_field(dir, "a", a, "first", at_pixels(one));
    xovtest::write_field(dir, "b", b, "copy", at_pixels(two));
    // The brightest star (number 6 of each list) is the reference pair.
    const XovRun r = run_xov(dir, "set napcen 11\nrdis 1 a\nrdis 2 b\nrpof 1 a\nrpof 2 b\nposf\nrcro 1 2\n6 6\ny\n5\nq\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t at = r.output.find("-- Centroids of reference objs:");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::istringstream in(r.output.substr(at + std::string("-- Centroids of reference objs:").size()));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(in >> x1 >> y1 >> x2 >> y2) << r.output;
    EXPECT_NEAR(x1, one[5].x, 0.05);
    EXPECT_NEAR(y1, one[5].y, 0.05);
    EXPECT_NEAR(x2, two[5].x, 0.05);
    EXPECT_NEAR(y2, two[5].y, 0.05);
}

}  // namespace
