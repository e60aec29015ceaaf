// Reference stars on a 16-bit frame whose bright stars are clipped at
// 65535: the stars chosen by default, by the blank answer of "auph" and
// "xovh" and by "auto", are unclipped ones, and the unsaturated stars are
// classed as stars.  A clipped star's flat top makes its growth curve look
// wide, so that every true star measured against it looks too sharp.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::phm_refs;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kGrid = 6, kStep = 45, kSide = kStep * (kGrid + 1);
constexpr double kSky = 30000.0, kSigma = 1.5;
constexpr int kClipped = 10;  // the brightest stars, clipped by the 16-bit range

// One star of the grid: its list place and its peak above the sky.
struct GridStar {
    int i, j;
    double peak;
    bool clipped;
};

// 36 Gaussian stars on a 6 x 6 grid (45 pixels apart) on a sky of 30000
// with its noise: 26 with peaks of 3000 to 25000 above the sky (at most
// 55000 in all), 10 with peaks of 50000 to 150000, clipped at 65535; the
// bright ones spread over the grid.  Written as a 16-bit file with its
// position list, in grid order.
std::vector<GridStar> clipped_field(const TempDir& dir) {
    std::vector<GridStar> grid;
    std::vector<xovtest::Star> stars;
    int faint = 0, bright = 0;
    for (int k = 0; k < kGrid * kGrid; ++k) {
        const double x = kStep * (1 + k % kGrid) + 0.3 * (k % 3), y = kStep * (1 + k / kGrid) + 0.2 * (k % 4);
        const bool clip = 7 * k % (kGrid * kGrid) < kClipped;
        double peak = 0.0;
        if (clip)
            peak = 50000.0 * std::pow(3.0, static_cast<double>(bright++) / (kClipped - 1));
        else
            peak = 3000.0 * std::pow(25000.0 / 3000.0, static_cast<double>(faint++) / (kGrid * kGrid - kClipped - 1));
        grid.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), peak, clip});
        stars.push_back({x, y, peak * 2.0 * std::numbers::pi * kSigma * kSigma});
    }
    xovtest::Picture pict(kSide, kSide, 1);
    xovtest::Field fd;
    fd.ni = fd.nj = kSide;
    fd.sky = kSky;
    fd.sigma = kSigma;
    fd.noise = true;
    fd.seed = 29;
    xovtest::draw_field(pict.p(), 1, fd, stars);
    xovtest::reset_picture_records();
    EXPECT_EQ(xovtest::write_fits(dir.file("clip.fits"),
                                  {{kSide, kSide, USHORT_IMG, {}, [&](int i, int j) { return std::clamp(pict.at(i, j), 0, 65535); }}}),
              0);
    std::vector<xovtest::PosEntry> entries;
    for (const GridStar& g : grid) entries.push_back({g.i, g.j, 0, std::clamp(pict.at(g.i, g.j), 0, 65535)});
    dir.write("clip.pos", xovtest::pos_text("clipped stars" + std::string(47, ' '), entries));
    return grid;
}

// The class (the last word) of objects 1..nob in a .phm file of "auph" or
// "xovh": the first line of each object, which begins with its number.
std::vector<int> phm_classes(const std::string& text, int nob) {
    std::vector<int> cls;
    for (const std::string& line : split_lines(text)) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        if (w.size() >= 15 && w.front() == std::to_string(cls.size() + 1)) cls.push_back(std::stoi(w.back()));
        if (static_cast<int>(cls.size()) == nob) break;
    }
    return cls;
}

TEST(ClippedReference, DefaultReferenceStarIsUnclippedAndStarsAreStars) {
    // "auph" and "xovh" with the blank answer at the reference prompt, and
    // "auph" with "auto", set adusat 60000: the reference stars in the
    // file's header are unclipped stars, and at least 90 % of the 26
    // unsaturated stars are class 3.  The blank answer took the brightest
    // candidate, a clipped star (peak 65535), and all 26 came out class 0.
    struct Case {
        const char* what;
        std::string script;
        bool blank;
    };
    const std::vector<Case> cases = {
        {"auph, blank answer", "auph 1 clip c 23\n\n", true},
        {"auph, auto", "auph 1 clip c 23\nauto\n", false},
        // Re-centring with the offered diameter and shift, then on.
        {"xovh, blank answer", "xovh 1 clip c 23\n\n\n\n\n\nn\nn\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<GridStar> grid = clipped_field(dir);
        const XovRun r = run_xov(dir, "set adusat 60000\nrdis 1 clip\nrpof 1 clip\n" + c.script);
        ASSERT_TRUE(dir.exists("clip.phm")) << r.output;
        const std::string phm = dir.read("clip.phm");
        const auto unclipped = [&](int n) { return n >= 1 && n <= static_cast<int>(grid.size()) && !grid[static_cast<std::size_t>(n - 1)].clipped; };
        const std::vector<int> refs = phm_refs(phm);
        ASSERT_FALSE(refs.empty()) << phm.substr(0, 200);
        for (const int n : refs) EXPECT_TRUE(unclipped(n)) << "reference star " << n;
        if (c.blank) {
            static const std::regex used(R"(  ___ default ref star # +([0-9]+) +used)");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.output, m, used)) << r.output;
            EXPECT_TRUE(unclipped(std::stoi(m[1]))) << m[0];
        }
        const std::vector<int> cls = phm_classes(phm, static_cast<int>(grid.size()));
        ASSERT_EQ(cls.size(), grid.size()) << phm;
        int unsat = 0, stars = 0;
        for (std::size_t k = 0; k < grid.size(); ++k) {
            if (grid[k].clipped) continue;
            ++unsat;
            stars += cls[k] == 3;
        }
        EXPECT_EQ(unsat, kGrid * kGrid - kClipped);
        EXPECT_GE(10 * stars, 9 * unsat) << stars << " of " << unsat << " unsaturated stars in class 3: " << ::testing::PrintToString(cls);
    }
}

}  // namespace
