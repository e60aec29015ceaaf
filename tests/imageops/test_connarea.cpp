// Connected areas: 8-connectivity, limits, minimum sizes, the peak, the
// report lines and the finder's storing form with its 3000-object limit;
// the nesting limit; a property test against an independent labelling;
// large areas; seeded areas; padding and mask borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "common/conn.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "imageops/connarea.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// Frames 1..4 of nu x nv (frame 5 the scratch frame); frame 1 a flat
// background of 10 on which the tests draw.
class Areas : public ::testing::Test {
protected:
    int nu = 12, nv = 10;
    static constexpr int kKf = 5;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void make(int nu_, int nv_) {
        nu = nu_;
        nv = nv_;
        words.assign(static_cast<std::size_t>(nu) * nv * kKf, 0);
        p = Pics{words.data(), nu, nv, kKf};
        pic = pic_t{};
        for (int f = 1; f < kKf; ++f) {
            pic.nii(f) = nu;
            pic.njj(f) = nv;
        }
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) p.ix(i, j, 1) = 10;
        for (int l = 1; l <= kListStore; ++l) objcat.nob(l) = 0;
    }
    // The lists' capacity as the parameter file gives it.
    void SetUp() override {
        make(12, 10);
        objcat.nobmax = kNobStore;
    }
    void TearDown() override {
        pic = pic_t{};
        for (int l = 1; l <= kListStore; ++l) objcat.nob(l) = 0;
        objcat.nobmax = kNobStore;
    }
    // "cona" with everything given; returns the area lines.
    std::vector<std::string> cona(int seed, int limit, int minpix, int mode = 0) {
        std::array<int, 5> args{1, 2, seed, limit, minpix};
        ConsoleCapture cap("");
        EXPECT_TRUE(conarea(args, mode, p));
        std::vector<std::string> out;
        for (const auto& l : cap.lines())
            if (l.rfind("  area #", 0) == 0 || l.rfind("  Obj#", 0) == 0 || l.rfind("  **", 0) == 0 || l.rfind(" ****", 0) == 0)
                out.push_back(l);
        return out;
    }
    int map_count() {
        int n = 0;
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) n += p.ix(i, j, 2);
        return n;
    }
};

TEST_F(Areas, ConnectivityLimitsAndPeaks) {
    // Two blobs touching at a corner: one area.
    p.ix(2, 2, 1) = 200;
    p.ix(3, 3, 1) = 150;
    p.ix(4, 3, 1) = 150;
    // A blob joined to another only through a pixel below the limit: two.
    p.ix(8, 2, 1) = 120;
    p.ix(9, 2, 1) = 20;
    p.ix(10, 2, 1) = 120;
    // A seed with neighbours on opposite corners: 3 pixels, and two equal
    // peaks (the first reached is the peak).
    p.ix(6, 7, 1) = 300;
    p.ix(5, 6, 1) = 60;
    p.ix(7, 8, 1) = 300;
    const auto lines = cona(100, 50, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"  area #   1 at    2    2 peak:   200 No. of pixels:    3",
                                               "  area #   2 at    8    2 peak:   120 No. of pixels:    1",
                                               "  area #   3 at   10    2 peak:   120 No. of pixels:    1",
                                               "  area #   4 at    6    7 peak:   300 No. of pixels:    3"}));
    EXPECT_EQ(map_count(), 8);
    EXPECT_EQ(p.ix(5, 6, 2), 1);
    EXPECT_EQ(p.ix(9, 2, 2), 0);
    EXPECT_EQ(pic.nii(2), 12);
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Areas, MinimumCountRemovesSmallAreasWhole) {
    for (int i = 1; i <= 4; ++i) p.ix(i, 2, 1) = 100 + i;  // 4 pixels
    for (int i = 1; i <= 5; ++i) p.ix(i, 6, 1) = 100 + i;  // 5 pixels
    const auto lines = cona(100, 50, 5);
    EXPECT_EQ(lines, std::vector<std::string>{"  area #   1 at    5    6 peak:   105 No. of pixels:    5"});
    EXPECT_EQ(map_count(), 5);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(p.ix(i, 2, 2), 0);
}

TEST_F(Areas, RefusalsAndQuestions) {
    std::array<int, 5> args{1, 2, 0, 0, 0};
    {
        ConsoleCapture cap("5\n40\n");  // the seed is at the background
        conarea(args, 0, p);
        const std::string last = cap.lines().back();
        const std::string ask = "   Enter SEED value for finding connected area (df:";
        const std::string refused = " **** ILLEGAL LIMITS (<= average of background)**";
        EXPECT_EQ(last.substr(0, ask.size()), ask);
        EXPECT_NE(last.find("   Enter LIMITING value for connecting (df:"), std::string::npos);
        EXPECT_EQ(last.substr(last.size() - refused.size()), refused);
    }
    // A background with a spread: a limit just above its level is too
    // close to it.
    for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nu; ++i) p.ix(i, j, 1) = 10 + (i * 7 + j * 3) % 9;
    p.ix(3, 3, 1) = 500;
    {
        ConsoleCapture cap("");
        std::array<int, 5> probe{1, 2, 1000, 1000, 1};
        conarea(probe, 0, p);
        const auto lines = cap.lines();
        const int k = xovtest::find_line(lines, "  Sky from  7 rows:     13.500  sigma/pix:     2.341  total pixels used:   80");
        ASSERT_GE(k, 0) << cap.output();
    }
    {
        ConsoleCapture cap("14\n14\nn\n");  // above the level, the seed below level + sigma
        conarea(args, 0, p);
        EXPECT_NE(cap.output().find("  ### Warning: limiting values too close to background,\n    Do you want to continue? (y/n): "),
                  std::string::npos)
            << cap.output();
        EXPECT_EQ(map_count(), 0);
    }
    {
        ConsoleCapture cap("");
        std::array<int, 5> same{1, 1, 100, 50, 1};
        conarea(same, 0, p);
        EXPECT_EQ(p.ix(3, 3, 1), 500);  // the picture is not its own map
    }
}

// A list whose capacity lies below 3000 stops there, with the full list's
// line: the areas found so far stay.
TEST_F(Areas, StoringFormStopsAtTheListsCapacity) {
    p.ix(3, 3, 1) = 400;
    p.ix(4, 3, 1) = 300;
    p.ix(9, 8, 1) = 250;
    objcat.nob(1) = 2;
    objcat.nobmax = 3;
    std::array<int, 5> args{1, 2, 100, 50, 1};
    {
        ConsoleCapture cap("");
        conarea(args, 1, p);
        const auto lines = cap.lines();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"  Obj#   3:   at     3    3 peak    400  size     2", "  ++ Position file buffer full (3 objects)"}));
    }
    EXPECT_EQ(objcat.nob(1), 3);
    EXPECT_EQ(objcat.ijoi(3, 1), 3);
    EXPECT_EQ(objcat.ijoj(3, 1), 3);
}

TEST_F(Areas, StoringFormAppendsObjectsUpTo3000) {
    p.ix(3, 3, 1) = 400;
    p.ix(4, 3, 1) = 300;
    p.ix(9, 8, 1) = 250;
    objcat.nob(1) = 2;
    std::array<int, 5> args{1, 2, 100, 50, 1};
    {
        ConsoleCapture cap("");
        conarea(args, 1, p);
        const auto lines = cap.lines();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"  Obj#   3:   at     3    3 peak    400  size     2",
                                            "  Obj#   4:   at     9    8 peak    250  size     1"}));
    }
    EXPECT_EQ(objcat.nob(1), 4);
    EXPECT_EQ(objcat.ijoi(3, 1), 3);
    EXPECT_EQ(objcat.idob(3, 1), 2);
    EXPECT_EQ(args[2], 100);
    objcat.nob(1) = 3000;
    EXPECT_EQ(cona(100, 50, 1, 1), std::vector<std::string>{"  ** >3000 OBJECTS, FILE OVERFLOW **"});
    EXPECT_EQ(objcat.nob(1), 3000);
    args = {3, 2, 100, 50, 1};
    ConsoleCapture cap("");
    conarea(args, 1, p);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"   *** OBJECT FILE NUMBER MUST BE <=  2"});
}

TEST_F(Areas, NestingLimitStopsTheDescent) {
    // A line of 6 pixels from the seed at its left end: with the limit 3
    // the seed (level 1), its neighbour (level 2) and the next (level 3)
    // are expanded, the fourth joins but is not expanded.
    for (int i = 2; i <= 7; ++i) p.ix(i, 5, 1) = 100;
    p.ix(2, 5, 2) = 1;
    conn = conn_t{};
    conn.maxpix = 100;
    conn.iptmax = 3;
    connect(1, 2, 50, 2, 5, p);
    EXPECT_EQ(conn.ipt, 3);
    EXPECT_EQ(conn.iturn, 0);
    EXPECT_EQ(map_count(), 4);
    EXPECT_EQ(p.ix(6, 5, 2), 0);
}

// The fill from a seed in a corner with the nesting limit of "cona": the
// descent goes far deeper than any process stack could.
TEST_F(Areas, HundredsOfThousandsOfPixelsInOneArea) {
    auto fill = [&](int w, int h) {
        make(w, h);
        for (int j = 1; j <= h; ++j)
            for (int i = 1; i <= w; ++i) p.ix(i, j, 1) = 100;
        p.ix(w / 2, h / 2, 1) = 500;
        for (int j = 1; j <= 20; ++j) p.ix(5, j, 1) = 10;  // a cut into the area
        p.ix(1, 1, 2) = 1;
        conn = conn_t{};
        conn.maxpix = 100;
        conn.imax = conn.jmax = 1;
        conn.iptmax = kConaNesting;
        std::vector<AreaPixel> area{{1, 1}};
        connect(1, 2, 50, 1, 1, p, &area);
        EXPECT_EQ(area.size(), static_cast<std::size_t>(conn.ipt + 1));
        EXPECT_EQ(conn.iturn, 0);
        EXPECT_EQ(p.ix(5, 20, 2), 0);
        return conn.ipt + 1;
    };
    // Within the nesting limit every pixel is reached, the peak found.
    EXPECT_EQ(fill(500, 380), 500 * 380 - 20);
    EXPECT_EQ(conn.maxpix, 500);
    EXPECT_EQ(conn.imax, 250);
    EXPECT_EQ(conn.jmax, 190);
    // Beyond it the area is what the limit lets the fill reach.
    const int n = fill(800, 700);
    EXPECT_GT(n, kConaNesting);
    EXPECT_LT(n, 800 * 700 - 20);
}

// The areas of an independent breadth-first labelling: every 8-connected
// set of pixels at or above the limit that holds a pixel at or above the
// seed value; the sizes in the order of their first seed pixel, and in
// `label` the number (1, 2, ...) of the area of each pixel, 0 outside.
std::vector<int> reference_areas(const std::vector<int>& v, int w, int h, int seed, int limit, std::vector<int>& label) {
    label.assign(v.size(), 0);
    std::vector<int> sizes;
    for (int s = 0; s < w * h; ++s) {
        if (label[static_cast<std::size_t>(s)] != 0 || v[static_cast<std::size_t>(s)] < seed) continue;
        const int number = static_cast<int>(sizes.size()) + 1;
        std::queue<int> q;
        q.push(s);
        label[static_cast<std::size_t>(s)] = number;
        int n = 0;
        while (!q.empty()) {
            const int c = q.front();
            q.pop();
            ++n;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const int i = c % w + di, j = c / w + dj;
                    if (i < 0 || j < 0 || i >= w || j >= h) continue;
                    const auto k = static_cast<std::size_t>(j * w + i);
                    if (label[k] == 0 && v[k] >= limit) {
                        label[k] = number;
                        q.push(static_cast<int>(k));
                    }
                }
        }
        sizes.push_back(n);
    }
    return sizes;
}

TEST_F(Areas, AgreesWithAnIndependentLabelling) {
    // With a minimum count the areas below it leave the map and the report.
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 20; ++trial) {
        for (const int minpix : {1, 4}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " minimum " + std::to_string(minpix));
            make(37, 29);
            std::vector<int> v(37 * 29);
            // A low background with bright pixels scattered over it.
            std::mt19937 draw(static_cast<unsigned>(rng() + static_cast<unsigned>(trial)));
            for (int& x : v) x = draw() % 5 == 0 ? 12 + static_cast<int>(draw() % 150) : 10 + static_cast<int>(draw() % 4);
            for (int j = 1; j <= 29; ++j)
                for (int i = 1; i <= 37; ++i) p.ix(i, j, 1) = v[static_cast<std::size_t>((j - 1) * 37 + i - 1)];
            std::vector<int> label;
            std::vector<int> sizes = reference_areas(v, 37, 29, 100, 60, label);
            std::vector<int> kept;
            for (int n : sizes)
                if (n >= minpix) kept.push_back(n);
            const auto lines = cona(100, 60, minpix);
            ASSERT_EQ(lines.size(), kept.size());
            for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(std::stoi(lines[k].substr(lines[k].size() - 5)), kept[k]);
            for (int j = 1; j <= 29; ++j)
                for (int i = 1; i <= 37; ++i) {
                    const int l = label[static_cast<std::size_t>((j - 1) * 37 + i - 1)];
                    const int want = l > 0 && sizes[static_cast<std::size_t>(l - 1)] >= minpix ? 1 : 0;
                    ASSERT_EQ(p.ix(i, j, 2), want) << i << "," << j;
                }
        }
    }
}

TEST_F(Areas, RemovedAreaIsGrownOnce) {
    // The pixels of an area below the minimum count are not seeds again: one
    // 400 x 400 block removed costs no more fills and pixels than 1,600
    // separate blocks of 10 x 10 holding as many pixels.
    auto run = [&](int block) {
        make(1000, 1000);
        if (block == 400) {
            for (int j = 301; j <= 700; ++j)
                for (int i = 301; i <= 700; ++i) p.ix(i, j, 1) = 500;
        } else {  // 40 x 40 blocks of 10 x 10, 10 pixels apart
            for (int j = 101; j <= 900; ++j)
                for (int i = 101; i <= 900; ++i)
                    if ((i - 101) % 20 < 10 && (j - 101) % 20 < 10) p.ix(i, j, 1) = 500;
        }
        const FillTally before = fill_tally();
        EXPECT_TRUE(cona(400, 300, 200'000).empty());
        EXPECT_EQ(map_count(), 0);
        const FillTally after = fill_tally();
        return FillTally{after.fills - before.fills, after.pixels - before.pixels};
    };
    const FillTally one = run(400), many = run(10);
    EXPECT_EQ(one.fills, 1);
    EXPECT_EQ(one.pixels, 400 * 400);
    EXPECT_EQ(many.fills, 1600);
    EXPECT_EQ(many.pixels, 1600 * 100);
    EXPECT_LE(one.pixels, 3 * many.pixels);
}

TEST_F(Areas, SeededAreas) {
    make(40, 40);
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i) p.ix(i, j, 1) = 8 + (i * 7 + j * 3) % 5;
    xovarm.iir = 6;
    xovarm.ior = 14;
    xovarm.skcmed = 2.0f;  // the ring sky: 2 median - mean
    xovarm.skcmean = 1.0f;
    // A blob of 9 pixels around (10, 10) and one of 25 around (30, 30).
    for (int j = 9; j <= 11; ++j)
        for (int i = 9; i <= 11; ++i) p.ix(i, j, 1) = 500;
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i) p.ix(i, j, 1) = 500;
    p.ix(10, 10, 3) = 1;
    p.ix(30, 30, 3) = 2;
    p.ix(20, 20, 3) = 1;  // a seed on the background
    p.ix(31, 31, 3) = -1;
    auto run = [&](const std::string& answers) {
        ConsoleCapture cap(answers);
        EXPECT_TRUE(conseed({1, 2, 3}, p));
    };
    run("3\n0\n");  // ncon 0: the seeds only
    EXPECT_EQ(map_count(), 3);
    EXPECT_EQ(p.ix(20, 20, 2), 1);
    run("3\n-10\n");  // areas of at most 10 pixels, and every positive seed
    EXPECT_EQ(map_count(), 9 + 1 + 1);
    EXPECT_EQ(p.ix(30, 30, 2), 1);
    EXPECT_EQ(p.ix(29, 29, 2), 0);
    run("3\n20\n");  // areas of at least 20 pixels; negative seeds are 0
    EXPECT_EQ(map_count(), 24);
    EXPECT_EQ(p.ix(31, 31, 2), 0);
    EXPECT_EQ(p.ix(30, 30, 2), 1);
    xovarm = xovarm_t{};
}

TEST_F(Areas, PaddingWithAndWithoutCorners) {
    struct Case {
        int i, j, corners;
        int added;
    };
    for (const Case& c : {Case{5, 5, 0, 4}, Case{5, 5, 1, 8}, Case{1, 5, 1, 0}, Case{5, 10, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j) + " corners " + std::to_string(c.corners));
        make(12, 10);
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) p.ix(i, j, 3) = 0;
        p.ix(c.i, c.j, 3) = 1;
        p.ix(9, 9, 3) = -1;  // a -1 of the mask's own stays as it was
        ConsoleCapture cap("");
        EXPECT_TRUE(padmap(3, p, c.corners));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" " + std::to_string(c.added) + " additional pixels marked"});
        int ones = 0;
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) ones += p.ix(i, j, 3) == 1;
        EXPECT_EQ(ones, 1 + c.added);
        EXPECT_EQ(p.ix(9, 9, 3), -1);
    }
    // The choice asked for; the answer is the next default.
    ConsoleCapture cap("1\n\n");
    EXPECT_TRUE(padmap(3, p, -1));
    EXPECT_TRUE(padmap(3, p, -1));
    EXPECT_NE(cap.output().find("  Enter padding choice: 0=no corners, 1=corners [ 1]:  0 additional pixels marked\n"),
              std::string::npos)
        << cap.output();
}

TEST_F(Areas, InnerAndOuterBorders) {
    auto square = [&] {
        make(12, 10);
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) p.ix(i, j, 3) = (i >= 4 && i <= 8 && j >= 3 && j <= 7) ? 1 : 0;
    };
    auto count = [&](std::int32_t v) {
        int n = 0;
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) n += p.ix(i, j, 3) == v;
        return n;
    };
    square();
    {
        ConsoleCapture cap("");
        bpborder(3, 0, p);
    }
    EXPECT_EQ(count(10000), 16);
    EXPECT_EQ(count(0), 120 - 16);
    EXPECT_EQ(p.ix(6, 5, 3), 0);
    EXPECT_EQ(p.ix(4, 3, 3), 10000);
    square();
    {
        ConsoleCapture cap("");
        bpborder(3, 1, p);
    }
    EXPECT_EQ(count(10000), 20);
    EXPECT_EQ(p.ix(3, 2, 3), 0);      // a diagonal corner of the ring
    EXPECT_EQ(p.ix(3, 3, 3), 10000);
    EXPECT_EQ(p.ix(6, 5, 3), 0);      // the square itself is cleared
    EXPECT_EQ(pic.nfl(6, 3), 1);
}

}  // namespace
