// "crm1" through the real program on a frame whose middle is a big smooth
// galaxy: the sky of the frame's central half is the galaxy's, and its
// noise the galaxy's structure, while the hits lie in the clean sky around
// it, where the pixel noise is a few counts.  The map must hold at least
// 19 in 20 of the hits and nothing else: no pixel of the galaxy, no pixel
// of plain sky.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "numeric/numlib.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 200;
constexpr double kSky = 40.0, kNoise = 2.4;
constexpr double kCentre = 100.5;
// The galaxy's central brightness and its outer radius along I.
constexpr double kPeak = 215.0, kEdge = 72.0;

std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kN + i - 1); }

double radius(int i, int j) { return std::hypot(i - kCentre, j - kCentre); }

// Sky 40 with noise of sigma 2.4 (seed given) and a smooth flattened dome
// of a galaxy, 215 counts at its centre and falling to nothing at 72
// pixels along I (58 along J), filling the middle of the frame: the strip
// sky of the central half reads about 142 with a noise of 37.
std::vector<int> galaxy_frame(int seed) {
    std::vector<int> v(static_cast<std::size_t>(kN) * kN);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const double x = i - kCentre, y = (j - kCentre) / 0.8;
            const double q = 1.0 - (x * x + y * y) / (kEdge * kEdge);
            const double gal = q > 0.0 ? kPeak * q * q : 0.0;
            v[at(i, j)] = static_cast<int>(std::lround(kSky + gal + kNoise * xov::gasdev(seed)));
        }
    return v;
}

// Single-pixel hits in the clean sky (farther than 80 pixels from the
// galaxy's centre, at least 4 from the frame's edge, 7 apart).  The first
// screen compares every pixel with the sky of the frame's central half,
// here the galaxy's (about 142, noise 37), so a hit is a candidate only
// when it ends below about 105 or above about 180 counts: seven in ten
// are 25 to 60 counts above the sky of 40 (a 92-count pixel is one), the
// rest 150 to 400.
std::vector<std::pair<int, int>> clean_sky_hits(std::vector<int>& frame) {
    std::vector<std::pair<int, int>> hits;
    int seed = -23;
    for (int j = 5; j <= kN - 4; j += 7)
        for (int i = 5 + (j % 2) * 3; i <= kN - 4; i += 7) {
            if (radius(i, j) < 80.0) continue;
            const bool faint = xov::ran1(seed) < 0.7f;
            const float r = xov::ran1(seed);
            const int add = faint ? 25 + static_cast<int>(35 * r) : 150 + static_cast<int>(250 * r);
            frame[at(i, j)] += add;
            hits.push_back({i, j});
        }
    return hits;
}

TEST(CosrayGalaxyE2E, HitsInTheSkyAroundABigGalaxyAreFlagged) {
    TempDir dir;
    std::vector<int> frame = galaxy_frame(-61);
    const auto hits = clean_sky_hits(frame);
    ASSERT_GT(hits.size(), 200u);
    ASSERT_EQ(xovtest::write_fits(dir.file("galaxy.fits"),
                                  {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return frame[at(i, j)]; }}}),
              0);
    // With the offered nscrit of 9 the first screen against the galaxy's
    // noise passes only the brightest hits: the user sets 1 and takes the
    // offered answers otherwise (5 x 5, 6 local sigmas, no mask, rwd 4).
    const auto r = run_xov(dir, "set nscrit 1\nrdis 1 galaxy\ncrm1 1 2\n\n\n\n\nwdis 2 map\nmap\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto map = read_fits(dir.file("map.fits"));
    ASSERT_EQ(map.status, 0) << r.output;
    ASSERT_EQ(map.pix.size(), frame.size());
    const std::set<std::pair<int, int>> want(hits.begin(), hits.end());
    int found = 0;
    std::vector<std::pair<int, int>> others;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            if (map.pix[at(i, j)] != 1) continue;
            if (want.count({i, j}))
                ++found;
            else
                others.push_back({i, j});
        }
    const int n = static_cast<int>(hits.size());
    EXPECT_GE(20 * found, 19 * n) << found << " of " << n << " hits flagged\n" << r.output;
    EXPECT_TRUE(others.empty()) << others.size() << " other pixels flagged, the first at " << others.front().first
                                << "," << others.front().second;
}

}  // namespace
