// The frame copy: what travels with the pixels, and which pixels travel.
#include <gtest/gtest.h>

#include "common/frames.h"
#include "common/store.h"
#include "imageops/move.h"

namespace {

using namespace xov;

class Move : public ::testing::Test {
protected:
    // Pixel (i, j) of frame f holds f * 1000 + j * 10 + i, so each copied value shows where it
    // came from: 2053 is frame 2, row 5, column 3.
    Pics p{dumpic(), 10, 8, 5};
    void SetUp() override {
        pic = pic_t();
        picc = picc_t();
        for (int f = 1; f <= 5; ++f)
            for (int j = 1; j <= 8; ++j)
                for (int i = 1; i <= 10; ++i) p.ix(i, j, f) = f * 1000 + j * 10 + i;
    }
    void TearDown() override {
        // All 10 x 8 x 5 words and both record sets are reset so that no other test sees this
        // test's pictures.
        std::fill_n(p.ixb, 10 * 8 * 5, 0);
        pic = pic_t();
        picc = picc_t();
    }
};

TEST_F(Move, FromAUserFrameTakesThePictureAndItsRecords) {
    pic.nii(1) = 4;
    pic.njj(1) = 3;
    pic.nf(1) = 7;
    for (int k = 1; k <= 5; ++k) pic.nfl(k, 1) = k;
    picc.ncomc(1) = "first picture";
    picc.fitsname(1) = "one.fits";
    picc.fitsname(2) = "two.fits";
    move(1, 2, p);
    EXPECT_EQ(pic.nii(2), 4);
    EXPECT_EQ(pic.njj(2), 3);
    EXPECT_EQ(pic.nf(2), 7);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(pic.nfl(k, 2), k);
    // After a copy from a user frame, flag 6 of the destination is set to 1.
    EXPECT_EQ(pic.nfl(6, 2), 1);
    EXPECT_EQ(picc.ncomc(2), "first picture");
    EXPECT_EQ(picc.fitsname(2), "two.fits");  // the file name stays
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 10; ++i) {
            // Inside the 4 x 3 source picture, (2, 3) wants 1032 from frame 1; outside it, (5, 1)
            // keeps frame 2's 2015.
            const int want = (i <= 4 && j <= 3) ? 1000 + j * 10 + i : 2000 + j * 10 + i;
            EXPECT_EQ(p.ix(i, j, 2), want) << i << "," << j;
        }
}

TEST_F(Move, FromTheScratchFrameKeepsTheDestinationSize) {
    pic.nii(3) = 2;
    pic.njj(3) = 5;
    pic.nii(5) = 9;
    pic.njj(5) = 9;
    picc.ncomc(3) = "kept";
    // From frame 5, only the destination's own 2 x 5 picture is filled, so (2, 5) gets 5052 while
    // (3, 5) and (1, 6) keep frame 3's values. Flag 6 stays 0 and the comment is kept.
    move(5, 3, p);
    EXPECT_EQ(pic.nii(3), 2);
    EXPECT_EQ(pic.njj(3), 5);
    EXPECT_EQ(pic.nfl(6, 3), 0);
    EXPECT_EQ(picc.ncomc(3), "kept");
    EXPECT_EQ(p.ix(2, 5, 3), 5052);
    EXPECT_EQ(p.ix(3, 5, 3), 3053);
    EXPECT_EQ(p.ix(1, 6, 3), 3061);
}

TEST_F(Move, NeverReachesBeyondTheFrame) {
    pic.nii(1) = 50;  // larger than the frame: only the frame is copied
    pic.njj(1) = 50;
    move(1, 2, p);
    // The copy stops at the frame's last word, (10, 8), which holds 1090.
    EXPECT_EQ(p.ix(10, 8, 2), 1090);
    EXPECT_EQ(p.ix(1, 1, 3), 3011);  // the next frame is untouched
}

}  // namespace
