// Ghost masks: the compiled-in polynomials, the ghost class of a star by
// magnitude and position, the disc and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/marks.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "pipeline/ghostmask.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using xov::bsmaskdata;
using xov::bstarxy;
using xovtest::ConsoleCapture;
using xovtest::Picture;

// Each test starts and ends with a value-initialised bsmaskdata. As the first test shows, that
// value holds the compiled-in polynomial tables but no loaded radii or limits. TearDown also sets
// the chip id in imagestats back to 0, because addbstarmask reads it.
class Ghosts : public ::testing::Test {
protected:
    void SetUp() override { bsmaskdata = xov::bsmaskdata_t{}; }
    void TearDown() override {
        bsmaskdata = xov::bsmaskdata_t{};
        xov::imagestats.ich_id = 0;
    }
    // One star; the mask of frame 2 for the picture of frame 1.
    std::string mask_one(Picture& pc, float x, float y, float m, const char* chip = " 1") {
        // Star lists are indexed from 1, so with nbstar 1 the star written here is the only one
        // bstarmask sees.
        bstarxy.nbstar = 1;
        bstarxy.bstx(1) = x;
        bstarxy.bsty(1) = y;
        bstarxy.bsmag(1) = m;
        ConsoleCapture cap("");
        // Frame 2 is the mask and frame 1 the picture. The chip text is passed as given, so
        // callers can use an unknown chip such as "40".
        xov::bstarmask(2, 1, pc.p(), chip, 0, 1, 0);
        return cap.output();
    }
    static bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
};

// coef(k, chip, class) holds the four terms of the offset polynomial: k=1 constant, k=2 the y
// term, k=3 the x term, k=4 the xy term, as the goffset test confirms. Exact equality holds
// because the tables keep these float literals unchanged.
TEST_F(Ghosts, CompiledInRowsAndTheChipOneRowElsewhere) {
    struct Row {
        int g, c;
        float a[4], b[4];
    };
    const Row rows[] = {
        {1, 1, {-4.6503f, -0.00032874f, 0.99836f, -1.1688e-08f}, {22.79f, 0.99762f, 0.00040703f, -3.8771e-08f}},
        {1, 18, {22.237f, -8.48e-05f, 0.99827f, -2.1454e-08f}, {7.5813f, 0.99827f, 0.00018377f, -3.3909e-08f}},
        {2, 1, {-40.756f, 0.0001031f, 0.99393f, 3.5098e-08f}, {61.237f, 0.99385f, 0.00051195f, -2.4015e-08f}},
        {3, 1, {-184.71f, 0.0005128f, 0.97739f, 9.7516e-09f}, {220.04f, 0.97642f, 0.00075447f, -1.5122e-08f}},
        {3, 36, {-151.97f, 0.00085819f, 0.97728f, 1.2238e-08f}, {244.4f, 0.97606f, 0.001469f, -1.1491e-07f}},
        // Chips without a row of their own take chip 1 of their class.
        {1, 2, {-4.6503f, -0.00032874f, 0.99836f, -1.1688e-08f}, {22.79f, 0.99762f, 0.00040703f, -3.8771e-08f}},
        {2, 36, {-40.756f, 0.0001031f, 0.99393f, 3.5098e-08f}, {61.237f, 0.99385f, 0.00051195f, -2.4015e-08f}},
        {3, 35, {-184.71f, 0.0005128f, 0.97739f, 9.7516e-09f}, {220.04f, 0.97642f, 0.00075447f, -1.5122e-08f}},
    };
    for (const Row& r : rows)
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(bsmaskdata.ghostplx.coef(k, r.c, r.g), r.a[k - 1]) << r.g << " " << r.c << " " << k;
            EXPECT_EQ(bsmaskdata.ghostply.coef(k, r.c, r.g), r.b[k - 1]) << r.g << " " << r.c << " " << k;
        }
    // Storage order: (j, i) with j fastest.
    EXPECT_EQ(bsmaskdata.ghostplx(2, 1, 1, 1), -0.00032874f);
    // Coefficient 2 sits at (2,1) and coefficient 3 at (1,2), so k runs over a 2x2 block with the
    // first index fastest.
    EXPECT_EQ(bsmaskdata.ghostplx(1, 2, 1, 1), 0.99836f);
    // Before initghost the loaded flag is 0 and the radii are zero.
    EXPECT_EQ(bsmaskdata.ighostread, 0);
    EXPECT_EQ(bsmaskdata.bsmaskrad[1], 0.0f);
}

// initghost prints one banner line, sets the flag to 1 and loads one radius per class index 0..3.
// It also loads two columns of magnitudes; the GhostClass table hits 10.2 and 9.6 from the first
// column exactly as class limits.
TEST_F(Ghosts, InitghostLoadsRadiiAndLimits) {
    ConsoleCapture cap("");
    xov::initghost();
    EXPECT_EQ(cap.output(), "  ++ Megacam ghost image data implemented\n");
    EXPECT_EQ(bsmaskdata.ighostread, 1);
    const float rad[4] = {17, 70, 290, 1025};
    for (int g = 0; g < 4; ++g) EXPECT_EQ(bsmaskdata.bsmaskrad[static_cast<std::size_t>(g)], rad[g]);
    const float t1[3] = {16.7f, 10.2f, 9.6f}, t2[3] = {11.7f, 9.1f, 8.1f};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(bsmaskdata.bspmag(k, 1), t1[k - 1]);
        EXPECT_EQ(bsmaskdata.bspmag(k, 2), t2[k - 1]);
    }
}

TEST_F(Ghosts, GoffsetIsTheBilinearPolynomial) {
    float xg = 0, yg = 0;
    xov::goffset(500.0f, 1000.0f, 3, 36, xg, yg);
    EXPECT_NEAR(xg, -151.97 + 0.00085819 * 1000 + 0.97728 * 500 + 1.2238e-08 * 500 * 1000, 1e-3);
    EXPECT_NEAR(yg, 244.4 + 0.97606 * 1000 + 0.001469 * 500 - 1.1491e-07 * 500 * 1000, 1e-3);
}

struct ClassCase {
    float m;
    float x;      // star column (picture 600 wide)
    int g;        // ghost class
    float r;      // disc radius
    const char* multiplier;  // the factor line, or empty
};

// Gives failure messages and case names a readable label instead of the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << "mag " << c.m << " at column " << c.x; }

class GhostClass : public Ghosts, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(GhostClass, ClassFactorAndDisc) {
    const ClassCase& c = GetParam();
    Picture pc(600, 600, 3);
    {
        ConsoleCapture cap("");
        // initghost gets its own capture scope so its banner stays out of the output that mask_one
        // checks.
        xov::initghost();
    }
    // Frame 2 starts at 5 everywhere. The pixel check below expects 0 outside the disc, which
    // proves bstarmask clears the mask before drawing.
    pc.fill(5, 2);
    const std::string out = mask_one(pc, c.x, 300.0f, c.m);
    EXPECT_TRUE(has(out, " ghost# " + std::to_string(c.g) + " rad")) << out;
    if (*c.multiplier)
        EXPECT_TRUE(has(out, std::string("   --- ghost 2 radius multiplier:  ") + c.multiplier + "\n")) << out;
    else
        EXPECT_FALSE(has(out, "multiplier")) << out;
    float xg = 0, yg = 0;
    xov::goffset(c.x, 300.0f, c.g, 1, xg, yg);
    const int i0 = xov::nint(xg), j0 = xov::nint(yg);
    // Class 1 stars brighter than 11.5 grow the radius. At m=10.5 the factor is 1 + 2*1.2/2.5 =
    // 1.96, so 70 becomes 137.2. At 11.4 it is 1.24, giving 86.8. From 11.5 on the factor is 1.
    const float f = c.g == 1 && c.m < 11.5f ? 1.0f + 2.0f * (11.7f - c.m) / 2.5f : 1.0f;
    const float r = bsmaskdata.bsmaskrad[static_cast<std::size_t>(c.g)] * f;
    EXPECT_NEAR(r, c.r, 1e-3);
    // The mask was cleared first; every pixel inside the disc is 1.
    for (int j = 1; j <= 600; ++j)
        for (int i = 1; i <= 600; ++i) {
            // The test is strict, d2 < r*r, so a pixel exactly one radius away stays 0.
            const float d2 = static_cast<float>((i - i0) * (i - i0) + (j - j0) * (j - j0));
            if (pc.at(i, j, 2) != (d2 < r * r ? 1 : 0)) {
                ADD_FAILURE() << "pixel " << i << "," << j << " m " << c.m;
                // Stops at the first wrong pixel so a bad disc gives one message, not thousands.
                return;
            }
        }
}

// The last row's column 850 lies 250 beyond the right edge of the 600-wide picture. Mag 10.0 is
// under the 10.2 limit, yet it still gets class 1, with factor 1 + 2*1.7/2.5 = 2.36 and radius
// 165.2.
INSTANTIATE_TEST_SUITE_P(
    Table, GhostClass,
    ::testing::Values(ClassCase{10.5f, 300.0f, 1, 137.2f, "1.96"},   // class 1, factor 1.96
                      ClassCase{11.5f, 300.0f, 1, 70.0f, "1.0"},     // factor 1 from 11.5 on
                      ClassCase{11.4f, 300.0f, 1, 86.8f, "1.24"},
                      ClassCase{10.2f, 300.0f, 2, 290.0f, ""},       // exactly the limit: class 2
                      ClassCase{9.6f, 300.0f, 3, 1025.0f, ""},       // exactly the second limit: class 3
                      ClassCase{10.0f, 850.0f, 1, 165.2f, "2.36"}),  // 250 beyond the right edge: 0.5 brighter
    xovtest::PrintedCaseName());

TEST_F(Ghosts, TheFactorLineAndItsClass) {
    Picture pc(600, 600, 3);
    {
        ConsoleCapture cap("");
        xov::initghost();
    }
    const std::string out = mask_one(pc, 300.0f, 300.0f, 10.5f);
    EXPECT_TRUE(has(out, "  ++ Bright star masking for chip  1\n")) << out;
    EXPECT_TRUE(has(out, " * 1 masking bright star, mag: 10.50 @(USNO/Tycho)  300.0  300.0\n")) << out;
    // Class 1, chip 1 at (300,300): xg = -4.6503 - 0.0986 + 299.508 - 0.001 ≈ 294.76 and yg =
    // 22.79 + 299.286 + 0.122 - 0.003 ≈ 322.19. That gives offsets -5.24 and 22.19, centre 295,322
    // after rounding, and radius 70*1.96 = 137.2 printed as 137.
    EXPECT_TRUE(has(out, " Bright star @  300.  300. mag: 10.50 offset xy  -5.24  22.19 ghost center:   295   322 ghost# 1 "
                         "rad 137.\n"))
        << out;
}

TEST_F(Ghosts, APixelAtExactlyTheRadiusStaysFree) {
    Picture pc(600, 600, 3);
    {
        ConsoleCapture cap("");
        xov::initghost();
    }
    // Class 1 at 12.0, factor 1: radius 70 exactly.
    mask_one(pc, 300.0f, 300.0f, 12.0f);
    float xg = 0, yg = 0;
    xov::goffset(300.0f, 300.0f, 1, 1, xg, yg);
    const int i0 = xov::nint(xg), j0 = xov::nint(yg);
    // At mag 12.0 the radius is exactly 70. Offsets of 69 fall inside the disc and offsets of 70
    // do not, along both axes.
    EXPECT_EQ(pc.at(i0 + 69, j0, 2), 1);
    EXPECT_EQ(pc.at(i0 + 70, j0, 2), 0);
    EXPECT_EQ(pc.at(i0, j0 - 70, 2), 0);
    EXPECT_EQ(pc.at(i0, j0 - 69, 2), 1);
}

TEST_F(Ghosts, ChipsWithoutTablesGetNoDisc) {
    Picture pc(600, 600, 3);
    {
        ConsoleCapture cap("");
        xov::initghost();
    }
    pc.fill(0, 2);
    // Chip "40" has no offset row, so a message is printed and no pixel of frame 2 becomes 1.
    const std::string out = mask_one(pc, 300.0f, 300.0f, 10.5f, "40");
    EXPECT_TRUE(has(out, "   *** Chip number or ghost offset data NOT set\n")) << out;
    EXPECT_EQ(std::count(pc.frame(2).begin(), pc.frame(2).end(), 1), 0);
}

// addbstarmask takes its chip from imagestats.ich_id. Chips 0 and 37 are refused, and so is chip 5
// before initghost. Chip 5 with data uses the chip 1 row of class 1, which gives centre 295,322
// and radius 70.
TEST_F(Ghosts, AddbstarmaskNeedsAChipAndLoadedData) {
    Picture pc(600, 600, 3);
    pc.fill(0, 2);
    struct Case {
        int chip;
        bool init;
        bool masks;
    };
    for (const Case c : {Case{0, true, false}, Case{5, false, false}, Case{37, true, false}, Case{5, true, true}}) {
        // Reset each time round, because a previous iteration's initghost leaves the flag set.
        bsmaskdata = xov::bsmaskdata_t{};
        xov::imagestats.ich_id = c.chip;
        ConsoleCapture cap("");
        if (c.init) xov::initghost();
        xov::addbstarmask(2, 300, 300, pc.p());
        const std::string out = cap.output();
        const long n = std::count(pc.frame(2).begin(), pc.frame(2).end(), 1);
        if (c.masks) {
            EXPECT_TRUE(has(out, "  -- Chip  5: adding ghost#1 to TQS2 bright star@   300   300 ghost center:   295   322 "
                                 "radius  70.\n"))
                << out;
            // The strict disc of radius 70.
            long want = 0;
            // The whole disc, 70 around 295,322, lies inside the 600x600 frame, so every strict
            // lattice point within 70 should be set.
            for (int dj = -70; dj <= 70; ++dj)
                for (int di = -70; di <= 70; ++di) want += di * di + dj * dj < 4900;
            EXPECT_EQ(n, want);
        } else {
            EXPECT_TRUE(has(out, "   *** Chip number or ghost offset data NOT set\n")) << c.chip << out;
            EXPECT_EQ(n, 0) << c.chip;
        }
    }
}

// Mag 8.0 is brighter than the 9.6 limit, so this is class 3 with radius 1025, far larger than the
// frame.
TEST_F(Ghosts, DiscsAreCutToThePicture) {
    Picture pc(100, 80, 3);
    {
        ConsoleCapture cap("");
        xov::initghost();
    }
    // The used picture size is 60x50 within a 100x80 frame. The disc covers all of it, but nothing
    // may be written past the used size.
    xov::pic.nii(1) = 60;
    xov::pic.njj(1) = 50;
    pc.fill(0, 2);
    // A class-3 disc of radius 1025 around a star near the corner.
    mask_one(pc, 10.0f, 10.0f, 8.0f);
    long inside = 0, outside = 0;
    for (int j = 1; j <= 80; ++j)
        for (int i = 1; i <= 100; ++i) (i <= 60 && j <= 50 ? inside : outside) += pc.at(i, j, 2) != 0;
    EXPECT_EQ(inside, 60 * 50);
    EXPECT_EQ(outside, 0);
}

}  // namespace
