// Growth-curve photometry of stars beside pixels without a value (blank):
// a made field of Gaussian stars of known flux, with 2 % of its pixels
// scattered blank, a blank column and a blank block, measured from the
// same list as the same field without blanks.  A blank pixel takes no
// light: no star comes out brighter for it, a star that lost light has it
// back from its own profile or is marked on its line of the .phm file,
// and "psph" gives a magnitude to the stars clear of blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kSky = 1000.0, kNoise = 10.0, kSigma = 1.5;

struct Star {
    double x, y, flux;
};

// Stars on a loose grid with random offsets and fluxes from 3000 to
// 60,000 ADU; some have neighbours within a few pixels.
const std::vector<Star>& stars() {
    static const std::vector<Star> s = [] {
        std::mt19937 gen(143);
        std::uniform_real_distribution<double> off(-12.0, 12.0), lf(std::log10(3000.0), std::log10(60000.0));
        std::vector<Star> v;
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) v.push_back({30.0 + 48.0 * gx + off(gen), 30.0 + 48.0 * gy + off(gen), std::pow(10.0, lf(gen))});
        return v;
    }();
    return s;
}

// The blank pixels: 2 % scattered, column 97 and a 20 x 20 block.
const std::set<std::pair<int, int>>& blanks() {
    static const std::set<std::pair<int, int>> b = [] {
        std::set<std::pair<int, int>> s;
        std::mt19937 gen(99);
        std::uniform_int_distribution<int> at(1, kSide);
        while (s.size() < static_cast<std::size_t>(0.02 * kSide * kSide)) s.insert({at(gen), at(gen)});
        for (int j = 1; j <= kSide; ++j) s.insert({97, j});
        for (int j = 200; j < 220; ++j)
            for (int i = 250; i < 270; ++i) s.insert({i, j});
        return s;
    }();
    return b;
}

// Pixels from a star's centre pixel to the nearest blank pixel (the larger
// offset of the two axes), up to 9.
int blank_distance(const Star& s) {
    const int ci = static_cast<int>(std::lround(s.x)), cj = static_cast<int>(std::lround(s.y));
    int best = 9;
    for (int dj = -8; dj <= 8; ++dj)
        for (int di = -8; di <= 8; ++di)
            if (blanks().count({ci + di, cj + dj}) != 0) best = std::min(best, std::max(std::abs(di), std::abs(dj)));
    return best;
}

void write_field(const TempDir& dir, const std::string& name, bool with_blanks) {
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::vector<double> v(static_cast<std::size_t>(kSide) * kSide);
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) v[static_cast<std::size_t>((j - 1) * kSide + i - 1)] = kSky + noise(gen);
    for (const Star& s : stars()) {
        const double a = s.flux / (2.0 * M_PI * kSigma * kSigma);
        for (int j = std::max(1, static_cast<int>(s.y) - 15); j <= std::min(kSide, static_cast<int>(s.y) + 16); ++j)
            for (int i = std::max(1, static_cast<int>(s.x) - 15); i <= std::min(kSide, static_cast<int>(s.x) + 16); ++i)
                v[static_cast<std::size_t>((j - 1) * kSide + i - 1)] +=
                    a * std::exp(-((i - s.x) * (i - s.x) + (j - s.y) * (j - s.y)) / (2.0 * kSigma * kSigma));
    }
    if (with_blanks)
        for (const auto& [i, j] : blanks()) v[static_cast<std::size_t>((j - 1) * kSide + i - 1)] = std::numeric_limits<double>::quiet_NaN();
    xovtest::FitsUnit u;
    u.w = kSide;
    u.h = kSide;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return v[static_cast<std::size_t>((j - 1) * kSide + i - 1)]; };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
}

struct Entry {
    double mag = 99.0;  // extrapolated magnitude
    bool marked = false;
};

// The object lines of a .phm file of the growth-curve layouts: object
// number, extrapolated magnitude (columns 27-33) and the mark after
// column 111.
std::map<int, Entry> phm_entries(const std::string& text) {
    std::map<int, Entry> m;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.size() < 111 || l[0] == '#' || l.find("REF *:") != std::string::npos || l.find("SKY APERT:") != std::string::npos) continue;
        if (l.substr(0, 5).find_first_not_of(' ') == std::string::npos) continue;
        Entry e;
        e.mag = std::stod(l.substr(26, 7));
        e.marked = l.size() > 111 && l.substr(111) == " +blank";
        m[std::stoi(l.substr(0, 5))] = e;
    }
    return m;
}

struct Case {
    const char* name;
    std::string script;  // on frame 1 with its list, writing out.phm
};

TEST(BlankPhotometry, StarsBesideBlanksNeverBrighterAndLossesCorrectedOrMarked) {
    TempDir dir;
    write_field(dir, "blank", true);
    write_field(dir, "plain", false);
    std::vector<xovtest::PosEntry> list;
    for (const Star& s : stars()) list.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), 0, 1000});
    dir.write("stars.pos", xovtest::pos_text("stars" + std::string(55, ' '), list));
    const std::vector<Case> cases = {
        {"xovh", "xovh 1 out c 15\nn\n\nn\nn\n"},
        {"psph", "psph 1 out c 15\nn\n\nn\nn\n"},
        {"auph", "auph 1 out c 15\n\nn\nn\n"},
        {"aucp", "aucp 1 out c 15\n\nn\nn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Entry> got[2];
        for (int f = 0; f < 2; ++f) {
            const std::string frame = f == 0 ? "blank" : "plain";
            const XovRun r = run_xov(dir, "rdis 1 " + frame + "\nrpof 1 stars\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("out.phm")) << r.output;
            got[f] = phm_entries(dir.read("out.phm"));
            std::remove(dir.file("out.phm").c_str());
            ASSERT_EQ(got[f].size(), stars().size()) << r.output;
        }
        int clear = 0, clear_measured = 0, compared = 0;
        for (std::size_t k = 0; k < stars().size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const Star& s = stars()[k];
            const int d = blank_distance(s);
            SCOPED_TRACE("star " + std::to_string(n) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + ", " + std::to_string(d) +
                         " pixels from a blank one");
            const Entry& a = got[0][n];
            const Entry& b = got[1][n];
            EXPECT_FALSE(got[1][n].marked) << "a mark on the frame without blanks";
            if (d > 4) {
                ++clear;
                clear_measured += a.mag < 90.0 ? 1 : 0;
            }
            if (a.mag > 90.0 || b.mag > 90.0) continue;
            ++compared;
            EXPECT_GE(a.mag - b.mag, -0.05) << "brighter beside blanks";
            if (a.mag - b.mag > 0.1) {
                EXPECT_TRUE(a.marked) << "a loss of " << a.mag - b.mag << " mag written as a good magnitude";
            }
        }
        EXPECT_GE(clear_measured, 0.9 * clear) << clear_measured << " of " << clear << " stars clear of blanks have a magnitude";
        EXPECT_GE(compared, 50);
    }
}

}  // namespace
