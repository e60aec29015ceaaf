// Merging of close detections (mergeobj) on small star pictures.
//
// Pairs, diagonal pairs and chains within the merging radius of 1, 2 and 3
// pixels become one object at the star's rounded centroid; objects just
// beyond the radius stay; a group centred onto the pixel of another
// object is one object with it.  The refusals (radius below 1 or above 3, no
// picture height, fewer than 2 objects) leave the list as it was.  Codes
// move with their objects through the final sort, a group keeping its
// first member's code, and equal rows come out in the heap sort's order.
// The printed lines with and without the pipeline, the search window, a
// group left without members, and the overflow of the group table with
// the groups found so far merged.  A group on next to no net light, whose
// centroid runs off, stays at its members' mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "numeric/numlib.h"
#include "objects/liststore.h"
#include "objects/mergeobj.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/lists.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

using xovtest::get_list;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

// A 64 x 64 picture in frame 1 with one Gaussian star at (30.2, 29.7) on
// a flat sky; the merging's values are set here and everything
// it or pcentr changes is put back after each test.
class MergeObj : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 64;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();
    // The merging's values: radius 1, centroid diameter 5, 15 iterations,
    // the centring's rules ict 1, censtep 0.005, the ring sky 2 x median -
    // mean.
    MergeSetup setup{1, 5, 15, CentroidRules{1, 0.005f, 2.0f, 1.0f}};

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.sigma = 1.5;
        xovtest::draw_field(p, 1, fd, {{30.2, 29.7, 40000.0}});
    }

    // Merges list 1 on frame 1; the lines printed.
    std::vector<std::string> merge(int nj = kN, bool talk = true) {
        ConsoleCapture cap("");
        mergeobj(1, p, nj, list_i(1), list_j(1), list_code(1), objcat.nob(1), setup, talk);
        return cap.lines();
    }
};

TEST_F(MergeObj, DetectionsWithinTheRadiusBecomeOneObjectAtTheCentroid) {
    struct Case {
        const char* what;
        int imerad;
        Objs before, after;
    };
    const std::vector<Case> cases = {
        // The mean (30.5, 30) would give 31: the centroid gives 30.
        {"one pixel apart in I", 1, {{30, 30, 0}, {31, 30, 0}}, {{30, 30, 0}}},
        {"one pixel apart diagonally", 1, {{31, 29, 0}, {30, 30, 0}}, {{30, 30, 0}}},
        {"two pixels apart stay two", 1, {{29, 30, 0}, {31, 30, 0}}, {{29, 30, 0}, {31, 30, 0}}},
        {"a chain of three in a row", 1, {{29, 30, 0}, {30, 30, 0}, {31, 30, 0}}, {{30, 30, 0}}},
        {"a chain of three along J", 1, {{31, 28, 0}, {31, 29, 0}, {31, 30, 0}}, {{30, 30, 0}}},
        {"far objects stay where they are", 1,
         {{5, 5, 0}, {30, 30, 0}, {31, 30, 0}, {50, 55, 0}},
         {{5, 5, 0}, {30, 30, 0}, {50, 55, 0}}},
        {"two pixels apart with radius 2", 2, {{29, 30, 0}, {31, 30, 0}}, {{30, 30, 0}}},
        {"three pixels apart with radius 2", 2, {{28, 30, 0}, {31, 30, 0}}, {{28, 30, 0}, {31, 30, 0}}},
        {"three pixels apart with radius 3", 3, {{28, 30, 0}, {31, 31, 0}}, {{30, 30, 0}}},
        {"four pixels apart with radius 3", 3, {{28, 30, 0}, {32, 30, 0}}, {{28, 30, 0}, {32, 30, 0}}},
        // A pair on the star's wing is centred onto the pixel of an object
        // listed there: the same star, listed once (the first entry stays).
        {"a pair centred onto a listed object", 1, {{30, 30, 0}, {28, 32, 0}, {27, 32, 0}}, {{30, 30, 0}}},
        {"a listed object after the pair centred onto it", 1, {{27, 32, 0}, {28, 32, 0}, {30, 30, 0}}, {{30, 30, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup.imerad = c.imerad;
        set_list(1, c.before);
        merge();
        EXPECT_EQ(get_list(1), c.after);
    }
}

TEST_F(MergeObj, RefusalsLeaveTheListAsItWas) {
    struct Case {
        const char* what;
        int imerad;
        Objs list;
        int nj;
        std::string line;
    };
    const Objs pair = {{30, 30, 4}, {31, 30, 5}};
    const std::vector<Case> cases = {
        {"radius 4", 4, pair, kN, "  **** Merger radius too large, MERGING NOT DONE "},
        {"radius 0", 0, pair, kN, "  ...merging radius <1, no merging done.."},
        {"radius -1", -1, pair, kN, "  ...merging radius <1, no merging done.."},
        {"no picture height", 1, pair, 0, "  *** no image in frame  1"},
        {"one object", 1, {{30, 30, 4}}, kN, " +++ fewer than 2 objects, no merging done "},
        {"no object", 1, {}, kN, " +++ fewer than 2 objects, no merging done "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup.imerad = c.imerad;
        set_list(1, c.list);
        EXPECT_EQ(merge(c.nj), std::vector<std::string>{c.line});
        EXPECT_EQ(get_list(1), c.list);
    }
}

TEST_F(MergeObj, CodesMoveWithTheirObjectsAndAGroupKeepsItsFirstMembersCode) {
    // Out of J order, as a list edited by hand can be: the sort at the end
    // moves objects, and each takes its code along.
    set_list(1, {{50, 40, 11}, {10, 10, 12}, {31, 30, 14}, {30, 30, 13}, {5, 20, 15}});
    merge();
    EXPECT_EQ(get_list(1), (Objs{{10, 10, 12}, {5, 20, 15}, {30, 30, 14}, {50, 40, 11}}));
}

TEST_F(MergeObj, EqualRowsComeOutInTheHeapSortsOrder) {
    // Objects far apart on a few rows, each coded with its own I, and one
    // pair on the star.
    Objs before;
    for (const int j : {8, 8, 8, 8, 20, 20, 20, 20, 20, 45, 45, 45})
        before.push_back({static_cast<int>(before.size()) * 4 + 2, j, 0});
    for (Obj& o : before) o.code = o.i;
    before.insert(before.begin() + 5, {{30, 30, 30}, {31, 30, 31}});
    std::stable_sort(before.begin(), before.end(), [](const Obj& a, const Obj& b) { return a.j < b.j; });
    set_list(1, before);
    merge();

    // The list rebuilt (the pair at its centroid in the first member's
    // place), then the heap sort of J carrying I.
    std::vector<int> ri, rj;
    for (const Obj& o : before) {
        if (o.i == 31 && o.j == 30) continue;
        ri.push_back(o.i);
        rj.push_back(o.j);
    }
    const std::vector<int> stable = ri;
    nsort2(static_cast<int>(rj.size()), rj, ri);
    ASSERT_NE(ri, stable) << "the case must show the heap sort's order among equal rows";
    Objs want;
    for (std::size_t k = 0; k < ri.size(); ++k) want.push_back({ri[k], rj[k], ri[k]});
    EXPECT_EQ(get_list(1), want);
}

TEST_F(MergeObj, PrintsTheWindowThePairsTheGroupsAndTheCount) {
    struct Case {
        const char* what;
        bool talk;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"talking", true,
         {" 50", "    1   30   30    2   31   30    1", "    2   31   30    1   30   30    1", "   1 groupings found --",
          "  ++++ computing ig and jg for group merging ++++ ", " 2  I  30  J  30", " 2  objects in merged file"}},
        {"quiet (the pipeline)", false,
         {" 50", "   1 groupings found --", "  ++++ computing ig and jg for group merging ++++ ",
          " 2  objects in merged file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, {{30, 30, 0}, {31, 30, 0}, {5, 50, 0}});
        EXPECT_EQ(merge(kN, c.talk), c.lines);
    }
}

TEST_F(MergeObj, WithoutPairsNothingMoves) {
    set_list(1, {{31, 30, 0}, {10, 9, 0}, {5, 50, 0}});
    EXPECT_EQ(merge(), (std::vector<std::string>{" 50", "   0 groupings found --"}));
    EXPECT_EQ(get_list(1), (Objs{{31, 30, 0}, {10, 9, 0}, {5, 50, 0}}));
}

TEST_F(MergeObj, TheWindowGrowsWithTheListPerRowOfPicture) {
    struct Case {
        int imerad, nj;
        std::string line;
    };
    // imerad * nob * 10 / nj list entries, at least 50.
    const std::vector<Case> cases = {{1, kN, " 50"}, {2, 1, " 60"}, {3, 2, " 50"}, {3, 1, " 90"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        setup.imerad = c.imerad;
        set_list(1, {{5, 5, 0}, {20, 20, 0}, {40, 40, 0}});
        const std::vector<std::string> lines = merge(c.nj);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST_F(MergeObj, AnEntryThatJoinsAnotherGroupCanLeaveItsFirstGroupEmpty) {
    pict.fill(1000);
    // Entries 3 and 4 open group 2; entry 3 then meets entry 5 of group 1
    // and joins it, and entry 4 follows entry 3.
    set_list(1, {{10, 10, 0}, {11, 10, 0}, {13, 10, 0}, {14, 10, 0}, {12, 10, 0}});
    const std::vector<std::string> lines = merge(kN, false);
    EXPECT_NE(xovtest::find_line(lines, "   2 groupings found --"), -1);
    EXPECT_NE(xovtest::find_line(lines, "   group  2  has zero members ***"), -1) << xovtest::joined(lines);
    EXPECT_EQ(get_list(1), (Objs{{12, 10, 0}}));
}

TEST_F(MergeObj, GroupTableOverflowEndsTheGroupingAndMergesTheGroupsFound) {
    // 80,001 pairs, each far from the next, beyond the picture (centred at
    // their means without a pixel read).
    constexpr int kPairs = 80'001;
    std::vector<int> ii, jj, codes;
    for (int q = 1; q <= kPairs; ++q) {
        ii.insert(ii.end(), {1000, 1001});
        jj.insert(jj.end(), {2 * q, 2 * q});
        codes.insert(codes.end(), {q, -q});
    }
    int nob = static_cast<int>(ii.size());
    ConsoleCapture cap("");
    mergeobj(1, p, 1'000'000, ii, jj, codes, nob, setup, false);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" 50", "  **** grouping array overflow **", " *** groupings found --",
                                                     "  ++++ computing ig and jg for group merging ++++ ",
                                                     " 80002  objects in merged file"}));
    ASSERT_EQ(nob, 80'002);
    EXPECT_EQ(ii[0], 1001);  // nint of the mean 1000.5
    EXPECT_EQ(jj[0], 2);
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(jj[79'999], 160'000);
    EXPECT_EQ(codes[79'999], 80'000);
    // The last pair was not grouped: both stay.
    std::vector<Obj> last = {{ii[80'000], jj[80'000], codes[80'000]}, {ii[80'001], jj[80'001], codes[80'001]}};
    std::sort(last.begin(), last.end(), [](const Obj& a, const Obj& b) { return a.i < b.i; });
    EXPECT_EQ(last, (Objs{{1000, 160'002, kPairs}, {1001, 160'002, -kPairs}}));
}

}  // namespace

// A group on a patch whose excess over the sky nearly cancels (one pixel
// 101 above it beside one 100 below) has no centroid of its own: the first
// moment over that net light lies far outside the picture.  The group
// stays at its members' mean; beside the edge too.
TEST_F(MergeObj, AGroupWithoutNetLightStaysAtItsMembersMean) {
    struct Case {
        const char* what;
        int up, down;  // columns of the pixels above and below the sky
        int row;
        Objs before, after;
    };
    const std::vector<Case> cases = {
        {"in the open", 49, 52, 12, {{50, 12, 0}, {51, 12, 0}}, {{51, 12, 0}}},
        {"at the picture's edge", 1, 3, 60, {{1, 60, 0}, {2, 60, 0}}, {{2, 60, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.sigma = 1.5;
        xovtest::draw_field(p, 1, fd, {{30.2, 29.7, 40000.0}});
        p.ix(c.up, c.row, 1) += 101;
        p.ix(c.down, c.row, 1) -= 100;
        set_list(1, c.before);
        merge();
        EXPECT_EQ(get_list(1), c.after);
    }
}
