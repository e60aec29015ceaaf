// PSF addition ("psfa", psfadd).
//
// An absolute position of 100.3, 200.0 puts the PSF pixel at (100, 200)
// with the shift 0.3 less the PSF's centroid offset; running it twice adds
// the PSF twice (the PSF frame restored when it has room); the target's
// changed flag stays as it was; (0., 0.) switches to the placement
// relative to an object, (0.00005, 500.) does not; a scale of 0 adds
// nothing; a PSF frame without room is warned about and left shifted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/textfmt.h"
#include "interp/setparm.h"
#include "psf/psfadd.h"
#include "psf/psfcircle.h"
#include "psf/psfcut.h"
#include "psf/sincshif.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Picture;

class PsfAdd : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    PsfAdd() { parmdefaults(); }
};

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Frame 1 the target (sky 100, unchanged flag), frame 2 a PSF of w x w
// pixels (sky 50, a star at (21.2, 20.9)); kf = 4.
Picture frames(int w) {
    Picture pic(260, 260, 4);
    pic.fill(100, 1);
    pic.fill(50, 2);
    pic.star(21.2, 20.9, 9000.0, 1.5, 2);
    xov::pic.nii(2) = w;
    xov::pic.njj(2) = w;
    xov::pic.nfl(6, 1) = 0;
    return pic;
}

// What "psfa" should give: the PSF shifted so that its centroid falls on
// the fraction of (x, y), added with its pixel (21, 21) on the truncated
// position.
void expected(Picture& want, float x, float y, float scale, int d) {
    ConsoleCapture quiet("");
    float px = 0, py = 0, psky = 0;
    centroid1(2, 21, 21, 5.0f, 15, want.p(), px, py, psky);
    const int ix0 = static_cast<int>(x), jy0 = static_cast<int>(y);
    sincshif(2, (x - static_cast<float>(ix0)) - (px - 21.0f), (y - static_cast<float>(jy0)) - (py - 21.0f), want.p());
    psadd(1, 2, ix0, jy0, 21, 21, psky, scale, d, want.p());
}

std::vector<std::int32_t> frame_pixels(Picture& pic, int f, int w) {
    std::vector<std::int32_t> v;
    for (int j = 1; j <= w; ++j)
        for (int i = 1; i <= w; ++i) v.push_back(pic.at(i, j, f));
    return v;
}

TEST_F(PsfAdd, AbsolutePositionTwice) {
    Picture pic = frames(41);
    const auto psf = frame_pixels(pic, 2, 41);
    Picture want = pic;
    expected(want, 100.3f, 200.0f, 1.0f, 9);
    ConsoleCapture cap("100.3 200.0\n21 21\n15\n9\n1\n");
    psfadd(1, 2, pic.p());
    EXPECT_EQ(count(cap.output(), "Enter integer co-ordinates of object"), 0) << cap.output();
    EXPECT_EQ(count(cap.output(), "warning"), 0);
    for (int j = 1; j <= 260; ++j)
        for (int i = 1; i <= 260; ++i) ASSERT_EQ(pic.at(i, j, 1), want.at(i, j, 1)) << i << "," << j;
    // The PSF's peak lands on (100, 200); the circle of diameter 9 only.
    EXPECT_GT(pic.at(100, 200, 1) - 100, 8000);
    EXPECT_EQ(pic.at(105, 200, 1), 100);
    EXPECT_EQ(frame_pixels(pic, 2, 41), psf);
    EXPECT_EQ(xov::pic.nfl(6, 1), 0);
    // Again with the defaults: the same PSF added once more.
    ConsoleCapture again("\n\n\n\n\n");
    psfadd(1, 2, pic.p());
    EXPECT_NE(again.output().find("  Enter coord (real) of position for added PSF [dflt: 100.300 200.000\n"
                                  "     (0.,0.) if you want to add relative to an obj.: "),
              std::string::npos)
        << again.output();
    for (int j = 190; j <= 210; ++j)
        for (int i = 90; i <= 110; ++i) ASSERT_EQ(pic.at(i, j, 1) - 100, 2 * (want.at(i, j, 1) - 100)) << i << "," << j;
    EXPECT_EQ(frame_pixels(pic, 2, 41), psf);
    EXPECT_EQ(xov::pic.nfl(6, 1), 0);
}

TEST_F(PsfAdd, RelativePlacementOnlyBelowTheLimit) {
    {
        Picture pic = frames(41);
        pic.star(100.2, 199.6, 3000.0, 1.5, 1);
        float ox = 0, oy = 0, osky = 0;
        centroid1(1, 100, 200, 5.0f, 75, pic.p(), ox, oy, osky);
        const float x = ox + 0.5f, y = oy - 0.25f;
        Picture want = pic;
        expected(want, x, y, 2.0f, 7);
        ConsoleCapture cap("0 0\n100 200\n0.5 -0.25\n21 21\n15\n7\n2\n");
        psfadd(1, 2, pic.p());
        const std::string text = cap.output();
        EXPECT_NE(text.find("     (0.,0.) if you want to add relative to an obj.:   Enter integer co-ordinates of object (dflt"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("):   ..Diameters [5,75] used for centroid determination\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  ... Position of added PSF: " + two4(x, y, 9) + "\n"), std::string::npos) << text;
        EXPECT_EQ(frame_pixels(pic, 1, 260), frame_pixels(want, 1, 260));
        // The computed position becomes the next default.
        ConsoleCapture next("");
        psfadd(1, 2, pic.p());
        EXPECT_NE(next.output().find("[dflt:" + xov::fmt::F(x, 8, 3) + xov::fmt::F(y, 8, 3) + "\n"), std::string::npos);
    }
    {
        // Not both below 0.0001: absolute; a scale of 0 adds nothing.
        Picture pic = frames(41);
        const auto target = frame_pixels(pic, 1, 260);
        const auto psf = frame_pixels(pic, 2, 41);
        ConsoleCapture cap("0.00005 500.\n21 21\n15\n9\n0\n");
        psfadd(1, 2, pic.p());
        EXPECT_EQ(count(cap.output(), "Enter integer co-ordinates of object"), 0) << cap.output();
        EXPECT_EQ(count(cap.output(), "  Enter flux scaling for psf [dflt:"), 1);
        EXPECT_EQ(frame_pixels(pic, 1, 260), target);
        EXPECT_EQ(frame_pixels(pic, 2, 41), psf);
    }
}

TEST_F(PsfAdd, NoRoomLeavesThePsfShifted) {
    Picture pic = frames(150);
    const auto target = frame_pixels(pic, 1, 260);
    Picture want = pic;
    expected(want, 50.6f, 60.2f, 0.0f, 9);
    ConsoleCapture cap("50.6 60.2\n21 21\n15\n9\n0\n");
    psfadd(1, 2, pic.p());
    EXPECT_NE(cap.output().find("   +++ warning: psf frame will be altered +++\n"), std::string::npos) << cap.output();
    EXPECT_EQ(frame_pixels(pic, 1, 260), target);
    EXPECT_EQ(frame_pixels(pic, 2, 150), frame_pixels(want, 2, 150));
    Picture unshifted = frames(150);
    EXPECT_NE(frame_pixels(pic, 2, 150), frame_pixels(unshifted, 2, 150));
    EXPECT_EQ(xov::pic.nfl(6, 2), 1);
}

}  // namespace
