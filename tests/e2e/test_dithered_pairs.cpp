// Two exposures dithered by a fraction of a pixel, through the real
// program: the real frame pix.fits (M51, stars of 2.3-2.5 px FWHM) and a
// copy shifted by (7.4, -4.6) with linear interpolation, as IRAF's imshift
// makes it, each with cosmic-ray hits of one and two pixels on the sky.
// "clcr" and "crm2" with the answers they offer (the whole shift 7 -5, the
// threshold, the map frame, the method): no pixel of a star's core is
// cleaned or mapped (a constant added to the whole first frame to match
// the skies is no cleaning), the pair is said not to be aligned to whole
// pixels, and the hits are still cleaned and mapped.  The same copy
// shifted by whole pixels is compared as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

const std::string kPix = std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits";

const xovtest::FitsRead& m51() {
    static const xovtest::FitsRead r = xovtest::read_fits(kPix);
    return r;
}
int n1() { return static_cast<int>(m51().n1); }
int n2() { return static_cast<int>(m51().n2); }

// Pixel (i, j) of the real frame, the nearest pixel inside for places
// beyond its edges.
double m51_at(int i, int j) {
    i = std::clamp(i, 1, n1());
    j = std::clamp(j, 1, n2());
    return m51().pix[static_cast<std::size_t>((j - 1) * n1() + (i - 1))];
}

constexpr double kDx = 7.4, kDy = -4.6;

// The copy shifted by (dx, dy): its pixel (i, j) is the frame at (i - dx,
// j - dy), interpolated linearly between the four pixels around it.
double shifted_at(int i, int j, double dx, double dy) {
    const double x = i - dx, y = j - dy;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (1 - fx) * (1 - fy) * m51_at(x0, y0) + fx * (1 - fy) * m51_at(x0 + 1, y0) + (1 - fx) * fy * m51_at(x0, y0 + 1) +
           fx * fy * m51_at(x0 + 1, y0 + 1);
}

struct Hit {
    int i, j, add;
};

// Hits on the quiet corner of each exposure, of one and of two pixels;
// their partners in the other exposure lie on the sky too.
const std::vector<Hit> kHits1 = {{30, 30, 2500}, {45, 20, 1800}, {20, 50, 2000}, {21, 50, 1600}};
const std::vector<Hit> kHits2 = {{40, 40, 2200}, {55, 20, 3000}, {25, 52, 1500}, {25, 53, 1900}};

int with_hits(double v, const std::vector<Hit>& hits, int i, int j) {
    for (const Hit& h : hits)
        if (h.i == i && h.j == j) v += h.add;
    return static_cast<int>(std::lround(v));
}

void write_pair(const TempDir& dir, double dx, double dy) {
    ASSERT_EQ(m51().status, 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("one.fits"), {{n1(), n2(), SHORT_IMG, {}, [](int i, int j) { return with_hits(m51_at(i, j), kHits1, i, j); }}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("two.fits"),
                                  {{n1(), n2(), SHORT_IMG, {}, [&](int i, int j) { return with_hits(shifted_at(i, j, dx, dy), kHits2, i, j); }}}),
              0);
}

// The cores of the stars and knots of the real frame: maxima of their 5 x
// 5 pixels standing at least 100 ADU (some 40 noises) above the median of
// that box's edge, whose four neighbours all hold at least a quarter of
// that height (a hit of the frame has its neighbours on the sky), away
// from the edges and within the part both exposures hold.
std::vector<std::pair<int, int>> cores() {
    std::vector<std::pair<int, int>> v;
    for (int j = 12; j <= n2() - 12; ++j)
        for (int i = 12; i <= n1() - 12; ++i) {
            const double p = m51_at(i, j);
            bool top = true;
            std::vector<double> edge;
            for (int b = -2; b <= 2; ++b)
                for (int a = -2; a <= 2; ++a) {
                    if ((a != 0 || b != 0) && m51_at(i + a, j + b) >= p) top = false;
                    if (std::abs(a) == 2 || std::abs(b) == 2) edge.push_back(m51_at(i + a, j + b));
                }
            if (!top) continue;
            std::nth_element(edge.begin(), edge.begin() + 8, edge.end());
            const double bg = edge[8], h = p - bg;
            if (h < 100.0) continue;
            bool round = true;
            for (const auto& [a, b] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
                round = round && m51_at(i + a, j + b) - bg >= 0.25 * h;
            if (round) v.emplace_back(i, j);
        }
    return v;
}

xovtest::FitsRead frame(const TempDir& dir, const std::string& name) { return xovtest::read_fits(dir.file(name + ".fits")); }

int at(const xovtest::FitsRead& f, int i, int j) { return f.pix[static_cast<std::size_t>((j - 1) * f.n1 + (i - 1))]; }

TEST(DitheredPairs, ClcrLeavesStarCoresAndCleansTheHits) {
    const auto cs = cores();
    ASSERT_GE(cs.size(), 20u);
    struct Case {
        const char* name;
        double dx, dy;
        bool aligned;
    };
    for (const Case& c : {Case{"a fraction of a pixel", kDx, kDy, false}, Case{"whole pixels", 7.0, -5.0, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_pair(dir, c.dx, c.dy);
        const XovRun r = run_xov(dir, "rdis 1 one\nrdis 2 two\nclcr 1 2\n\n\nwdis 1 c1\nc1\nwdis 2 c2\nc2\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("(deflt:  7 -5)"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("not aligned to whole pixels") != std::string::npos, !c.aligned) << r.output;
        std::vector<int> b1(m51().pix.size()), b2(b1.size());
        for (int j = 1; j <= n2(); ++j)
            for (int i = 1; i <= n1(); ++i) {
                b1[static_cast<std::size_t>((j - 1) * n1() + i - 1)] = with_hits(m51_at(i, j), kHits1, i, j);
                b2[static_cast<std::size_t>((j - 1) * n1() + i - 1)] = with_hits(shifted_at(i, j, c.dx, c.dy), kHits2, i, j);
            }
        const auto before = [&](const std::vector<int>& b, int i, int j) { return b[static_cast<std::size_t>((j - 1) * n1() + i - 1)]; };
        const xovtest::FitsRead f1 = frame(dir, "c1");
        const xovtest::FitsRead f2 = frame(dir, "c2");
        ASSERT_EQ(f1.status, 0) << r.output;
        ASSERT_EQ(f2.status, 0) << r.output;
        // The constant that matched the first frame's sky to the second's.
        std::vector<int> d;
        for (int j = 1; j <= n2(); j += 7)
            for (int i = 1; i <= n1(); i += 7) d.push_back(at(f1, i, j) - before(b1, i, j));
        std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
        const int k = d[d.size() / 2];
        if (!c.aligned) {
            int moved1 = 0, moved2 = 0;
            for (const auto& [i, j] : cs) {
                const int i2 = static_cast<int>(std::lround(i + c.dx)), j2 = static_cast<int>(std::lround(j + c.dy));
                for (int b = -1; b <= 1; ++b)
                    for (int a = -1; a <= 1; ++a) {
                        if (at(f1, i + a, j + b) - before(b1, i + a, j + b) != k) {
                            ++moved1;
                            ADD_FAILURE() << "frame 1 core (" << i + a << "," << j + b << ") " << before(b1, i + a, j + b) << " -> "
                                          << at(f1, i + a, j + b);
                        }
                        if (i2 + a > n1() || j2 + b < 1) continue;
                        if (at(f2, i2 + a, j2 + b) != before(b2, i2 + a, j2 + b)) {
                            ++moved2;
                            ADD_FAILURE() << "frame 2 core (" << i2 + a << "," << j2 + b << ") " << before(b2, i2 + a, j2 + b)
                                          << " -> " << at(f2, i2 + a, j2 + b);
                        }
                    }
            }
            EXPECT_EQ(moved1 + moved2, 0);
        }
        // The hits are cleaned: back within a few noises of the sky they
        // fell on.
        for (const Hit& h : kHits1)
            EXPECT_LT(std::abs(at(f1, h.i, h.j) - k - static_cast<int>(std::lround(m51_at(h.i, h.j)))), 25)
                << "hit (" << h.i << "," << h.j << ") " << at(f1, h.i, h.j);
        for (const Hit& h : kHits2)
            EXPECT_LT(std::abs(at(f2, h.i, h.j) - static_cast<int>(std::lround(shifted_at(h.i, h.j, c.dx, c.dy)))), 25)
                << "hit (" << h.i << "," << h.j << ") " << at(f2, h.i, h.j);
    }
}

TEST(DitheredPairs, Crm2MapsTheHitsAndNoStarCore) {
    const auto cs = cores();
    ASSERT_GE(cs.size(), 20u);
    TempDir dir;
    write_pair(dir, kDx, kDy);
    const XovRun r = run_xov(dir, "rdis 1 one\nrdis 2 two\ncrm2 1 2\n\n\n\n\nwdis 3 map\nmap\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[   7  -5]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("not aligned to whole pixels"), std::string::npos) << r.output;
    const xovtest::FitsRead m = frame(dir, "map");
    ASSERT_EQ(m.status, 0) << r.output;
    int flagged = 0;
    for (const auto& [i, j] : cs)
        for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a)
                if (at(m, i + a, j + b) != 0) {
                    ++flagged;
                    ADD_FAILURE() << "core (" << i + a << "," << j + b << ") mapped " << at(m, i + a, j + b);
                }
    EXPECT_EQ(flagged, 0);
    for (const Hit& h : kHits1) EXPECT_GE(at(m, h.i, h.j), 1) << "hit (" << h.i << "," << h.j << ")";
}

}  // namespace
