// The sky box and the band of the two-level display.
#include <gtest/gtest.h>

#include "display/scrdis.h"

namespace {

using xov::SdisWindow;

TEST(SdisSkyBox, OneThirdIntoTheWindowCutAtItsFarSides) {
    struct Case {
        SdisWindow w;
        int k1, k2, k3, k4;
    };
    const Case cases[] = {
        // I 100..300, J 200..400: 31 x 31 from I 152, J 252.
        {{100.0f, 300.0f, 200.0f, 400.0f}, 152, 182, 252, 282},
        // The whole of a 60 x 90 frame.
        {{1.0f, 60.0f, 1.0f, 90.0f}, 6, 36, 16, 46},
        // Narrow windows: the box starts at the window and ends with it.
        {{1.0f, 20.0f, 11.0f, 30.0f}, 1, 20, 11, 30},
        // Fractional zoom corners round to the nearest pixel.
        {{10.4f, 100.6f, 20.5f, 80.0f}, 25, 55, 25, 55},
    };
    for (const Case& c : cases) {
        const xov::SdisSkyBox b = xov::sdisskybox(c.w);
        EXPECT_EQ(b.k1, c.k1) << c.w.ymin << " " << c.w.ymax;
        EXPECT_EQ(b.k2, c.k2) << c.w.ymin << " " << c.w.ymax;
        EXPECT_EQ(b.k3, c.k3) << c.w.xmin << " " << c.w.xmax;
        EXPECT_EQ(b.k4, c.k4) << c.w.xmin << " " << c.w.xmax;
    }
}

TEST(SdisBand, LevelInSigmasAndTheConstantFrame) {
    struct Case {
        float rmode, sig, rmult;
        int lo, hi;
    };
    const Case cases[] = {
        {100.0f, 10.0f, 2.0f, 120, 240},
        // A level of 0 (a blank answer) or below 0.0001 is 2.5 sigma:
        // mode + 2.5 to mode + 17.5 sigma.
        {100.0f, 10.0f, 0.0f, 125, 275},
        {100.0f, 10.0f, 0.00005f, 125, 275},
        {100.0f, 10.0f, -1.0f, 125, 275},
        // Both thresholds truncated toward zero.
        {100.9f, 1.0f, 1.0f, 101, 107},
        {-10.6f, 1.0f, 1.0f, -9, -3},
        {-20.0f, 1.0f, 2.5f, -17, -2},
        // A constant frame: mode + 1 to mode + 11, the mode rounded.
        {50.0f, 0.0f, 2.5f, 51, 61},
        {49.5f, 0.00001f, 3.0f, 51, 61},
        {-3.0f, 0.0f, 0.0f, -2, 8},
    };
    for (const Case& c : cases) {
        const xov::HardBand b = xov::sdisband(c.rmode, c.sig, c.rmult);
        EXPECT_EQ(b.lo, c.lo) << c.rmode << " " << c.sig << " " << c.rmult;
        EXPECT_EQ(b.hi, c.hi) << c.rmode << " " << c.sig << " " << c.rmult;
    }
}

}  // namespace
