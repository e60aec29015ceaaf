// Re-centring a list in place (recentre_list with ipar 0, as the photometry
// drivers run it) beside neighbours: a faint star listed 1.5-2 FWHM from
// a star four times brighter leans into the brighter one's wing, and is
// not moved toward it; an entry a pixel off an isolated star is still
// moved onto the star, and two entries on one star, a pixel on either
// side, both move onto it.  Noise-free and noisy Gaussian stars (sigma
// 1.5 px, FWHM 3.5 px) on a flat sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "objects/liststore.h"
#include "objects/recenter.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

const std::string kTowardNeighbour = "   --- toward a neighbour: NO CHANGE MADE ---";

class RecentreNeighbours : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 100;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        objcat.pcomment(1) = "neighbours";
    }

    void sky(int seed) {
        if (seed == 0)
            pict.fill(1000);
        else
            pict.noise(1000.0, 10.0, seed);
    }

    // List 1 re-centred in place with a centroid diameter of 5, a largest
    // shift of 1, the saturation 60000, 15 iterations and the centring's
    // rules ict 1, censtep 0.005, the ring sky 2 x median - mean; the lines
    // printed.
    std::vector<std::string> recentre_list() {
        ConsoleCapture cap("");
        xov::recentre_list(1, 0, RecentreSetup{5.0f, 1, false, 60000.0f, 15, CentroidRules{1, 0.005f, 2.0f, 1.0f}}, {}, p);
        return cap.lines();
    }
};

// The lines of object num's iteration: from its "OBJ#" line up to the
// next object's.
std::vector<std::string> object_lines(const std::vector<std::string>& out, int num) {
    std::vector<std::string> v;
    const std::string head = " OBJ#" + std::string(num < 10 ? 4 : 3, ' ') + std::to_string(num) + " ";
    bool in = false;
    for (const std::string& l : out) {
        if (l.find(" OBJ#") != std::string::npos) in = l.find(head) != std::string::npos;
        if (in) v.push_back(l);
    }
    return v;
}

bool has(const std::vector<std::string>& v, const std::string& line) { return std::find(v.begin(), v.end(), line) != v.end(); }

TEST_F(RecentreNeighbours, AFaintStarIsNotMovedTowardABrighterNeighbour) {
    // The faint star (peak 4000) listed at (50, 50), its centre 0.3 or
    // 0.45 px from its pixel's toward the bright one (peak 16000) 5.3 to
    // 7 px away on each side.  Within about 1.5 FWHM the bright one's wing
    // carries the first-pass centroid past the pixel's edge, and the
    // iteration would move the entry a pixel toward the bright star, off
    // the faint one's own pixel.
    int leaned = 0;
    for (const int seed : {0, 12})
        for (const double sep : {5.3, 5.6, 6.0, 7.0})
            for (const double off : {0.3, 0.45})
                for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(sep) + " px toward " + std::to_string(angle) + " deg, " +
                                 std::to_string(off) + " px off its pixel");
                    sky(seed);
                    const double a = angle * 3.14159265358979 / 180.0, ca = std::cos(a), sa = std::sin(a);
                    const double fx = 50.0 + off * std::round(ca), fy = 50.0 + off * std::round(sa);
                    const double bx = fx + sep * ca, by = fy + sep * sa;
                    pict.star(fx, fy, 4000.0, 1.5);
                    pict.star(bx, by, 16000.0, 1.5);
                    const Obj bright{static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)), 0};
                    set_list(1, {{50, 50, 0}, bright});
                    const std::vector<std::string> out = recentre_list();
                    // The faint star keeps its pixel.
                    EXPECT_EQ(get_list(1), (Objs{{50, 50, 0}, bright})) << xovtest::joined(out);
                    // Where its centroid leaned far enough to start the
                    // iteration, the move toward the neighbour is refused and
                    // said to be.
                    const std::vector<std::string> lines = object_lines(out, 1);
                    if (lines.empty()) continue;
                    ++leaned;
                    EXPECT_TRUE(has(lines, kTowardNeighbour)) << xovtest::joined(lines);
                }
    // At 5.3 px, 0.45 px off, on every side and both pictures.
    EXPECT_GE(leaned, 8);
}

TEST_F(RecentreNeighbours, EntriesOffAStarAreStillMovedOntoIt) {
    struct Case {
        std::string what;
        double x, y;      // the star (peak 8000)
        Objs list, want;  // the entries before and after
    };
    const std::vector<Case> cases = {
        {"a pixel off an isolated star along I", 30.0, 70.0, {{31, 70, 0}}, {{30, 70, 4}}},
        {"a pixel off along J", 30.2, 70.1, {{30, 69, 1}}, {{30, 70, 5}}},
        {"a pixel off on the diagonal", 30.0, 69.8, {{29, 71, 0}}, {{30, 70, 4}}},
        {"two entries a pixel on either side", 70.0, 30.0, {{69, 30, 0}, {71, 30, 0}}, {{70, 30, 4}, {70, 30, 4}}},
        {"two entries above and below", 70.2, 29.9, {{70, 29, 0}, {70, 31, 0}}, {{70, 30, 4}, {70, 30, 4}}},
    };
    for (const int seed : {0, 12})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + ", seed " + std::to_string(seed));
            sky(seed);
            pict.star(c.x, c.y, 8000.0, 1.5);
            set_list(1, c.list);
            const std::vector<std::string> out = recentre_list();
            EXPECT_EQ(get_list(1), c.want) << xovtest::joined(out);
            EXPECT_FALSE(has(out, kTowardNeighbour));
        }
}

}  // namespace
