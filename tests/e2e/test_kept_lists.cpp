// Commands that rebuild the position lists keep what the user had where
// they find nothing to rebuild them from.  "ftra" and "ftrs" on two frames
// whose stars peak below the quick finder's levels: the finder finds too
// few objects, no transform is found, and both lists read with "rpof" are
// still there, entry for entry, with a line that says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::PosEntry;
using xovtest::run_xov;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 200;
constexpr int kDi = 6, kDj = -3;

using Entry = xovtest::ListEntry;

// Eight faint stars (peaks near 350 ADU over a sky of 1000, ten times its
// noise, far below the quick finder's levels) as "one.fits", the same
// moved by (6, -3) as "two.fits", and their lists "one.pos", "two.pos"
// (code: the star's number from 1).  Returns the two lists as written.
std::pair<std::vector<Entry>, std::vector<Entry>> write_faint_pair(const TempDir& dir) {
    const std::vector<Star> stars = xovtest::random_stars(8, kSide, kSide, 20, 5000.0, 5000.0, 41);
    std::vector<Star> moved;
    for (const Star& s : stars) moved.push_back({s.x + kDi, s.y + kDj, s.flux});
    for (const auto& [name, st, seed] : {std::tuple{"one", stars, 31u}, std::tuple{"two", moved, 32u}}) {
        xovtest::Picture pict = xovtest::noisy_field(kSide, kSide, seed, st);
        EXPECT_EQ(xovtest::write_fits(dir.file(std::string(name) + ".fits"), {{kSide, kSide, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}),
                  0);
    }
    std::vector<Entry> one, two;
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const int i = static_cast<int>(std::lround(stars[k].x)), j = static_cast<int>(std::lround(stars[k].y));
        one.push_back({i, j, static_cast<int>(k) + 1});
        two.push_back({i + kDi, j + kDj, static_cast<int>(k) + 1});
    }
    for (const auto& [name, list] : {std::pair{"one.pos", &one}, std::pair{"two.pos", &two}}) {
        std::vector<PosEntry> pe;
        for (const Entry& e : *list) pe.push_back({e.i, e.j, e.code, 0});
        dir.write(name, xovtest::pos_text("faint stars", pe));
    }
    return {one, two};
}

const std::string kRead = "rdis 1 one\nrdis 2 two\nrpof 1 one\nrpof 2 two\n";
const std::string kSave = "posf\nsave 1 out1\nafter\nsave 2 out2\nafter\nq\nstop\n";

TEST(KeptLists, AQuickSearchThatFindsNoTransformKeepsBothLists) {
    for (const char* word : {"ftra", "ftrs"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        const auto [one, two] = write_faint_pair(dir);
        const XovRun r = run_xov(dir, kRead + word + " 1 2\n" + kSave);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_NE(r.output.find("no transform found"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("  +++ no transform: lists 1 and 2 kept as they were +++"), std::string::npos) << r.output;
        EXPECT_EQ(xovtest::saved_entries(dir, "out1.pos"), one) << r.output;
        EXPECT_EQ(xovtest::saved_entries(dir, "out2.pos"), two) << r.output;
    }
}

}  // namespace
