// Bleeding columns and spikes of saturated stars in a mask frame, and the
// saturated-pixel layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "pipeline/bleedmap.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using xov::objcat;
using xov::pic;
using xov::pipeparm;
using xov::xovarm;
using xovtest::ConsoleCapture;
using xovtest::Picture;
using Pixels = std::set<std::pair<int, int>>;

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

class Bleed : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    Picture pc{60, 60, 4};

    void SetUp() override {
        xovarm.adusat = 1000.0f;  // iadu 900
        xovarm.ior = 0;
        xovarm.iir = 1;
        xovarm.iapis = 5;
        xovarm.dsc(1) = -999.0f;
        xovarm.dsc(2) = 0.0f;
        xovarm.dsc(3) = 0.0f;
        xovarm.difang = 0.0f;
        pipeparm.itqspipe = 1;
        pipeparm.npadpipe = 0;
        pc.fill(100, 1);
        objcat.nob(1) = 0;
    }
    void add_star(int i, int j, int peak) {
        pc.at(i, j, 1) = peak;
        const int k = ++objcat.nob(1);
        objcat.ijoi(k, 1) = i;
        objcat.ijoj(k, 1) = j;
    }
    std::string run(int inew, int imkcen, const std::string& input = "") {
        ConsoleCapture cap(input);
        xov::bleedmap(1, 2, pc.p(), 0, inew, imkcen);
        return cap.output();
    }
    Pixels masked(int f = 2) {
        Pixels s;
        for (int j = 1; j <= pc.nv; ++j)
            for (int i = 1; i <= pc.nu; ++i)
                if (pc.at(i, j, f) != 0) s.insert({i, j});
        return s;
    }
};

Pixels block(int i0, int j0, int r, bool corners) {
    Pixels s;
    for (int dj = -r; dj <= r; ++dj)
        for (int di = -r; di <= r; ++di)
            if (corners || std::abs(di) + std::abs(dj) < 2 * r || r < 2) s.insert({i0 + di, j0 + dj});
    return s;
}

struct GrowCase {
    const char* name;
    int peak;
    int npad;
    Pixels want;
};

class BleedGrowth : public Bleed, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(BleedGrowth, AreaAndLayers) {
    const GrowCase& c = GetParam();
    pc.fill(5, 2);
    add_star(30, 30, c.peak);
    pipeparm.npadpipe = c.npad;
    const std::string out = run(1, 1);
    EXPECT_TRUE(has(out, "  ... layer of padding:  " + std::to_string(c.npad) + "\n")) << out;
    EXPECT_TRUE(has(out, "  -- making a new mask :\n")) << out;
    EXPECT_TRUE(has(out, " iadu limit for diffraction mask  900\n")) << out;
    EXPECT_EQ(masked(), c.want);
    // Spikes are off: no photometry.
    EXPECT_FALSE(has(out, "phodri")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BleedGrowth,
    ::testing::Values(GrowCase{"at_iadu", 900, 1, {}}, GrowCase{"above", 901, 0, {{30, 30}}},
                      GrowCase{"npad1", 5000, 1, block(30, 30, 1, true)},
                      GrowCase{"npad2", 5000, 2, block(30, 30, 2, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bleed, ColumnFollowedAndCoreSpared) {
    // A bleeding column above the connection level (500) from row 10 to 50,
    // and a 5 x 5 plateau around the star.
    for (int j = 10; j <= 50; ++j) pc.at(30, j, 1) = 600;
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i) pc.at(i, j, 1) = 2000;
    add_star(30, 30, 5000);
    xovarm.ior = 2;
    xovarm.iir = 2;  // core radius squared 4
    run(1, 0);
    Pixels want;
    for (int j = 10; j <= 50; ++j) want.insert({30, j});
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i) want.insert({i, j});
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i)
            if ((i - 30) * (i - 30) + (j - 30) * (j - 30) <= 4) want.erase({i, j});
    EXPECT_EQ(masked(), want);

    // imkcen 1 keeps the core in the area.
    pc.fill(0, 2);
    run(1, 1);
    EXPECT_EQ(masked().count({30, 30}), 1u);
    EXPECT_EQ(masked().size(), 41u + 25u - 5u);
}

// Two stars whose columns join (one area, rows 5 to 55, the stars 30 rows
// apart) and a third star on a column of its own: with the cores spared,
// no pixel within the core radius of any star is masked, whichever star's
// area marks it, and the columns outside the cores are; the mask that was
// there keeps its pixels.
TEST_F(Bleed, EveryCoreOfAJoinedColumnSpared) {
    pc.fill(0, 2);
    pc.at(5, 5, 2) = 1;  // a bad pixel of the mask
    for (int j = 5; j <= 55; ++j) pc.at(20, j, 1) = 600;
    for (int j = 10; j <= 50; ++j) pc.at(45, j, 1) = 600;
    add_star(20, 15, 5000);
    add_star(20, 45, 5000);
    add_star(45, 30, 5000);
    xovarm.ior = 3;
    xovarm.iir = 3;  // core radius squared 9
    run(0, 0);
    Pixels want{{5, 5}};
    for (int j = 5; j <= 55; ++j)
        if (std::abs(j - 15) > 3 && std::abs(j - 45) > 3) want.insert({20, j});
    for (int j = 10; j <= 50; ++j)
        if (std::abs(j - 30) > 3) want.insert({45, j});
    EXPECT_EQ(masked(), want);
}

// The bleeding areas as a map (the finding's check of the second
// filter's trails and of objects on trails): the area bleedmap marks with
// its cores kept, grown by the layers asked for, from a centre within 2
// pixels of the area; a centre with no pixel above the level near it (a
// star not saturated in this picture) marks nothing.
TEST_F(Bleed, AreasAsAMap) {
    for (int j = 10; j <= 50; ++j) pc.at(30, j, 1) = 600;
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i) pc.at(i, j, 1) = 2000;
    pc.at(45, 20, 1) = 450;  // below the level (half-way from 100 to 900)
    const std::vector<std::pair<int, int>> centres = {{31, 31}, {45, 20}};
    struct Case {
        int npad;
        Pixels want;
    };
    Pixels area;
    for (int j = 10; j <= 50; ++j) area.insert({30, j});
    for (int j = 28; j <= 32; ++j)
        for (int i = 28; i <= 32; ++i) area.insert({i, j});
    Pixels grown;
    for (const auto& [i, j] : area)
        for (int b = j - 2; b <= j + 2; ++b)
            for (int a = i - 2; a <= i + 2; ++a) grown.insert({a, b});
    for (const Case& c : {Case{0, area}, Case{2, grown}}) {
        SCOPED_TRACE(c.npad);
        ConsoleCapture cap("");
        const std::vector<char> map = xov::bleed_areas(1, centres, 1000, c.npad, pc.p());
        ASSERT_EQ(map.size(), static_cast<std::size_t>(pc.nu) * static_cast<std::size_t>(pc.nv));
        Pixels got;
        for (int j = 1; j <= pc.nv; ++j)
            for (int i = 1; i <= pc.nu; ++i)
                if (map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(pc.nu) + static_cast<std::size_t>(i - 1)] != 0) got.insert({i, j});
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(Bleed, EmptyListAndMaskSize) {
    EXPECT_EQ(run(1, 0), "  *** no object in position file, aborted  ***\n");
    add_star(30, 30, 800);
    pic.nii(2) = 50;
    pic.njj(2) = 40;
    pic.nfl(6, 2) = 0;
    const std::string out = run(0, 0);
    EXPECT_TRUE(has(out, "  *** warning ** existing mask frame (    50    40) does not match parent frame (    60    60)\n"
                         "      --- mask frame size changed to match\n"))
        << out;
    EXPECT_EQ(pic.nii(2), 60);
    EXPECT_EQ(pic.njj(2), 60);
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Bleed, PaddingAskedOutsideThePipeline) {
    pipeparm.itqspipe = 0;
    add_star(30, 30, 5000);
    const std::string out = run(1, 1, "2\n");
    EXPECT_TRUE(has(out, "  Enter number of layers of padding [ 1]: ")) << out;
    EXPECT_EQ(masked(), block(30, 30, 2, false));
}

// Spikes with a length far beyond the picture: held at the edges along a
// band, so that each band runs to the picture's edge.
class Spikes : public Bleed {
protected:
    void SetUp() override {
        Bleed::SetUp();
        xovarm.dsc(1) = 0.0f;
        xovarm.dsc(2) = 1.0e6f;
    }
};

TEST_F(Spikes, AxisBandsFromThirteenOut) {
    for (const float ang : {0.0f, 0.005f}) {
        pc.fill(0, 2);
        objcat.nob(1) = 0;
        add_star(30, 30, 5000);
        xovarm.difang = ang;
        const std::string out = run(1, 0);
        EXPECT_TRUE(has(out, " -- phodri for sat star 1  @  30 30\n")) << out;
        EXPECT_TRUE(has(out, " spike length")) << out;
        Pixels want;
        for (int k = 13; k <= 60; ++k)
            for (int w = -5; w <= 5; ++w) {
                for (const int i : {30 - k, 30 + k}) want.insert({std::clamp(i, 1, 60), 30 + w});
                for (const int j : {30 - k, 30 + k}) want.insert({30 + w, std::clamp(j, 1, 60)});
            }
        EXPECT_EQ(masked(), want) << ang;
    }
}

// A length beyond the integers (coefficients far beyond their setting's
// range, the counts of a bright star squared) is held where the arms' ends
// stay integers: the axis bands are those of a length beyond the picture,
// the rotated arms run to the picture's edges, and the map ends.
TEST_F(Spikes, LengthBeyondTheIntegersMarksToTheEdges) {
    add_star(30, 30, 5000);
    run(1, 0);
    const Pixels bands = masked();
    pc.fill(0, 2);
    xovarm.dsc(2) = 1.0e30f;
    const std::string out = run(1, 0);
    EXPECT_TRUE(has(out, " spike length 1073741824")) << out;
    EXPECT_EQ(masked(), bands);

    pc.fill(0, 2);
    xovarm.difang = 0.02f;
    run(1, 0);
    const Pixels m = masked();
    for (const auto& [i, j] : m) ASSERT_TRUE(i >= 1 && i <= 60 && j >= 1 && j <= 60) << i << "," << j;
    EXPECT_EQ(m.count({37, 38}), 1u);  // arm from (I+6, J+6) outwards
    EXPECT_EQ(m.count({10, 22}), 1u);  // arm from (I-6, J-6) outwards
    EXPECT_EQ(m.count({1, 24}), 1u);   // ... to the picture's edge
    EXPECT_EQ(m.count({60, 36}), 1u);
}

TEST_F(Spikes, BandPastTheLeftEdgeMarksColumnOne) {
    // The vertical band covers columns 3 to 13.
    add_star(8, 30, 5000);
    run(1, 1);
    const Pixels m = masked();
    for (int j = 25; j <= 35; ++j) EXPECT_EQ(m.count({1, j}), 1u) << j;
    EXPECT_EQ(m.count({1, 24}), 0u);
    EXPECT_EQ(m.count({1, 36}), 0u);
    EXPECT_EQ(m.count({8, 30}), 1u);  // the core with imkcen 1
}

TEST_F(Spikes, RotatedArms) {
    add_star(30, 30, 5000);
    xovarm.difang = 0.02f;
    run(1, 0);
    const Pixels m = masked();
    EXPECT_EQ(m.count({37, 38}), 1u);  // arm from (I+6, J+6) outwards
    EXPECT_EQ(m.count({10, 22}), 1u);  // arm from (I-6, J-6) outwards
    EXPECT_EQ(m.count({30, 50}), 0u);  // steep arms are filled by columns: none
    EXPECT_EQ(m.count({50, 36}), 1u);
    EXPECT_EQ(m.count({50, 30}), 0u);  // no axis band
}

TEST_F(Spikes, NothingOutsideThePicture) {
    // A 40 x 40 picture in 60 x 60 frames; stars 3 pixels from edges.
    pic.nii(1) = 40;
    pic.njj(1) = 40;
    pipeparm.npadpipe = 2;
    add_star(3, 37, 5000);
    add_star(38, 3, 5000);
    for (const float ang : {0.0f, 0.02f, 45.0f}) {
        xovarm.difang = ang;
        pc.fill(0, 2);
        pc.fill(0, 3);
        run(1, 1);
        for (const auto& [i, j] : masked()) ASSERT_TRUE(i <= 40 && j <= 40) << ang << " " << i << "," << j;
        EXPECT_TRUE(masked(3).empty());
        EXPECT_EQ(masked().count({1, 37}), 1u) << ang;
    }
}

TEST(Satumap, LevelAndModes) {
    xovtest::SavedRecords saved;
    Picture pc(4, 1, 2);
    xovtest::set_rows(pc.p(), 1, {{999, 1000, 1001, 5}});
    xovtest::set_rows(pc.p(), 2, {{0, 0, 0, 1}});
    {
        ConsoleCapture cap("");
        xov::satumap(1, 2, 2000.4f, pc.p(), 1);
        EXPECT_EQ(cap.output(), "   mapping saturated pixel  >  1000 2000.4\n");
    }
    EXPECT_EQ(xovtest::get_rows(pc.p(), 2, 4, 1), (xovtest::Rows{{0, 1, 1, 1}}));
    pic.nii(2) = 2;
    pic.nfl(6, 2) = 0;
    {
        ConsoleCapture cap("");
        xov::satumap(1, 2, 64000.4f, pc.p(), 0);
        EXPECT_EQ(cap.output(), "   mapping saturated pixel  >  63000 64000.4\n");
    }
    EXPECT_EQ(xovtest::get_rows(pc.p(), 2, 4, 1), (xovtest::Rows{{0, 0, 0, 0}}));
    EXPECT_EQ(pic.nii(2), 4);
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

}  // namespace
