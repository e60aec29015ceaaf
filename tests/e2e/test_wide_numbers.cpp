// Numbers wider than the fields their layouts give them, through the real
// program: stars of up to 2.5e9 counts found ("find") and measured
// ("phot"), whose .pos and .phm lines must read back as blank-separated
// numbers with the true magnitudes; a "find" that fills the list, whose
// count and stopping row must be told; "auph" and "aucp" on lists past
// 9,999 objects, whose numbers must stay readable or be said to be lost.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/picture.h"
#include "support/brightfield.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::bright_stars;
using xovtest::numbers;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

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

namespace {

// A picture of plain noise searched with a threshold far below it: some
// 157,000 noise peaks pass the local-maximum finder, more than a list holds.
TEST(WideNumbersE2E, FindPastTheListsLimitTellsItsCountAndWhereItStopped) {
    TempDir dir;
    const int nj = 3000;
    xovtest::Picture pict(2100, nj, 1);
    pict.noise(1000.0, 30.0, -5);
    xovtest::reset_picture_records();
    ASSERT_EQ(xovtest::write_fits(dir.file("noise.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    const XovRun r = run_xov(dir,
                             "set thresky 0\n"
                             "rdis 1 noise\n"
                             "find 1 noise noise 0.0003\n"
                             "0\n"
                             "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto& L = r.lines;
    // The count, in full.
    const int t = xovtest::find_end(L, " OBJECTS detected ...");
    ASSERT_GE(t, 0) << r.output;
    EXPECT_EQ(L[static_cast<std::size_t>(t)], "  ... Total of 150000 OBJECTS detected ...");
    // The detection lines number every object, the last 150000; the row
    // where the search stopped is that of the object after it, at or
    // below the picture's last row.
    static const std::regex det(R"(^ #([0-9 ]{4,})  I,J:([ 0-9]{5})([ 0-9]{5})  pk:)");
    std::smatch m;
    int last = 0, lastj = 0;
    for (const std::string& l : L)
        if (std::regex_search(l, m, det)) {
            EXPECT_EQ(std::stoi(m[1]), last + 1) << l;
            last = std::stoi(m[1]);
            lastj = std::stoi(m[3]);
        }
    EXPECT_EQ(last, 150000);
    static const std::regex stopped(R"(^   \*\*\* list full at 150000 objects: search stopped at row ([0-9]+) of 3000 - objects from there on are not listed \*\*\*$)");
    int row = -1;
    for (const std::string& l : L)
        if (std::regex_match(l, m, stopped)) row = std::stoi(m[1]);
    ASSERT_GT(row, 0) << "no line with the row";
    EXPECT_GE(row, lastj);
    EXPECT_LE(row, lastj + 2);
    EXPECT_LT(row, nj - 3);
}

// 12,000 places on a grid over a noisy sky: "auph" and "aucp" measure each
// one.  The terminal numbers every object in full; the .phm file, whose
// object numbers have 4 columns, says before the run which numbers it
// loses, and every block still names its object by the list position
// that opens its growth line.
TEST(WideNumbersE2E, AuphAndAucpPastNineThousandNineHundredNinetyNineObjects) {
    TempDir dir;
    const int ni = 620, nj = 520, step = 5;
    xovtest::Picture pict(ni, nj, 1);
    pict.noise(1000.0, 30.0, -9);
    xovtest::reset_picture_records();
    std::vector<std::pair<int, int>> list;
    for (int j = 12; j <= nj - 12 && list.size() < 12000; j += step)
        for (int i = 12; i <= ni - 12 && list.size() < 12000; i += step) list.emplace_back(i, j);
    ASSERT_EQ(list.size(), 12000u);
    std::vector<xovtest::PosEntry> entries;
    for (const auto& [i, j] : list) entries.push_back({i, j, 0, pict.at(i, j)});
    ASSERT_EQ(xovtest::write_fits(dir.file("grid.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    dir.write("grid.pos", xovtest::pos_text(std::string(60, ' '), entries));

    struct Case {
        const char* word;
        const char* file;
        std::regex object;  // a terminal line that names an object, its number as group 1
        std::size_t numcol;  // the object number's columns in the file: [numcol, 4)
    };
    const Case cases[] = {{"auph", "ga", std::regex(R"(^  Object #([ 0-9]+)$)"), 0},
                          {"aucp", "gc", std::regex(R"(^ Object #([ 0-9]+)  Number of neighbours:)"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const XovRun r = run_xov(dir, std::string("rdis 1 grid\nrpof 1 grid\n") + c.word + " 1 " + c.file + " grid 9\n\n");
        // The terminal: every object by its whole number, in order, and
        // every classification line too.
        std::smatch m;
        int last = 0, classed = 0;
        static const std::regex cls(R"(^  #([ 0-9]+)  mag:)");
        for (const std::string& l : r.lines) {
            if (std::regex_search(l, m, c.object)) {
                EXPECT_EQ(std::stoi(m[1]), last + 1) << l;
                last = std::stoi(m[1]);
            }
            if (std::regex_search(l, m, cls)) {
                EXPECT_EQ(std::stoi(m[1]), classed + 1) << l;
                classed = std::stoi(m[1]);
            }
        }
        EXPECT_EQ(last, 12000);
        EXPECT_EQ(classed, 12000);
        // The lines that say which numbers outgrow their columns.
        EXPECT_TRUE(xovtest::in_order(r.lines, {"   *** Warning, number of objects >  9999",
                                                "     object numbers above 9999 do not fit their 4 columns of the .phm file: they are written whole and their lines grow;"}));
        // The file: three lines an object after two header lines; numbers
        // up to 9999 stand in their columns, the others whole as the first
        // word of their lines; each block opens its growth line with its
        // object's list position.
        const std::string name = std::string(c.file) + ".phm";
        ASSERT_TRUE(dir.exists(name)) << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
        const auto file = split_lines(dir.read(name));
        ASSERT_EQ(file.size(), 2u + 3u * list.size());
        for (std::size_t n = 1; n <= list.size(); ++n) {
            const std::string& a = file[3 * n - 1];
            const std::string& b = file[3 * n];
            const std::string num = a.substr(c.numcol, 4 - c.numcol);
            if (n <= 9999) {
                ASSERT_EQ(std::stoi(num), static_cast<int>(n)) << a;
            }
            std::istringstream ia(a);
            int whole = 0;
            ASSERT_TRUE(ia >> whole) << a;
            ASSERT_EQ(whole, static_cast<int>(n)) << a;
            std::istringstream in(b);
            int i = 0, j = 0;
            ASSERT_TRUE(in >> i >> j) << b;
            ASSERT_EQ(std::make_pair(i, j), list[n - 1]) << b;
        }
    }
}

}  // namespace
