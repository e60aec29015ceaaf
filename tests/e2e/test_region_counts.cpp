// A list rebuilt from a region file ("spos" from saoimage<N>.reg, "dcoo"
// from ds9.reg) reports what happened to it: a box at no place of the old
// list is an object added, an old object at no box one deleted, and the
// counts add up to the new total.  A ds9.reg without boxes keeps the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Place = std::pair<int, int>;

// Eight places on a 40 x 30 frame (sides even: the region files' positions
// are the pixels themselves), in J order.
const std::vector<Place> kPlaces = {{5, 3}, {30, 5}, {12, 9}, {22, 12}, {8, 16}, {33, 19}, {17, 23}, {27, 27}};

// A list file of the given places.
std::string pos_file(const std::vector<Place>& places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6d listed\n", static_cast<int>(places.size()));
    std::string s = buf;
    for (std::size_t k = 0; k < places.size(); ++k) {
        std::snprintf(buf, sizeof buf, " %6d%6d %4d  %7d  %5d\n", places[k].first, places[k].second, 0, 0, static_cast<int>(k) + 1);
        s += buf;
    }
    return s;
}

// The places of the listing "t 1" prints at the posf level: the lines of
// five numbers (number, code, I, J, value) after its heading.
std::vector<Place> listed(const std::vector<std::string>& lines) {
    std::vector<Place> v;
    bool in = false;
    for (const std::string& l : lines) {
        in = in || l.find("CURRENT POSITION FILE FOR FRAME") != std::string::npos;
        int n = 0, code = 0, i = 0, j = 0, value = 0;
        char rest = 0;
        if (in && std::sscanf(l.c_str(), "%d %d %d %d %d %c", &n, &code, &i, &j, &value, &rest) == 5) v.emplace_back(i, j);
    }
    return v;
}

void write_frame(const TempDir& dir, const std::vector<Place>& list) {
    ASSERT_EQ(xovtest::write_fits(dir.file("flat.fits"), {{40, 30, LONG_IMG, {}, [](int i, int j) { return 1000 + i + j; }}}), 0);
    dir.write("four.pos", pos_file(list));
}

struct Case {
    const char* what;
    std::vector<Place> boxes;
    int added, deleted;
};

// The list holds the first four places; the file's boxes stand at these.
const std::vector<Place> kFour(kPlaces.begin(), kPlaces.begin() + 4);
const std::vector<Case> kCases = {
    {"the four and four more", kPlaces, 4, 0},
    {"eight elsewhere", {{3, 2}, {6, 4}, {9, 6}, {14, 8}, {18, 10}, {25, 14}, {29, 20}, {35, 25}}, 8, 4},
    {"two of the four and six more", {{5, 3}, {22, 12}, {8, 16}, {33, 19}, {17, 23}, {27, 27}, {3, 2}, {6, 4}}, 6, 2},
};

TEST(RegionCounts, SposCountsBoxesAtNoOldPlaceAsAdded) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_frame(dir, kFour);
        std::string reg = "# boxes\n";
        for (const auto& [i, j] : c.boxes) reg += "-BOX(" + std::to_string(i) + ".0," + std::to_string(j) + ".0,  5.0,  5.0)\n";
        dir.write("saoimage1.reg", reg);
        const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 four\nspos 1\nposf\nt 1\nxov\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        char counts[96];
        std::snprintf(counts, sizeof counts, " .. Total of%4d objs added;   %5d objs deleted of which     0 from bad lines", c.added, c.deleted);
        EXPECT_TRUE(in_order(r.lines, {counts, "    New total number of objects:     8"})) << r.output;
        std::vector<Place> want = c.boxes;
        std::stable_sort(want.begin(), want.end(), [](const Place& a, const Place& b) { return a.second < b.second; });
        EXPECT_EQ(listed(r.lines), want) << r.output;
    }
}

TEST(RegionCounts, DcooCountsBoxesAtNoOldPlaceAsAdded) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_frame(dir, kFour);
        std::string reg = "# Region file format: DS9 version 4.1\nglobal color=green\nimage\n";
        for (const auto& [i, j] : c.boxes) reg += "-box(" + std::to_string(i) + "," + std::to_string(j) + ",5,5,0)\n";
        dir.write("ds9.reg", reg);
        const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 four\ndcoo 1\nposf\nt 1\nxov\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        char deleted[64], added[64];
        std::snprintf(deleted, sizeof deleted, " ++%5d objects deleted from original pos file", c.deleted);
        std::snprintf(added, sizeof added, " ...%3d objects added to posfile", c.added);
        EXPECT_TRUE(in_order(r.lines, {deleted, added})) << r.output;
        EXPECT_EQ(listed(r.lines), c.boxes) << r.output;
    }
}

// A ds9.reg that holds no box (a circle only) says nothing about which
// objects to keep: the list stays, with a line.
TEST(RegionCounts, DcooWithoutBoxesKeepsTheList) {
    TempDir dir;
    write_frame(dir, kFour);
    dir.write("ds9.reg", "# Region file format: DS9 version 4.1\nglobal color=green\nimage\ncircle(12,9,4)\n");
    const XovRun r = run_xov(dir, "rdis 1 flat\nrpof 1 four\ndcoo 1\nposf\nt 1\nxov\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  *** no boxes in the region file: list 1 kept as it was ***"})) << r.output;
    EXPECT_EQ(listed(r.lines), kFour) << r.output;
}

}  // namespace
