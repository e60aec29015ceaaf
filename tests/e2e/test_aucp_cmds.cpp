// "aucp" through the real program: a field with close pairs read with its
// list, the neighbours counted for every object, the run ended by the end
// of input at the plot question with its file written; a second run with
// the list's comment moving the first file aside.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

using xovtest::occurrences;

struct Obj {
    int i, j;
};

TEST(AucpE2E, NeighboursMaskedAndTheFileWrittenAtTheEndOfInput) {
    TempDir dir;
    // Three stars with a fainter companion 10 pixels to the right, one
    // alone; rows 40 and 100.
    std::vector<xovtest::Star> stars;
    std::vector<Obj> list;
    for (int k = 0; k < 4; ++k) {
        const double x = 40.2 + 100.0 * (k % 2), y = 40.3 + 60.0 * (k / 2);
        stars.push_back({x, y, 90000.0});
        list.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
        if (k != 3) {
            stars.push_back({x + 10.0, y, 30000.0});
            list.push_back({static_cast<int>(std::lround(x + 10.0)), static_cast<int>(std::lround(y))});
        }
    }
    xovtest::Picture pict = xovtest::noisy_field(200, 140, 9, stars);
    xovtest::write_field(dir, "pairs", pict, "pairs list", list);
    const XovRun r = run_xov(dir, "rdis 1 pairs\nrpof 1 pairs\naucp 1 crowd \"close pairs\" 21\n\n");
    ASSERT_TRUE(dir.exists("crowd.phm")) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Do you want PLOT of classifier vs mag? y=dflt/n/p:   +++ end of input: no more questions, the results are kept +++"), 1)
        << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Number of neighbours:  1"), 6) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Number of neighbours:  0"), 1) << r.output;
    const auto file = split_lines(dir.read("crowd.phm"));
    ASSERT_EQ(file.size(), 2u + 3u * 7u) << dir.read("crowd.phm");
    EXPECT_EQ(file[0].substr(0, 13), " close pairs ");
    EXPECT_EQ(file[0].substr(37, 5), " AUCP");
    EXPECT_EQ(file[1].substr(0, 53), " SKY APERT: 49  1ST APERT:  3  LAST APERT: 21   SIZE:");
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const std::string& a = file[static_cast<std::size_t>(3 * n - 1)];
        const std::string& b = file[static_cast<std::size_t>(3 * n)];
        const Obj& o = list[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(std::stoi(a.substr(1, 3)), n);
        EXPECT_EQ(std::stoi(a.substr(55, 7)), n == 7 ? 0 : 1);
        EXPECT_EQ(std::stoi(b.substr(4, 4)), o.i);
        EXPECT_EQ(std::stoi(b.substr(11, 4)), o.j);
        // Every object keeps its own magnitude in its isolation aperture.
        const double flux = n % 2 == 1 ? 90000.0 : 30000.0;
        EXPECT_NEAR(std::stod(a.substr(19, 7)), -2.5 * std::log10(flux), 0.08) << a;
        EXPECT_EQ(std::stoi(a.substr(109, 2)), 3) << a;
    }
    // A second run with the list's comment moves the first file aside.
    const XovRun again = run_xov(dir, "rdis 1 pairs\nrpof 1 pairs\naucp 1 crowd c 21\n\nn\nn\nstop\n");
    EXPECT_EQ(again.status, 0) << again.output;
    ASSERT_TRUE(dir.exists("crowd.phm.B")) << again.output;
    const auto moved = split_lines(dir.read("crowd.phm.B"));
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved[0], file[0]);
    EXPECT_EQ(dir.read("crowd.phm").substr(0, 12), " pairs list ");
}

}  // namespace
