// Mask frames: the bad-pixel layer and the quick bleeding columns of the
// brightest catalogue stars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frames.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "pipeline/maskframe.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using xov::bstarxy;
using xov::pic;
using xovtest::ConsoleCapture;
using xovtest::Picture;

TEST(Createmask, BadPixelsFreshAndAdded) {
    Picture pc(7, 2);
    const std::vector<int> values = {-3, -2, -1, 0, 1, 2, 3};
    const std::vector<int> bad = {0, 1, 1, 1, 1, 1, 0};
    for (int i = 1; i <= 7; ++i) pc.at(i, 1, 1) = values[static_cast<std::size_t>(i - 1)];
    for (int i = 1; i <= 7; ++i) pc.at(i, 2, 1) = 100;
    int niim = 0, njjm = 0;
    pc.fill(9, 2);
    // With the last argument 0 the mask is built fresh: every 9 filled into frame 2 must be
    // replaced, and niim and njjm come back as the image size 7 by 2.
    xov::createmask(pc.p().frame(1).data(), pc.p().frame(2).data(), 7, 2, 7, 2, niim, njjm, 0);
    EXPECT_EQ(niim, 7);
    EXPECT_EQ(njjm, 2);
    for (int i = 1; i <= 7; ++i) {
        // Of row 1, the values -2 to 2 are marked 1 and -3 and 3 are marked 0; every pixel of row
        // 2, at 100, is marked 0.
        EXPECT_EQ(pc.at(i, 1, 2), bad[static_cast<std::size_t>(i - 1)]) << values[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(pc.at(i, 2, 2), 0);
    }

    // Adding keeps what is masked and warns when the sizes differ.
    pc.fill(0, 2);
    // One pixel is marked beforehand so the add mode can show it keeps marks that the image itself
    // would not set.
    pc.at(7, 2, 2) = 1;
    // A mask width of 5 against an image width of 7 is what triggers the size warning.
    niim = 5;
    njjm = 2;
    ConsoleCapture cap("");
    xov::createmask(pc.p().frame(1).data(), pc.p().frame(2).data(), 7, 2, 7, 2, niim, njjm, 1);
    EXPECT_EQ(cap.output(), "   +++ warning: frame size not equal image:      7     2 mask:      5     2\n");
    // In add mode the mask size is not overwritten by the image size.
    EXPECT_EQ(niim, 5);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(pc.at(i, 1, 2), bad[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(pc.at(7, 2, 2), 1);
    EXPECT_EQ(pc.at(6, 2, 2), 0);
}

TEST(Mkmask, OneFrameTwiceTurnsThePictureIntoItsMask) {
    Picture pc(4, 1);
    pc.at(1, 1) = 500;
    pc.at(2, 1) = 2;
    pc.at(3, 1) = -7;
    pc.at(4, 1) = 0;
    // The flag is cleared first so the test shows that mkmask sets it.
    pic.nfl(6, 1) = 0;
    ConsoleCapture cap("");
    // Passing frame 1 as both source and target overwrites the picture with its own mask.
    EXPECT_TRUE(xov::mkmask(1, 1, pc.p()));
    // 500 and -7 give 0 while 2 and 0 give 1, the same pattern createmask gives row 1 of its test.
    EXPECT_EQ(xovtest::get_rows(pc.p(), 1, 4, 1), (xovtest::Rows{{0, 1, 0, 1}}));
    EXPECT_EQ(pic.nfl(6, 1), 1);
}

// The masked pixels of frame f as (columns, rows) spans.
struct Span {
    int i1, i2, j1, j2;
};

// Counts the pixels equal to exactly 1 in the inclusive rectangle, so left-over fill values such
// as 7 are not counted.
int masked(Picture& pc, int f, int i1, int i2, int j1, int j2) {
    int n = 0;
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) n += pc.at(i, j, f) == 1;
    return n;
}

// For chip 5, a star of magnitude 9.0 at 600,200 expects columns 590 to 610 over all 400 rows
// except rows 190 to 210; at 9.01 the empty range 1 to 0 expects nothing.
struct QkCase {
    const char* chip;
    float m;
    float x, y;
    int i1, i2;       // masked columns
    int j1, j2;       // masked rows
    int free1, free2; // the free rows (ordinary chips) or columns (row-bleeding chips)
};

// Lets gtest print a case by its chip, magnitude and position instead of as raw bytes.
void PrintTo(const QkCase& c, std::ostream* os) {
    *os << "chip " << c.chip << " mag " << c.m << " at " << c.x << " " << c.y;
}

class Qkbsmask : public ::testing::TestWithParam<QkCase> {};

TEST_P(Qkbsmask, BandsByMagnitudeAndChip) {
    const QkCase& c = GetParam();
    const int ni = 1200, nj = 400;
    Picture pc(ni, nj, 3);
    // The list limits span the whole picture, so a band is cut only where it reaches the picture's
    // edge.
    xov::objcat.ilpos(1) = 1;
    xov::objcat.iupos(1) = ni;
    xov::objcat.jlpos(1) = 1;
    xov::objcat.jupos(1) = nj;
    bstarxy.nbstar = 1;
    bstarxy.bstx(1) = c.x;
    bstarxy.bsty(1) = c.y;
    bstarxy.bsmag(1) = c.m;
    // Frame 3 is filled with 7, so any pixel qkbsmask leaves unwritten fails the 0 or 1 expected
    // below.
    pc.fill(7, 3);
    ConsoleCapture cap("");
    xov::qkbsmask(ni, nj, 3, c.chip, pc.p(), 0);
    // On chip 12 the bands run along rows, so its free gap lies in columns rather than rows.
    const bool rows = std::string(c.chip) == "12";
    int want = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const bool in = i >= c.i1 && i <= c.i2 && j >= c.j1 && j <= c.j2;
            const bool free = rows ? (i >= c.free1 && i <= c.free2) : (j >= c.free1 && j <= c.free2);
            const int expect = in && !free ? 1 : 0;
            want += expect;
            // The test stops at the first wrong pixel so a bad band does not report up to 480,000
            // failures.
            if (pc.at(i, j, 3) != expect) {
                ADD_FAILURE() << c.chip << " m " << c.m << " pixel " << i << "," << j << " is " << pc.at(i, j, 3);
                return;
            }
        }
    // Cross-checks masked against the pixel count that the loop expected.
    EXPECT_EQ(masked(pc, 3, 1, ni, 1, nj), want);
    EXPECT_EQ(pic.nii(3), ni);
    EXPECT_EQ(pic.nfl(6, 3), 1);
}

// Bands of chip 12 lie strictly inside the list limits 1 and 1200 / 400.
INSTANTIATE_TEST_SUITE_P(
    Table, Qkbsmask,
    ::testing::Values(QkCase{"5", 9.0f, 600, 200, 590, 610, 1, 400, 190, 210},      // 9.0 masked
                      QkCase{"5", 9.01f, 600, 200, 1, 0, 1, 0, 0, 0},               // 9.01 not
                      QkCase{"5", 7.0f, 600, 200, 585, 615, 1, 400, 190, 210},      // half-width 15
                      QkCase{"5", 7.01f, 600, 200, 590, 610, 1, 400, 190, 210},     // 10
                      QkCase{"5", 5.0f, 5, 200, 1, 35, 1, 400, 190, 210},           // ic 5, w 30
                      QkCase{"5", 6.2f, 600, 395, 580, 620, 1, 400, 385, 405},      // near the top
                      QkCase{"12", 7.5f, 600, 200, 2, 1199, 160, 240, 590, 610},    // full width, 40
                      QkCase{"12", 7.6f, 600, 200, 100, 1100, 175, 225, 590, 610},  // 1001 x 51
                      QkCase{"12", 5.0f, 600, 200, 2, 1199, 2, 399, 590, 610}),     // 250, cut to the limits
    xovtest::PrintedCaseName());

// In add mode with one star of magnitude 12, the only marked pixel is the one set beforehand, and
// nothing is printed.
TEST(Qkbsmask, AddingKeepsTheMaskAndFaintStarsPass) {
    Picture pc(100, 100, 3);
    pc.fill(0, 3);
    pc.at(1, 1, 3) = 1;
    bstarxy.nbstar = 1;
    bstarxy.bstx(1) = 50;
    bstarxy.bsty(1) = 50;
    bstarxy.bsmag(1) = 12.0f;
    ConsoleCapture cap("");
    xov::qkbsmask(100, 100, 3, " 7", pc.p(), 1);
    EXPECT_EQ(masked(pc, 3, 1, 100, 1, 100), 1);
    EXPECT_EQ(cap.output(), "");
}

}  // namespace
