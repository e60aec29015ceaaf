// The whole-pixel shift between two exposures from their stars: found
// where the stars agree (with cosmic-ray hits, saturated trails and noise
// beside them), 0 0 for one exposure twice, and said so where the frames
// hold no stars or stars that agree on nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageops/frameshift.h"
#include "support/bleedframe.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using xov::ShiftFound;
using xovtest::FrameSpec;
using xovtest::FrameStar;
using xovtest::Image;

constexpr int kN = 200;

// Twenty stars at fixed places (seeded), moved by (di, dj), a saturated
// star bleeding along its column, and hits of their own in each frame.
Image exposure(double di, double dj, std::uint32_t seed, std::uint32_t field = 11) {
    FrameSpec f;
    f.ni = f.nj = kN;
    f.cosmics = 12;
    f.seed = seed;
    std::mt19937 gen(field);
    std::uniform_real_distribution<double> pos(15.0, kN - 15.0), flux(4000.0, 200000.0);
    for (int k = 0; k < 20; ++k) f.stars.push_back({pos(gen) + di, pos(gen) + dj, flux(gen)});
    f.stars.push_back({100.4 + di, 120.3 + dj, 2.0e6});
    return xovtest::draw_bleed_frame(f);
}

void put(xovtest::Picture& pict, int f, const Image& im) {
    for (int j = 1; j <= im.nj; ++j)
        for (int i = 1; i <= im.ni; ++i) pict.at(i, j, f) = im.at(i, j);
}

TEST(FrameShift, TheShiftTheStarsShare) {
    struct Case {
        const char* what;
        double di, dj;
        int want_i, want_j;
    } cases[] = {
        {"whole pixels", 7.0, -4.0, 7, -4},
        {"none", 0.0, 0.0, 0, 0},
        {"fractions round to the nearest pixel", -12.3, 5.8, -12, 6},
        {"far, within a quarter of the picture", 31.0, 40.0, 31, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Picture pict(kN, kN, 3);
        put(pict, 1, exposure(0.0, 0.0, 1));
        put(pict, 2, exposure(c.di, c.dj, 2));
        int di = 99, dj = 99;
        ASSERT_EQ(xov::frame_shift(1, 2, pict.p(), di, dj), ShiftFound::shift);
        EXPECT_EQ(di, c.want_i);
        EXPECT_EQ(dj, c.want_j);
        // The other way round, the shift turns.
        ASSERT_EQ(xov::frame_shift(2, 1, pict.p(), di, dj), ShiftFound::shift);
        EXPECT_EQ(di, -c.want_i);
        EXPECT_EQ(dj, -c.want_j);
    }
}

TEST(FrameShift, FramesWithoutStarsOrWithStarsThatDoNotAgree) {
    xovtest::Picture pict(kN, kN, 3);
    // Sky and hits alone.
    FrameSpec empty;
    empty.ni = empty.nj = kN;
    empty.cosmics = 2;
    put(pict, 1, xovtest::draw_bleed_frame(empty));
    empty.seed = 5;
    put(pict, 2, xovtest::draw_bleed_frame(empty));
    int di = 99, dj = 99;
    EXPECT_EQ(xov::frame_shift(1, 2, pict.p(), di, dj), ShiftFound::no_stars);
    EXPECT_EQ(di, 99);
    // Two fields of their own.
    put(pict, 1, exposure(0.0, 0.0, 1, 11));
    put(pict, 2, exposure(0.0, 0.0, 2, 29));
    EXPECT_EQ(xov::frame_shift(1, 2, pict.p(), di, dj), ShiftFound::no_match);
    EXPECT_EQ(di, 99);
}

// The offset of the stars to a fraction of a pixel, from the same
// exposures with their hits, noise and saturated star: within 0.05 px of
// the truth, for whole and fractional shifts; a pair is aligned to whole
// pixels at its whole shift only where the fraction is below 0.15 px
// (the lines that say otherwise are printed by whole_pixel_pair).
TEST(FrameShift, OffsetToAFractionOfAPixel) {
    struct Case {
        const char* what;
        double di, dj;
        bool aligned;
    } cases[] = {
        {"whole pixels", 7.0, -4.0, true},
        {"none", 0.0, 0.0, true},
        {"four tenths", 7.4, -4.6, false},
        {"a quarter one way", -12.25, 6.0, false},
        {"a twentieth", 3.05, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Picture pict(kN, kN, 3);
        put(pict, 1, exposure(0.0, 0.0, 1));
        put(pict, 2, exposure(c.di, c.dj, 2));
        int di = 99, dj = 99;
        ASSERT_EQ(xov::frame_shift(1, 2, pict.p(), di, dj), ShiftFound::shift);
        double dx = 0.0, dy = 0.0;
        ASSERT_TRUE(xov::star_offset(1, 2, pict.p(), di, dj, dx, dy));
        EXPECT_NEAR(dx, c.di, 0.05);
        EXPECT_NEAR(dy, c.dj, 0.05);
        xovtest::ConsoleCapture cap("");
        EXPECT_EQ(xov::whole_pixel_pair(1, 2, pict.p(), di, dj), c.aligned);
    }
}

}  // namespace
