// Sub-images through the real program: a small picture and a donor read
// with "rdis"; "lmap" and "lsub" answered with a blank line leave the
// picture as it was (their constants start at 0 0 1 and 0 0 0); "past"
// puts the donor before the first column, enlarging the picture; "cut"
// takes a section around a centre into another frame; both results are
// written with "wdis" and read back with CFITSIO.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::verified;

constexpr int kNi = 10, kNj = 8, kDi = 4, kDj = 3;

int host(int i, int j) { return i + 10 * j; }
int donor(int i, int j) { return 500 + i + 10 * j; }

// The picture after the paste at (-1, 2): two new columns of 0 in front of
// the old picture, the donor in columns 1 to 4 of rows 2 to 4.
int pasted(int i, int j) {
    if (i <= kDi && j >= 2 && j <= kDj + 1) return donor(i, j - 1);
    return i <= 2 ? 0 : host(i - 2, j);
}

TEST(SubImageE2E, PasteBeforeTheFirstColumnThenCutAroundACentre) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("a.fits"), {{kNi, kNj, SHORT_IMG, {}, host}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("b.fits"), {{kDi, kDj, SHORT_IMG, {}, donor}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 a\nrdis 2 b\n"
                           "lmap 1\n\n"
                           "lsub 1\n\n"
                           "past 2 1\n0 0\n-1 2\n"
                           "wdis 1 pasted\npasted picture\n"
                           "cut 1 3\n-1 -1\n6 4\n5 3\n"
                           "wdis 3 cutout\ncut picture\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // Messages follow the questions on their lines.
    int at = find_end(r.lines, "  Frame  2 is the donor.");
    EXPECT_GE(at, 0) << r.output;
    at = find_end(r.lines, "  ....padding enlarged picture with 0's 12 8", at);
    EXPECT_GE(at, 0) << r.output;
    at = find_end(r.lines, "  ......pasting begins", at);
    EXPECT_GE(at, 0) << r.output;
    // A fresh start offers the picture's centre for the centre.
    EXPECT_GE(find_end(r.lines,
                       "   [-'ve to change input to center+extend (df:    1    1):   Enter center of section to be cut (I,J) "
                       "(dflt:    6    4):   Enter extends of cut section (I,J) (dflt:   11   11:   ....Center pixel of cut "
                       "frame is (I,J):    3    2",
                       at),
              0)
        << r.output;

    const auto p = read_fits(dir.file("pasted.fits"));
    ASSERT_EQ(p.status, 0) << r.output;
    EXPECT_TRUE(verified(dir.file("pasted.fits")));
    ASSERT_EQ(p.n1, kNi + 2);
    ASSERT_EQ(p.n2, kNj);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi + 2; ++i)
            EXPECT_EQ(p.pix[static_cast<std::size_t>((j - 1) * (kNi + 2) + i - 1)], pasted(i, j)) << i << "," << j;

    // Centre (6, 4), extent (5, 3): columns 4 to 8, rows 3 to 5 of the
    // pasted picture.
    const auto c = read_fits(dir.file("cutout.fits"));
    ASSERT_EQ(c.status, 0) << r.output;
    EXPECT_TRUE(verified(dir.file("cutout.fits")));
    ASSERT_EQ(c.n1, 5);
    ASSERT_EQ(c.n2, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(c.pix[static_cast<std::size_t>((j - 1) * 5 + i - 1)], pasted(i + 3, j + 2)) << i << "," << j;
}

}  // namespace
