// A list's capacity nobmax below the store's, and the merging radius imerad
// beyond the merging's bounds, through the real finders on the ordinary
// frame (64 stars and galaxies, 40 cosmic-ray hits).
//
// "set nobmax 10": every finder stops at 10 objects with its own full-list
// line ("cfin" with the list's), and the list and its .pos file hold 10;
// a list read from a file keeps its first 10.  imerad above 3: the merging
// refuses with its line; below 1 it does not merge; either way the list is
// the unmerged one.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ordinaryframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::XovRun;
using Places = std::vector<std::pair<int, int>>;

const OrdinaryFrame& frame() {
    static const OrdinaryFrame f;
    return f;
}

const std::string kEnter(40, '\n');

// The count of the header and the places of a position file.
struct PosFile {
    bool exists = false;
    int count = -1;
    Places places;
};

PosFile pos_file(const TempDir& dir, const std::string& name) {
    PosFile f;
    if (!dir.exists(name)) return f;
    f.exists = true;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    if (!lines.empty()) f.count = std::atoi(lines[0].c_str());
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) f.places.emplace_back(i, j);
    }
    return f;
}

TEST(ListCapacity, EveryFinderStopsAtTheCapacity) {
    TempDir dir;
    frame().write(dir, "field");
    // cfin first: it adds its areas to the list the frame holds (empty at
    // the start); its answers: map frame 3, seed 1300, limit 1100, at
    // least 4 pixels, no ghost.
    const XovRun r = xovtest::run_xov(dir, "set nobmax 10\nrdis 1 field\n"
                                           "cfin 1 cf c\n3\n1300\n1100\n4\n0\n"
                                           "find 1 fld c\n" + kEnter + "afin 1 af c\n" + kEnter + "qfin 1 qf c\n" + kEnter +
                                           "rpof 1 field\nposf\nsave 1 rd c\nq\nstop\n");
    struct Case {
        const char* file;
        const char* full;
    };
    for (const Case& c : {Case{"cf.pos", "  ++ Position file buffer full (10 objects)"}, Case{"fld.pos", " ****** OBJECT CATALOGUE FULL *********"},
                          Case{"af.pos", "  ****** OBJECT CATALOGUE FULL *********"}, Case{"qf.pos", "****** OBJECT CATALOGUE FULL *********"}}) {
        SCOPED_TRACE(c.file);
        EXPECT_GE(xovtest::find_out(r.lines, c.full), 0) << r.output;
        const PosFile f = pos_file(dir, c.file);
        ASSERT_TRUE(f.exists) << r.output;
        EXPECT_EQ(f.count, 10);
        EXPECT_EQ(f.places.size(), 10u);
    }
    // Each finder's line once (the lines of find and afin differ only in
    // their leading blanks).
    EXPECT_EQ(xovtest::occurrences(r.lines, "****** OBJECT CATALOGUE FULL *********"), 3) << r.output;
    // The search stopped: the list is the first objects in J order.
    const PosFile fld = pos_file(dir, "fld.pos");
    for (std::size_t k = 1; k < fld.places.size(); ++k) EXPECT_LE(fld.places[k - 1].second, fld.places[k].second);
    EXPECT_LT(fld.places.back().second, 80);
    // A list read from a file: its first 10 objects.
    EXPECT_GE(xovtest::find_out(r.lines, "  +++ only the first 10 objects of the file read, 54 more left out +++"), 0) << r.output;
    const PosFile rd = pos_file(dir, "rd.pos");
    ASSERT_TRUE(rd.exists) << r.output;
    ASSERT_EQ(rd.places.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(rd.places[k].first, frame().objects[k].x, 0.51);
        EXPECT_NEAR(rd.places[k].second, frame().objects[k].y, 0.51);
    }
}

// "find" with imerad 4 and 100: the merging's refusal; 0 and -3: no
// merging; every time the list as it stands before the merging, which
// holds more entries than the merged one of imerad 1 (the noise peaks
// beside a star's core that the merging joins).
TEST(ListCapacity, MergingRadiusBeyondItsBounds) {
    const std::vector<std::string> radii = {"1", "4", "100", "0", "-3"};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const std::string& m : radii) {
        dirs.push_back(std::make_unique<TempDir>());
        frame().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), "set imerad " + m + "\nrdis 1 field\nfind 1 fld c\n" + kEnter + "stop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    const PosFile merged = pos_file(*dirs[0], "fld.pos");
    ASSERT_TRUE(merged.exists) << out[0].output;
    EXPECT_EQ(out[0].output.find("Merger radius too large"), std::string::npos);
    EXPECT_NE(out[0].output.find(" groupings found --"), std::string::npos) << out[0].output;
    const PosFile unmerged = pos_file(*dirs[1], "fld.pos");
    for (std::size_t k = 1; k < radii.size(); ++k) {
        SCOPED_TRACE("imerad " + radii[k]);
        const XovRun& r = out[k];
        const bool large = k <= 2;
        EXPECT_EQ(xovtest::occurrences(r.lines, "  **** Merger radius too large, MERGING NOT DONE "), large ? 1 : 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "  ...merging radius <1, no merging done.."), large ? 0 : 1) << r.output;
        EXPECT_EQ(r.output.find(" groupings found --"), std::string::npos);
        const PosFile f = pos_file(*dirs[k], "fld.pos");
        ASSERT_TRUE(f.exists) << r.output;
        EXPECT_EQ(f.places, unmerged.places);
    }
    EXPECT_GT(unmerged.places.size(), merged.places.size());
}

}  // namespace
