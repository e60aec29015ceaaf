// Lists at full scale through the real program: position files past the
// list's 150,000 places ("rpof" says how many it left out, its count line
// keeps a blank after its label), a saved .pos keeps the numbers from
// 100,000 up, "phot" keeps every object's number on lists of more than
// 1,000 and 10,000 objects, the posf totals of "comb" and "trim" past
// their four columns, and "xovh" on more than 99,999 objects warns about
// what is lost (the numbers), not about the photometry.  The big lists
// are written straight to their files; the pictures stay small.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// The whitespace-separated words of a line.
std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    return v;
}

// A position file of n objects in the save's form, spread over a picture of
// ni x nj pixels (object k at column 1 + (k - 1) % ni, row 1 + ((k - 1) /
// ni) % nj), with the count and heading on its first line.
std::string big_pos(int n, int ni, int nj) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 36 + 100);
    char line[128];
    std::snprintf(line, sizeof line, "%6d %-60s\n", n, "big list");
    text += line;
    for (int k = 1; k <= n; ++k) {
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", 1 + (k - 1) % ni, 1 + ((k - 1) / ni) % nj, 0, 0, k % 100000);
        text += line;
    }
    return text;
}

// A flat picture of ni x nj at 1000 with a little noise, as name.fits.
void flat_picture(const TempDir& dir, const std::string& name, int ni, int nj) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{ni, nj, LONG_IMG, {}, [](int i, int j) { return 1000 + (i * 7 + j * 13) % 5; }}}), 0);
}

TEST(FullScaleLists, RpofSaysHowManyObjectsItLeftOut) {
    TempDir dir;
    dir.write("big.pos", big_pos(160000, 400, 400));
    const XovRun r = run_xov(dir, "rpof 1 big\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The count stands apart from its label, and the objects left out are
    // counted.
    EXPECT_GE(find_out(r.lines, "  # of objs 150000   first obj:     1    1"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, "  +++ only the first 150000 objects of the file read, 10000 more left out +++"), 0) << r.output;
}

TEST(FullScaleLists, RpofOfAFullListSaysNothingMore) {
    TempDir dir;
    dir.write("full.pos", big_pos(150000, 400, 400));
    const XovRun r = run_xov(dir, "rpof 1 full\nstop\n");
    EXPECT_GE(find_out(r.lines, "  # of objs 150000   first obj:     1    1"), 0) << r.output;
    EXPECT_EQ(r.output.find("left out"), std::string::npos) << r.output;
}

TEST(FullScaleLists, ASavedPositionFileKeepsEveryNumber) {
    TempDir dir;
    constexpr int kN = 100010, kNi = 100, kNj = 100;
    flat_picture(dir, "flat", kNi, kNj);
    dir.write("big.pos", big_pos(kN, kNi, kNj));
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 big\nposf\nsave 1 saved\n\nq\nrpof 2 saved\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto lines = split_lines(dir.read("saved.pos"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kN) + 3);
    for (int k = 1; k <= kN; ++k) {
        const std::string& l = lines[static_cast<std::size_t>(k) + 2];
        // I, J, code and pixel value in their columns, the number ending in
        // column 34 with a blank before it.
        ASSERT_EQ(l.size(), 34u) << l;
        EXPECT_EQ(std::stoi(l.substr(1, 6)), 1 + (k - 1) % kNi) << l;
        EXPECT_EQ(std::stoi(l.substr(7, 6)), 1 + ((k - 1) / kNi) % kNj) << l;
        EXPECT_EQ(l.substr(13, 6), "    0 ") << l;
        const auto w = words(l);
        ASSERT_EQ(w.size(), 5u) << l;
        EXPECT_EQ(w[4], std::to_string(k)) << l;
        if (::testing::Test::HasFailure()) break;
    }
    // The program reads it back whole.
    EXPECT_GE(find_out(r.lines, "  # of objs 100010   first obj:     1    1"), 0) << r.output;
}

TEST(FullScaleLists, PhotKeepsEveryNumberOnLongLists) {
    TempDir dir;
    constexpr int kN = 10050, kNi = 100, kNj = 100;
    flat_picture(dir, "flat", kNi, kNj);
    // Objects well inside the picture, so each one is measured.
    std::vector<xovtest::PosEntry> objs;
    for (int k = 1; k <= kN; ++k) objs.push_back({20 + (k - 1) % 60, 20 + ((k - 1) / 60) % 60, 0, 0});
    dir.write("long.pos", xovtest::pos_text("long list" + std::string(51, ' '), objs));
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 long\nphot 1 long x 5 15\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The numbers from 10000 on take one column more, and the run says so.
    EXPECT_GE(find_out(r.lines, "  +++ object numbers from 10000 on take one column more: the fields after them stand one column further right +++"), 0)
        << r.output;
    const auto file = split_lines(dir.read("long.phm"));
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kN));
    for (int k = 1; k <= kN; ++k) {
        const std::string& l = file[static_cast<std::size_t>(k) - 1];
        const auto w = words(l);
        ASSERT_EQ(w.size(), 11u) << l;
        EXPECT_EQ(w[0], std::to_string(k)) << l;
        // Below 10000 every later column where the layout puts it: the
        // number in columns 1 to 4, x in 6-11, y in 13-18, the counts in
        // 20-29; from 10000 on the same one column further right.
        const std::size_t s = k < 10000 ? 0 : 1;
        EXPECT_EQ(std::stoi(l.substr(0, 4 + s)), k) << l;
        EXPECT_EQ(l[4 + s], ' ') << l;
        EXPECT_EQ(std::stod(l.substr(5 + s, 6)), std::stod(w[1])) << l;
        EXPECT_EQ(l[11 + s], ' ') << l;
        EXPECT_EQ(std::stod(l.substr(12 + s, 6)), std::stod(w[2])) << l;
        EXPECT_EQ(l.substr(19 + s, 10), w[3]) << l;
        EXPECT_EQ(l.size(), 95 + s) << l;
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(FullScaleLists, PosfTotalsPastFourColumnsStandApartFromTheirLabels) {
    TempDir dir;
    // List 1: 12,000 objects on a grid of 3 pixels; list 2 the same and
    // 500 more one pixel off the grid, which a radius of 0 does not merge.
    std::vector<xovtest::PosEntry> a, b;
    for (int j = 1; j <= 360; j += 3)
        for (int i = 1; i <= 300; i += 3) a.push_back({i, j, 0, 0});
    b = a;
    for (int k = 0; k < 500; ++k) b.push_back({a[static_cast<std::size_t>(k)].i + 1, a[static_cast<std::size_t>(k)].j + 1, 0, 0});
    ASSERT_EQ(a.size(), 12000u);
    dir.write("a.pos", xovtest::pos_text("grid", a));
    dir.write("b.pos", xovtest::pos_text("grid and more", b));
    // Trimming to I 1 .. 270 keeps 90 of the 100 columns of the grid and
    // the objects off it there.
    int kept = 0;
    for (int k = 0; k < 12000; ++k) kept += a[static_cast<std::size_t>(k)].i <= 270;
    for (int k = 0; k < 500; ++k) kept += b[12000 + static_cast<std::size_t>(k)].i <= 270;
    const XovRun r = run_xov(dir, "posf\nrpof 1 a\nrpof 2 b\ncomb 1 2\n0\ntrim 1\n1 270\n1 400\nn\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The first line follows the radius question on its line.
    const int merged = xovtest::find_end(r.lines, "  .. merge radius= 0 pix;  total objs merged: 12000");
    ASSERT_GE(merged, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(merged) + 1], " --- total number merged: 12000");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(merged) + 2], "   total new obj addeded to file 1: 500 (verified: 500)");
    EXPECT_GE(xovtest::find_end(r.lines, "  ...Position file trimmed to " + std::to_string(kept) + " objects,"), 0) << r.output;
}

TEST(FullScaleLists, XovhWarnsAboutTheNumbersPast99999) {
    TempDir dir;
    flat_picture(dir, "flat", 100, 100);
    dir.write("big.pos", big_pos(100001, 100, 100));
    // The warning comes before the first question; the command ends there
    // at the end of the input.
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 big\nxovh 1\n");
    EXPECT_EQ(r.output.find("may be incorrect"), std::string::npos) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {"   *** Warning, number of objects >  99999",
                                            "     object numbers above 99999 do not fit their 5 columns of the .phm file and are written there as *****;",
                                            "     every object is measured and written, in list order, its growth line opening with its list position I J"}));
}

}  // namespace
