// Numbers wider than the fields their layouts give them, through the real
// program: stars of up to 2.5e9 counts found ("find") and measured
// ("phot"), whose .pos and .phm lines must read back as blank-separated
// numbers with the true magnitudes; a "find" that fills the list, whose
// count and stopping row must be told; "auph" and "aucp" on lists past
// 9,999 objects, whose numbers must stay readable or be said to be lost.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// The blank-separated words of a line, each read as a number; false when
// one does not read whole.
bool numbers(const std::string& line, std::vector<double>& v) {
    v.clear();
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        std::size_t used = 0;
        try {
            v.push_back(std::stod(w, &used));
        } catch (...) {
            return false;
        }
        if (used != w.size()) return false;
    }
    return true;
}

// Stars from 1e7 to 2.5e9 counts on a sky of 1000; with a sigma of 2
// pixels the brightest peaks near 1e8, well inside the 32-bit store.
const std::vector<xovtest::Star>& bright_stars() {
    static const std::vector<xovtest::Star> stars{{40.3, 40.6, 1.0e7},  {110.7, 45.2, 4.0e7},  {60.4, 110.5, 1.5e8},
                                                  {130.2, 120.8, 6.0e8}, {45.6, 165.3, 1.2e9}, {120.5, 170.4, 2.5e9}};
    return stars;
}

TEST(WideNumbersE2E, BrightStarsReadBackFromThePosAndPhmFiles) {
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(170, 210, 11, bright_stars(), 2.0);
    ASSERT_EQ(xovtest::write_fits(dir.file("bright.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    const XovRun r = run_xov(dir,
                             "set adusat 2100000000\nset thresky 20\n"
                             "rdis 1 bright\n"
                             "find 1 bright bright stars\n"
                             "0\n"
                             "phot 1 bright x 24 44\n"
                             "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;

    // Every line of the .pos file reads as numbers past its header; every
    // star is an object at its peak.
    const auto pos = split_lines(dir.read("bright.pos"));
    ASSERT_GE(pos.size(), 3u) << r.output;
    std::vector<std::vector<double>> objs;
    for (std::size_t k = 3; k < pos.size(); ++k) {
        std::vector<double> v;
        EXPECT_TRUE(numbers(pos[k], v) && v.size() == 5) << "[" << pos[k] << "]";
        if (v.size() == 5) objs.push_back(v);
    }
    ASSERT_EQ(objs.size(), bright_stars().size()) << dir.read("bright.pos");
    for (std::size_t k = 0; k < objs.size(); ++k) {
        const std::vector<double>& o = objs[k];
        EXPECT_EQ(o[4], static_cast<double>(k + 1));
        EXPECT_EQ(o[3], pict.at(static_cast<int>(o[0]), static_cast<int>(o[1]))) << "[" << pos[k + 3] << "]";
    }

    // The .phm lines: every field a number, each magnitude that of its
    // star's flux (zero point 0), the S/N large.
    const auto phm = split_lines(dir.read("bright.phm"));
    ASSERT_EQ(phm.size(), bright_stars().size()) << r.output;
    for (const std::string& l : phm) {
        std::vector<double> v;
        ASSERT_TRUE(numbers(l, v) && v.size() == 11) << "[" << l << "]";
        const xovtest::Star* star = nullptr;
        for (const xovtest::Star& s : bright_stars())
            if (std::hypot(s.x - v[1], s.y - v[2]) < 1.0) star = &s;
        ASSERT_NE(star, nullptr) << "[" << l << "]";
        EXPECT_NEAR(v[4], -2.5 * std::log10(star->flux), 0.02) << "[" << l << "]";
        EXPECT_NEAR(v[3], star->flux, 0.02 * star->flux) << "[" << l << "]";
        EXPECT_GT(v[5], 1000.0) << "[" << l << "]";
    }
}

}  // namespace
