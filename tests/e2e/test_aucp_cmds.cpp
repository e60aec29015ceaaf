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

#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

struct Obj {
    int i, j;
};

int count(const std::vector<std::string>& out, const std::string& text) {
    int n = 0;
    for (const std::string& l : out)
        for (std::size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
    return n;
}

// The picture as name.fits and the list as name.pos, in the list's order.
void write_field(const TempDir& dir, const std::string& name, xovtest::Picture& pict, const std::vector<Obj>& list) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}),
              0);
    char head[16];
    std::snprintf(head, sizeof head, "%6d ", static_cast<int>(list.size()));
    std::string text = head + std::string("pairs list") + std::string(50, ' ') + "\n";
    int n = 0;
    for (const Obj& o : list) {
        char line[64];
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", o.i, o.j, 0, pict.at(o.i, o.j), ++n);
        text += line;
    }
    dir.write(name + ".pos", text);
}

TEST(AucpE2E, NeighboursMaskedAndTheFileWrittenAtTheEndOfInput) {
    TempDir dir;
    xovtest::Picture pict(200, 140, 1);
    xovtest::Field fd;
    fd.ni = 200;
    fd.nj = 140;
    fd.sky = 1000.0;
    fd.noise = true;
    fd.seed = 9;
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
    xovtest::draw_field(pict.p(), 1, fd, stars);
    xovtest::reset_picture_records();
    write_field(dir, "pairs", pict, list);
    const XovRun r = run_xov(dir, "rdis 1 pairs\nrpof 1 pairs\naucp 1 crowd \"close pairs\" 21\n\n");
    ASSERT_TRUE(dir.exists("crowd.phm")) << r.output;
    EXPECT_EQ(count(r.lines, "  Do you want PLOT of classifier vs mag? y=dflt/n/p:   +++ end of input: no more questions, the results are kept +++"), 1)
        << r.output;
    EXPECT_EQ(count(r.lines, "  Number of neighbours:  1"), 6) << r.output;
    EXPECT_EQ(count(r.lines, "  Number of neighbours:  0"), 1) << r.output;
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
    EXPECT_EQ(split_lines(dir.read("crowd.phm.B"))[0], file[0]);
    EXPECT_EQ(dir.read("crowd.phm").substr(0, 12), " pairs list ");
}

}  // namespace
