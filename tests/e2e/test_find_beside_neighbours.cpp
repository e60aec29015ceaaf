// "find" beside a brighter star: a star a quarter as bright 6 px from one
// (1.7 FWHM) is listed on every side of it.  The search judges a
// candidate against two patches of sky to its left and right in its row;
// with the brighter star along the row, one patch stood on its light, the
// background taken was the mean of the two, and the fainter star was
// lost (8 of 9 along the row, none on the other sides).  The patch on the
// neighbour is no background; a peak of the noise on the neighbour's wing
// still is no star (the count of entries on the wings stays).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/pairfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::PairStar;

constexpr double kSky = 100.0, kRead = 1.5, kSigma = 3.5 / 2.35482;

struct Pair {
    PairStar bright, faint;
    int angle = 0;
};

TEST(FindBesideNeighbours, AFaintStarBesideABrightOneIsListedOnEverySide) {
    std::vector<Pair> pairs;
    std::vector<PairStar> stars;
    const std::vector<int> angles = {0, 45, 90, 135, 180, 225, 270, 315};
    int k = 0;
    for (int cy = 40; cy <= 460; cy += 60)
        for (int cx = 40; cx <= 460; cx += 60, ++k) {
            const int angle = angles[static_cast<std::size_t>(k) % angles.size()];
            const double a = angle * std::numbers::pi / 180.0;
            // Sub-pixel places that differ from pair to pair.
            const double x = cx + 0.1 * (k % 7) - 0.3, y = cy + 0.13 * (k % 5) - 0.26;
            Pair p{{x, y, 9000.0}, {x + 6.0 * std::cos(a), y + 6.0 * std::sin(a), 2250.0}, angle};
            pairs.push_back(p);
            stars.push_back(p.bright);
            stars.push_back(p.faint);
        }
    xovtest::TempDir dir;
    const xovtest::PairFrame f = xovtest::draw_pairs(500, 500, kSky, kRead, kSigma, stars, 31);
    xovtest::write_pair_frame(dir.file("nb.fits"), f, false);
    const xovtest::XovRun r = xovtest::run_xov(dir, "rdis 1 nb\nfind 1 nb c\n\n\n\nstop\n");
    ASSERT_TRUE(dir.exists("nb.pos")) << r.output;
    std::vector<std::pair<double, double>> listed;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read("nb.pos"));
    for (std::size_t n = 3; n < lines.size(); ++n) {
        std::istringstream in(lines[n]);
        double i = 0, j = 0;
        if (in >> i >> j) listed.emplace_back(i, j);
    }
    const auto listed_within = [&](double x, double y, double r1, double r2) {
        int n = 0;
        for (const auto& [i, j] : listed) {
            const double d = std::hypot(i - x, j - y);
            n += d >= r1 && d <= r2;
        }
        return n;
    };
    std::map<int, int> missed, wing;
    for (const Pair& p : pairs) {
        missed[p.angle] += listed_within(p.faint.x, p.faint.y, 0.0, 1.5) == 0;
        // Entries on the bright star's wing away from the faint one: 2.5
        // to 4 px out on the far side.
        for (const auto& [i, j] : listed) {
            const double dx = i - p.bright.x, dy = j - p.bright.y, d = std::hypot(dx, dy);
            const double a = p.angle * std::numbers::pi / 180.0;
            wing[p.angle] += d >= 2.5 && d <= 4.0 && dx * std::cos(a) + dy * std::sin(a) < 0.0;
        }
    }
    for (const int angle : angles) {
        SCOPED_TRACE("the faint star toward " + std::to_string(angle) + " deg");
        EXPECT_LE(missed[angle], 1);
        EXPECT_EQ(wing[angle], 0);
    }
}

}  // namespace
