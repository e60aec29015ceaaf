// Saturated stars in a list (satstar) and the pipeline's saturated stars
// added to a list (addsatstars).
//
// satstar: a star with a flat saturated top detected at four peaks becomes
// one object of code 0 at the star's centre, objects off the star and a
// list position outside the picture stay as they were; the two count
// lines; the saturation level lowered to 90 % and the contour levels of
// both choices; the wing between the levels placing the object, an empty
// wing (areas of one size) or one whose mean lies off the star (two stars
// joined by their columns) leaving it where it was, and a wing of more
// than 200,000 pixels counted whole.
//
// satpeaks: a saturated star with its column joins the list at its core, a
// hit of two pixels at the level on the sky does not, nor anything on a
// sky above the level.
//
// satcores: the objects on a saturated star and its bleeding column become
// one object at the star's core, two stars on one column two objects (also
// when their columns run side by side for a while), a column as wide as its
// star its middle row; an object within 2 pixels of a star's pixels is
// the star's; a plateau alone keeps its object, and objects farther off
// saturated pixels stay.
//
// addsatstars: stars near a listed object are not added, the others are
// with code 1 and their lines, in J order behind equal rows; nearness is
// judged against the list as it stands, so that two entries for one star
// (found on its pixels and placed from the catalogue) add it once; stars
// outside the picture
// are skipped; no stars, no output; a nearly full list stops at its
// capacity with the list's full message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "objects/satstar.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};
void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }
using Objs = std::vector<Obj>;

void set_list(int l, const Objs& v) {
    objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, l) = v[k].i;
        objcat.ijoj(n, l) = v[k].j;
        objcat.idob(n, l) = v[k].code;
    }
}

Objs get_list(int l) {
    Objs v;
    for (int k = 1; k <= objcat.nob(l); ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

// Frame 1 of a 120 x 120 picture; the records the routines read are set
// here and everything they or pcentr change is put back after each test.
class SatStar : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 120;
    static constexpr int kSat = 20000;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();
    const satstars_t saved_satstars = satstars;
    // The centring's rules: ict 1, censtep 0.005, the ring sky
    // 2 x median - mean.
    const CentroidRules centring{1, 0.005f, 2.0f, 1.0f};

    void SetUp() override {
        pic.nii(1) = kN;
        pic.njj(1) = kN;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        satstars = satstars_t{};
    }
    void TearDown() override {
        satstars = saved_satstars;
    }

    // A Gaussian star of peak about 60,000 (sigma 3) at (60.3, 59.6) on a
    // sky of 1000, cut at the saturation level kSat: a flat top of radius
    // about 4.5 pixels.
    void saturated_star() {
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.sigma = 3.0;
        xovtest::draw_field(p, 1, fd, {{60.3, 59.6, 60000.0 * 2.0 * 3.14159265 * 9.0}});
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) pict.at(i, j) = std::min(pict.at(i, j), kSat);
    }

    std::vector<std::string> run_satstar(int& iadu, float bkg, int ibflag) {
        ConsoleCapture cap("");
        satstar(1, p, iadu, bkg, ibflag, centring);
        return cap.lines();
    }
};

// ---------------------------------------------------------------- satstar

TEST_F(SatStar, FourPeaksOfOneSaturatedStarBecomeOneObjectAtItsCentre) {
    saturated_star();
    // A faint object, the star's four peaks within +-10 pixels, a position
    // beyond the picture (as a list file can hold; the store word it would
    // name is pixel (60, 60), the star's top) and a sky position.
    set_list(1, {{30, 10, 0}, {58, 57, 0}, {62, 57, 0}, {180, 59, 3}, {59, 61, 0}, {62, 62, 0}, {90, 100, 0}});
    int iadu = kSat;
    const std::vector<std::string> lines = run_satstar(iadu, 1000.0f, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"  ....   4 saturated stars found initially ", "      Consolidated to    1 stars",
                                               "  ...contour cuts for centroiding  12600 2044"}));
    EXPECT_EQ(iadu, 18000);
    EXPECT_EQ(get_list(1), (Objs{{30, 10, 0}, {180, 59, 3}, {60, 60, 0}, {90, 100, 0}}));
}

TEST_F(SatStar, StarsMoreThanTenPixelsApartStaySeparate) {
    saturated_star();
    // Two more flat-topped stars, one 11 pixels to the right of the first
    // one's detection and one 25 below.
    for (int j = 45; j <= 47; ++j)
        for (int i = 69; i <= 71; ++i) pict.at(i, j) = kSat;
    for (int j = 30; j <= 36; ++j)
        for (int i = 57; i <= 63; ++i) pict.at(i, j) = kSat;
    set_list(1, {{60, 33, 0}, {70, 46, 0}, {59, 58, 0}, {61, 61, 0}});
    int iadu = kSat;
    const std::vector<std::string> lines = run_satstar(iadu, 1000.0f, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  ....   4 saturated stars found initially ");
    EXPECT_EQ(lines[1], "      Consolidated to    3 stars");
    ASSERT_EQ(objcat.nob(1), 3);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(objcat.idob(k, 1), kObjFound);
    EXPECT_EQ(objcat.ijoj(3, 1), 60);  // the big star last in J order
}

TEST_F(SatStar, LowersTheSaturationLevelAndSetsTheContourLevels) {
    struct Case {
        int iadu, ibflag;
        float bkg;
        int lowered;
        std::string cuts;
    };
    const std::vector<Case> cases = {
        // ibflag 1: the lowered level and 70 % of it, truncated, read with
        // the sky at 1000: on a sky of 1000 90 % and 70 % of the levels.
        {20000, 1, 1000.0f, 18000, "  ...contour cuts for centroiding  18000 12600"},
        {30002, 1, 500.5f, 26951, "  ...contour cuts for centroiding  26951 18715"},
        // Otherwise 70 % of it rounded, and 9 % of the way up from the sky.
        {20000, 0, 1000.0f, 18000, "  ...contour cuts for centroiding  12600 2044"},
        {30002, 0, 500.5f, 26951, "  ...contour cuts for centroiding  18716 2140"},
        {30002, 2, 500.5f, 26951, "  ...contour cuts for centroiding  18716 2140"},
        {20001, 0, 0.0f, 17900, "  ...contour cuts for centroiding  12230 1101"},
        // The same levels 29,000 higher on a sky 29,000 higher.
        {49000, 0, 30000.0f, 47000, "  ...contour cuts for centroiding  41600 31044"},
        // A sky that is no number, or not below the level: plain fractions.
        {20000, 1, std::nanf(""), 18000, "  ...contour cuts for centroiding  18000 12600"},
        {20000, 1, 25000.0f, 18000, "  ...contour cuts for centroiding  18000 12600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cuts);
        set_list(1, {});
        int iadu = c.iadu;
        EXPECT_EQ(run_satstar(iadu, c.bkg, c.ibflag),
                  (std::vector<std::string>{"  ....   0 saturated stars found initially ", "      Consolidated to    0 stars", c.cuts}));
        EXPECT_EQ(iadu, c.lowered);
    }
}

TEST_F(SatStar, AnUnsaturatedStarIsNotSaturatedOnABrightSky) {
    // A star 15,400 above a sky of 1000 and the same star on a sky of
    // 30,000, the saturation level 19,000 above the sky on both: the star
    // is not saturated.  With 90 % of the level as the limit (44,100 on
    // the bright sky) it was.
    for (const double sky : {1000.0, 30000.0}) {
        SCOPED_TRACE(sky);
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = sky;
        fd.sigma = 1.5;
        xovtest::draw_field(p, 1, fd, {{60.0, 60.0, 16000.0 * 2.0 * 3.14159265 * 2.25}});
        ASSERT_GT(pict.at(60, 60), static_cast<int>(sky) + 15000);
        set_list(1, {{60, 60, 0}});
        int iadu = static_cast<int>(sky) + 19000;
        const std::vector<std::string> lines = run_satstar(iadu, static_cast<float>(sky), 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "  ....   0 saturated stars found initially ");
        EXPECT_EQ(iadu, static_cast<int>(sky) + 17000);
        EXPECT_EQ(get_list(1), (Objs{{60, 60, 0}}));
    }
}

TEST(SatStarLevel, FractionsOfTheLevelAreReadWithTheSkyAt1000) {
    struct Case {
        float bkg;
        int top;
        float f, want;
    };
    const std::vector<Case> cases = {
        {1000.0f, 29000, 0.9f, 26100.0f},          // a sky of 1000: the plain fraction
        {30000.0f, 58000, 0.9f, 55100.0f},         // 29,000 higher: the same, 29,000 higher
        {-2000.0f, 26000, 0.9f, 23100.0f},         // 3,000 lower: the same, 3,000 lower
        {0.0f, 28000, 0.7f, 19300.0f},
        {std::nanf(""), 29000, 0.9f, 26100.0f},    // no sky: the plain fraction
        {29000.0f, 29000, 0.9f, 26100.0f},         // a sky not below the level: the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bkg << " " << c.top << " " << c.f);
        EXPECT_NEAR(level_toward(c.bkg, c.top, c.f), c.want, 0.01f);
    }
}

TEST_F(SatStar, TheWingBetweenTheContoursPlacesTheObject) {
    // A flat saturated square (columns and rows 40..60) on a sky of 0,
    // detected off its centre where the centroid has no slope to follow.
    // With a one-pixel frame between the contour levels the object goes to
    // the frame's centre; without it the two areas are the same and the
    // object stays where it was.
    struct Case {
        const char* what;
        bool wing;
        Obj after;
    };
    const std::vector<Case> cases = {
        {"a wing around the top", true, {50, 50, 0}},
        {"no wing: areas of one size", false, {45, 45, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pict.fill(0);
        if (c.wing)
            for (int j = 39; j <= 61; ++j)
                for (int i = 39; i <= 61; ++i) pict.at(i, j) = 5000;
        for (int j = 40; j <= 60; ++j)
            for (int i = 40; i <= 60; ++i) pict.at(i, j) = kSat;
        set_list(1, {{45, 45, 0}});
        int iadu = kSat;
        run_satstar(iadu, 0.0f, 0);
        EXPECT_EQ(get_list(1), Objs{c.after});
    }
}

TEST_F(SatStar, AWingOfMoreThan200000PixelsCountsWhole) {
    // 600 x 400 pixels between the levels around a saturated square in the
    // middle, the object on the square off its centre: the wing's mean is
    // worked out here from all its pixels (a wing cut short would have its
    // mean elsewhere, on the square or off it).
    xovtest::Picture big(600, 400, 1);
    const Pics q = big.p();
    big.fill(5000);
    long long n = 0, si = 0, sj = 0;
    for (int j = 1; j <= 400; ++j)
        for (int i = 1; i <= 600; ++i) {
            if (i >= 291 && i <= 310 && j >= 191 && j <= 210) {
                big.at(i, j) = kSat;
                continue;
            }
            ++n;
            si += i;
            sj += j;
        }
    set_list(1, {{295, 195, 0}});
    int iadu = kSat;
    ConsoleCapture cap("");
    satstar(1, q, iadu, 0.0f, 0, centring);
    const int wi = static_cast<int>((2 * si + n) / (2 * n)), wj = static_cast<int>((2 * sj + n) / (2 * n));
    EXPECT_EQ(wi, 301);
    EXPECT_EQ(wj, 201);
    EXPECT_EQ(get_list(1), (Objs{{wi, wj, 0}}));
}

// Two saturated stars whose bleeding columns join them, or come near
// each other over pixels above the upper contour but below saturation:
// the mean of their wings lies between them, on the sky beside the columns
// or on the other star's column.  The objects stay on their stars, and
// the step after the merging places one at each core.
TEST_F(SatStar, TwoStarsJoinedByTheirColumnsStayOnTheirStars) {
    struct Column {
        int i, j1, j2, value;
    };
    struct Case {
        const char* what;
        xovtest::Star lower, upper;
        std::vector<Column> columns;
        Objs in, out;
    };
    const double flux = 60000.0 * 2.0 * 3.14159265 * 9.0;
    const std::vector<Case> cases = {
        // Each column runs into the other star's top; the mean of the wings
        // stands on the sky between the columns, at (44, 60).
        {"two columns joined side by side",
         {42.3, 30.4, flux},
         {45.6, 90.2, flux},
         {{42, 30, 95, kSat}, {46, 25, 90, kSat}},
         {{42, 31, 0}, {46, 89, 0}},
         {{42, 30, 0}, {46, 90, 0}}},
        // One column, its saturated part broken by rows at 15,000 (above
        // the upper contour, 12,600, below the lowered saturation level,
        // 18,000): the mean of the wings stands on the upper star's column.
        {"one column broken below saturation",
         {60.3, 20.4, flux},
         {60.3, 100.2, flux},
         {{60, 20, 40, kSat}, {60, 41, 49, 15000}, {60, 50, 100, kSat}},
         {{60, 22, 0}, {60, 98, 0}},
         {{60, 20, 0}, {60, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.sigma = 3.0;
        xovtest::draw_field(p, 1, fd, {c.lower, c.upper});
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) pict.at(i, j) = std::min(pict.at(i, j), kSat);
        for (const Column& col : c.columns)
            for (int j = col.j1; j <= col.j2; ++j) pict.at(col.i, j) = std::max(pict.at(col.i, j), col.value);
        set_list(1, c.in);
        int iadu = kSat;
        run_satstar(iadu, 1000.0f, 0);
        const Objs after = get_list(1);
        ASSERT_EQ(after.size(), 2u);
        for (const Obj& o : after) EXPECT_EQ(pict.at(o.i, o.j), kSat) << o.i << ", " << o.j;
        ConsoleCapture cap("");
        satcores(1, p, iadu);
        const Objs cores = get_list(1);
        ASSERT_EQ(cores.size(), c.out.size());
        for (std::size_t k = 0; k < cores.size(); ++k) {
            EXPECT_NEAR(cores[k].i, c.out[k].i, 1);
            EXPECT_NEAR(cores[k].j, c.out[k].j, 1);
        }
    }
}

// ---------------------------------------------------------------- satpeaks

// A saturated star with its bleeding column, a hit of two pixels at the
// level on the sky, and a list holding one object elsewhere: the star is
// added at its core, the hit is not, the object stays.  On a sky above the
// level nothing is added.
TEST_F(SatStar, SaturatedStarsJoinTheListAtTheirCores) {
    xovtest::Field fd;
    fd.ni = kN;
    fd.nj = kN;
    fd.sky = 1000.0;
    fd.sigma = 1.5;
    xovtest::draw_field(p, 1, fd, {{40.3, 60.2, 2.0e5 * 2.0 * 3.14159265 * 2.25}});
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) pict.at(i, j) = std::min(pict.at(i, j), kSat);
    for (int j = 30; j <= 95; ++j) pict.at(40, j) = kSat;
    pict.at(90, 90) = pict.at(91, 90) = kSat;
    set_list(1, {{10, 10, 0}, {70, 100, 0}});
    {
        ConsoleCapture cap("");
        satpeaks(1, p, kSat, 1000.0f, 30.0f);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ++    1 saturated stars added at their cores"});
    }
    const Objs got = get_list(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Obj{10, 10, 0}));
    EXPECT_NEAR(got[1].i, 40, 1);
    EXPECT_NEAR(got[1].j, 60, 1);
    EXPECT_EQ(got[1].code, 0);
    EXPECT_EQ(got[2], (Obj{70, 100, 0}));

    set_list(1, {{10, 10, 0}});
    ConsoleCapture cap("");
    satpeaks(1, p, kSat, static_cast<float>(kSat) + 5000.0f, 30.0f);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(get_list(1), (Objs{{10, 10, 0}}));
}

// ---------------------------------------------------------------- satcores

// Saturated plateaus (discs) and bleeding columns painted on a sky of
// 1000, with the objects a finder left on them: each star with its column
// becomes one object at its core.
TEST_F(SatStar, StarsWithTheirColumnsBecomeOneObjectAtTheCore) {
    struct Disc {
        int i, j, r;
    };
    struct Block {
        int i1, i2, j1, j2;
    };
    struct Case {
        const char* what;
        std::vector<Disc> discs;
        std::vector<Block> blocks;  // columns and other saturated pixels
        Objs in, out;
        std::string line;  // the count line, none when empty
    };
    const std::vector<Case> cases = {
        {"a column longer above the star than below",
         {{60, 40, 3}},
         {{60, 60, 20, 100}},
         {{10, 10, 0}, {60, 25, 0}, {60, 70, 0}, {60, 95, 1}},
         {{10, 10, 0}, {60, 40, 0}},
         "  ++    3 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        {"one object on the column, far from the star", {{60, 40, 3}}, {{60, 60, 20, 100}}, {{60, 90, 0}}, {{60, 40, 0}},
         "  ++    1 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        {"two stars joined by their columns",
         {{60, 30, 3}, {60, 90, 3}},
         {{60, 60, 10, 110}},
         {{60, 50, 0}, {60, 100, 0}},
         {{60, 30, 0}, {60, 90, 0}},
         "  ++    2 saturated objects on plateaus and bleeding columns listed as    2 stars at their cores"},
        // Rows 50 to 80 hold both columns side by side: wider than either,
        // but all of one width, which no star's top is.
        {"two stars whose columns run side by side",
         {{60, 20, 4}, {63, 110, 4}},
         {{60, 61, 20, 80}, {62, 63, 50, 110}},
         {{60, 65, 0}, {63, 100, 0}},
         {{60, 20, 0}, {63, 110, 0}},
         "  ++    2 saturated objects on plateaus and bleeding columns listed as    2 stars at their cores"},
        // The lower star's column meets the upper one's only to its right:
        // each star once, whichever object the area is taken from.
        {"a column that meets the next one on its right",
         {{60, 20, 3}, {61, 110, 3}},
         {{60, 60, 20, 70}, {61, 61, 65, 110}},
         {{60, 40, 0}, {61, 100, 0}},
         {{60, 20, 0}, {61, 110, 0}},
         "  ++    2 saturated objects on plateaus and bleeding columns listed as    2 stars at their cores"},
        {"a column as wide as its star: the middle row", {}, {{59, 61, 20, 80}}, {{60, 25, 0}, {60, 70, 0}}, {{60, 50, 0}},
         "  ++    2 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        {"a cosmic ray beside the column", {{60, 40, 3}}, {{60, 60, 20, 100}, {61, 62, 80, 81}}, {{60, 90, 0}}, {{60, 40, 0}},
         "  ++    1 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        {"a column cut by the picture's edge", {{60, 4, 3}}, {{60, 60, 1, 100}}, {{60, 60, 0}}, {{60, 4, 0}},
         "  ++    1 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        // The gathering can leave an object a pixel or two off its star's
        // pixels, beside the column: it is the star's; one three pixels
        // off is not.
        {"objects beside the column",
         {{60, 40, 3}},
         {{60, 60, 20, 100}},
         {{60, 40, 0}, {62, 50, 0}, {63, 70, 1}},
         {{60, 40, 0}, {63, 70, 1}},
         "  ++    2 saturated objects on plateaus and bleeding columns listed as    1 stars at their cores"},
        {"a plateau without a column keeps its object", {{60, 60, 4}}, {}, {{61, 59, 0}}, {{61, 59, 0}}, ""},
        {"an object beside a plateau alone keeps its place", {{60, 60, 4}}, {}, {{66, 59, 1}}, {{66, 59, 1}}, ""},
        {"nothing saturated", {}, {}, {{30, 30, 0}, {60, 60, 1}}, {{30, 30, 0}, {60, 60, 1}}, ""},
    };
    const int level = 18000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pict.fill(1000);
        for (const Disc& d : c.discs)
            for (int j = d.j - d.r; j <= d.j + d.r; ++j)
                for (int i = d.i - d.r; i <= d.i + d.r; ++i)
                    if (j >= 1 && (i - d.i) * (i - d.i) + (j - d.j) * (j - d.j) <= d.r * d.r) pict.at(i, j) = kSat;
        for (const Block& b : c.blocks)
            for (int j = b.j1; j <= b.j2; ++j)
                for (int i = b.i1; i <= b.i2; ++i) pict.at(i, j) = kSat;
        set_list(1, c.in);
        ConsoleCapture cap("");
        satcores(1, p, level);
        EXPECT_EQ(get_list(1), c.out);
        EXPECT_EQ(cap.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// ---------------------------------------------------------------- addsatstars

class AddSatStars : public SatStar {
protected:
    std::vector<std::pair<int, int>> given;  // the saturated stars handed to addsatstars
    void stars(const std::vector<std::pair<int, int>>& s) { given = s; }
    std::vector<std::string> add() {
        ConsoleCapture cap("");
        addsatstars(1, given, p);
        return cap.lines();
    }
};

TEST_F(AddSatStars, AddsTheStarsThatNoListedObjectIsNear) {
    pict.fill(1000);
    pict.at(50, 40) = 65535;
    pict.at(30, 10) = 40000;
    pict.at(10, 18) = 7;
    set_list(1, {{22, 18, 0}, {70, 80, 3}});
    stars({{20, 20},    // within 3 of (22, 18)
           {50, 40},    // added
           {200, 10},   // beyond the picture
           {30, 10},    // added
           {51, 41},    // next to star 2, just added: the same star
           {0, 50},     // beyond the picture
           {73, 83},    // within 3 of (70, 80)
           {10, 18},    // on the row of (22, 18), behind it
           {54, 44},    // 4 from star 2 along both axes: another star
           {53, 43}});  // within 3 of star 2 and of star 9
    EXPECT_EQ(add(), (std::vector<std::string>{
                         "  - Saturated star added #:  2 @    50    40   ADU:  65535",
                         "  - Saturated star added #:  4 @    30    10   ADU:  40000",
                         "  - Saturated star added #:  8 @    10    18   ADU:      7",
                         "  - Saturated star added #:  9 @    54    44   ADU:   1000",
                         "  -- Total number of saturated stars added:   4       6",
                     }));
    EXPECT_EQ(get_list(1), (Objs{{30, 10, 1}, {22, 18, 0}, {10, 18, 1}, {50, 40, 1}, {54, 44, 1}, {70, 80, 3}}));
}

TEST_F(AddSatStars, WithoutStarsNothingHappens) {
    set_list(1, {{22, 18, 0}});
    satstars.nsatstars = 0;
    satstars.ixsats(1) = 50;
    satstars.jysats(1) = 50;
    EXPECT_TRUE(add().empty());
    EXPECT_EQ(get_list(1), (Objs{{22, 18, 0}}));
}

TEST_F(AddSatStars, ANearlyFullListStopsAtItsCapacity) {
    pict.fill(1000);
    objcat.nobmax = 3;
    set_list(1, {{22, 18, 0}, {70, 80, 0}});
    stars({{50, 40}, {30, 10}, {90, 90}});
    EXPECT_EQ(add(), (std::vector<std::string>{
                         "  - Saturated star added #:  1 @    50    40   ADU:   1000",
                         "  ++ Position file buffer full (3 objects)",
                         "  -- Total number of saturated stars added:   1       3",
                     }));
    EXPECT_EQ(get_list(1), (Objs{{22, 18, 0}, {50, 40, 1}, {70, 80, 0}}));
}

}  // namespace
