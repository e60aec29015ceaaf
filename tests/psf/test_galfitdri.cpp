// Plain routines of the galaxy-fitting driver: the neighbour rule, the
// neighbour search in the stamp's box, the table's title made from the
// photometry file's comment, and the fitter's shell line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/objcat.h"
#include "photometry/phmread.h"
#include "psf/galfitdri.h"
#include "support/lists.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;

TEST(Nchkn, Table) {
    struct Case {
        float dist, delmag;
        int want;
    };
    // Aperture radius 10.
    const std::vector<Case> cases = {
        {10.0f, 4.0f, 1},  {10.5f, 4.0f, 0},  {20.0f, 3.5f, 1}, {20.5f, 3.5f, 0}, {20.0f, 3.0f, 1},
        {25.0f, 2.5f, 1},  {25.5f, 2.6f, 0},  {99.0f, 2.4f, 1}, {99.0f, 1.0f, 1}, {99.0f, -3.0f, 1},
        {10.0f, 10.0f, 1}, {11.0f, 10.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nchkn(c.dist, c.delmag, 10.0f), c.want) << c.dist << " " << c.delmag;
}

// Object 1 at (100, 100), magnitude 18, S/N 100; the others around it.
class Findneig : public ::testing::Test {
protected:
    void add(float x, float y, float mag, float sn) {
        objs_.ri.push_back(x);
        objs_.rj.push_back(y);
        objs_.ii.push_back(static_cast<int>(x + 0.5f));
        objs_.jj.push_back(static_cast<int>(y + 0.5f));
        objs_.rmag.push_back(mag);
        objs_.err.push_back(sn);
        objs_.icl.push_back(1);
        objs_.rad.push_back(5.0f);
        objs_.sky.push_back(0.0f);
        objs_.zsig.push_back(0.0f);
        objs_.ids.push_back(1);
        objs_.nob = static_cast<int>(objs_.ri.size());
        xovtest::Objs l;
        for (int k = 0; k < objs_.nob; ++k) l.push_back({objs_.ii[static_cast<std::size_t>(k)], objs_.jj[static_cast<std::size_t>(k)], 0});
        xovtest::set_list(1, l);
    }
    void SetUp() override { add(100.0f, 100.0f, 18.0f, 100.0f); }
    void TearDown() override { objcat.nob(1) = 0; }
    PhmLoaded objs_;
};

TEST_F(Findneig, RulesAndBox) {
    add(115.0f, 100.0f, 21.5f, 10.0f);  // 2: 3.5 fainter at 15 <= 2 x 10: counts
    add(100.0f, 123.0f, 21.5f, 10.0f);  // 3: 3.5 fainter at 23 > 20: does not
    add(78.0f, 78.0f, 19.0f, 10.0f);    // 4: 1 fainter at 31, in the box: counts
    add(100.0f, 126.0f, 19.0f, 10.0f);  // 5: at the box's edge (74..126): counts
    add(100.0f, 127.0f, 19.0f, 10.0f);  // 6: just outside the box
    add(110.0f, 110.0f, 19.0f, 2.9f);   // 7: S/N below 0.1 x 30
    add(90.0f, 100.0f, 15.0f, 3.0f);    // 8: brighter, S/N at the limit: counts
    ConsoleCapture cap("");
    const std::vector<int> nng = findneig(1, 1, objs_, 10.0f, 30.0f, 25, 25);
    EXPECT_EQ(nng, (std::vector<int>{2, 4, 5, 8}));
    const auto lines = cap.lines();
    EXPECT_GE(find_line(lines, "    neigh#   1     2   115.0   100.0   3.50     15.0"), 0);
    EXPECT_GE(find_line(lines, "    neigh#   2     4    78.0    78.0   1.00     31.1"), 0);
    EXPECT_GE(find_line(lines, "    neigh#   4     8    90.0   100.0  -3.00     10.0"), 0);
    EXPECT_EQ(lines.size(), 1u + 5u * 2u + 4u);  // heading, two lines per candidate, one per neighbour
}

TEST_F(Findneig, FirstTwoHundredKept) {
    for (int k = 0; k < 230; ++k) add(90.0f + static_cast<float>(k % 20), 90.0f + static_cast<float>(k / 20), 19.0f, 50.0f);
    ConsoleCapture cap("");
    const std::vector<int> nng = findneig(1, 1, objs_, 10.0f, 30.0f, 25, 25);
    ASSERT_EQ(nng.size(), 200u);
    EXPECT_EQ(nng.front(), 2);
    EXPECT_EQ(nng.back(), 201);
    EXPECT_GE(find_line(cap.lines(), "   +++ more than 200 neighbours of xov# 1 , the first 200 kept"), 0);
}

TEST(Galftitle, Cases) {
    const std::string date = "Tue Mar  3 14:05:09 2026";
    const std::string c32 = "galaxy field, chip 5            ";
    struct Case {
        std::string comment, want;
    };
    const std::vector<Case> cases = {
        // The writers' layout: 32 characters, the date, ":xovh".
        {c32 + date + ":xovh", c32 + "(.phm file: Mar  3 2026) "},
        // The first ":" in column 50: the year's columns end at 60.
        {std::string(36, 'a') + date, std::string(36, 'a') + "(.phm file: Mar  3 2026) "},
        // In column 51 the rewrite would reach beyond the comment: kept as it is.
        {std::string(37, 'a') + date.substr(0, 23), std::string(37, 'a') + date.substr(0, 23)},
        // Before column 15, and no ":" at all: as it is.
        {"note: " + date, "note: " + date},
        {"plain comment", "plain comment"},
    };
    for (const Case& c : cases) {
        const std::string t = galftitle(c.comment);
        EXPECT_EQ(t, c.want.substr(0, 60)) << c.comment;
        EXPECT_LE(t.size(), 60u);
    }
}

TEST(Galfcommand, Quoting) {
    EXPECT_EQ(galfcommand("~/galfit/galfit                                 ", "D35_5.gfitin"),
              "~/'galfit/galfit' 'D35_5.gfitin'");
    EXPECT_EQ(galfcommand("./a dir/fake", "D35_5.gfitin"), "'./a dir/fake' 'D35_5.gfitin'");
    EXPECT_EQ(galfcommand("/opt/it's/galfit", "x;rm -f y.gfitin"), "'/opt/it'\\''s/galfit' 'x;rm -f y.gfitin'");
    // Never cut: a long line stays whole.
    const std::string longpath = "./" + std::string(70, 'p') + "/galfit";
    EXPECT_EQ(galfcommand(longpath, "D35_5.gfitin"), "'" + longpath + "' 'D35_5.gfitin'");
}

}  // namespace
