// Sinc shifts of a whole frame and of a window.
//
// sincshif: a single bright pixel spread over two columns by half a pixel
// with alternating side lobes and one normalisation line; a whole pixel
// moving the picture with the first column's mode filling in; the shift
// question with the last shifts as its defaults; shifts of 0 and 0 that
// change nothing but the changed flag; a smooth star keeping its total
// and moving its centroid by the shift; the scratch frame shifted as any
// other frame; kernel parameters out of range refused.
// psincshif: only its window changes (the rest of the frame and the
// frames beside it keep their known values, stale scratch contents never
// reach the frame), and inside the window it gives what the whole-frame
// shift gives, also at a corner and for a J shift of 2.6 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "numeric/pstat.h"
#include "psf/sincshif.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Picture;

class SincShift : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    SincShift() { parmdefaults(); }
};

int count_lines(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(SincShift, HalfPixelSpreadsABrightPixelOverTwoColumns) {
    Picture pic(60, 8, 3);
    pic.fill(100);
    constexpr int P = 30;
    pic.at(P, 4) = 100100;
    ConsoleCapture cap("");
    sincshif(1, 0.5f, 0.0f, pic.p());
    EXPECT_EQ(count_lines(cap.lines(), "   Filter normalization: "), 1) << cap.output();
    const auto v = [&](int i) { return pic.at(i, 4) - 100; };
    EXPECT_EQ(v(P), v(P + 1));
    EXPECT_GT(v(P), 60000);
    for (int d = 1; d <= 8; ++d) {
        EXPECT_EQ(v(P - d), v(P + 1 + d)) << d;
        EXPECT_LT(static_cast<long long>(v(P + d + 1)) * v(P + d), 0) << d;
    }
    // Other rows keep the background.
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(pic.at(i, 3), 100) << i;
    EXPECT_EQ(xov::pic.nfl(6, 1), 1);
}

TEST_F(SincShift, WholePixelMovesThePictureAndTheEdgeModeFillsIn) {
    Picture pic(20, 12, 3);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 20; ++i) pic.at(i, j) = 1000 + 13 * i + 7 * j;
    // The first column: 77 but for one outlier, so that its mode is 77.
    for (int j = 1; j <= 12; ++j) pic.at(1, j) = 77;
    pic.at(1, 5) = 5000;
    Picture old = pic;
    ConsoleCapture cap("");
    sincshif(1, 1.0f, 0.0f, pic.p());
    for (int j = 1; j <= 12; ++j) {
        EXPECT_EQ(pic.at(1, j), 77) << j;
        for (int i = 2; i <= 20; ++i) EXPECT_EQ(pic.at(i, j), old.at(i - 1, j)) << i << "," << j;
    }
    // The scratch frame holds the picture shifted along I only: here all
    // of the shift.
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 20; ++i) EXPECT_EQ(pic.at(i, j, 3), pic.at(i, j, 1));
}

TEST_F(SincShift, AsksForShiftsWithTheLastOnesAsDefaults) {
    Picture pic(30, 30, 3);
    pic.noise(500, 20, 7);
    {
        ConsoleCapture cap("");
        sincshif(1, 0.25f, -1.5f, pic.p());
    }
    Picture a = pic, b = pic;
    // A blank answer takes 0.25 and -1.5 again.
    ConsoleCapture cap("\n");
    sincshif(1, 0.0f, 0.0f, a.p());
    const std::string text = cap.output();
    EXPECT_NE(text.find("   SINC function interpolation shift: ENTER X,Y shifts, REAL,\n"
                        "   New IX(i+sx,j+sy)=Old Ix(i,j), (dflt:  0.2500 -1.5000): "),
              std::string::npos)
        << text;
    {
        ConsoleCapture quiet("");
        sincshif(1, 0.25f, -1.5f, b.p());
    }
    EXPECT_EQ(a.w, b.w);
}

TEST_F(SincShift, ZeroShiftsChangeOnlyTheFlag) {
    Picture pic(25, 17, 3);
    pic.noise(300, 15, 3);
    const auto before = std::vector<std::int32_t>(pic.frame(1).begin(), pic.frame(1).end());
    xov::pic.nfl(6, 1) = 0;
    ConsoleCapture cap("0 0\n");
    sincshif(1, 0.0f, 0.0f, pic.p());
    EXPECT_EQ(std::vector<std::int32_t>(pic.frame(1).begin(), pic.frame(1).end()), before);
    EXPECT_EQ(xov::pic.nfl(6, 1), 1);
    EXPECT_EQ(count_lines(cap.lines(), "   Filter normalization: "), 0);
}

TEST_F(SincShift, EndOfInputAtTheQuestionChangesNothing) {
    Picture pic(25, 17, 3);
    pic.noise(300, 15, 3);
    const auto before = pic.w;
    xov::pic.nfl(6, 1) = 0;
    ConsoleCapture cap("");
    sincshif(1, 0.0f, 0.0f, pic.p());
    EXPECT_EQ(pic.w, before);
    EXPECT_EQ(xov::pic.nfl(6, 1), 0);
}

// Total of (pixel - sky) over the whole picture, and the first moments
// within h pixels of (ic, jc): the kernel's far side lobes carry ringing
// well away from the star, which a centroid does not see.
struct Moments {
    double total = 0, x = 0, y = 0;
};
Moments moments(Picture& pic, int f, double sky, int ic, int jc, int h) {
    Moments m;
    double s = 0;
    for (int j = 1; j <= pic.nv; ++j)
        for (int i = 1; i <= pic.nu; ++i) {
            const double v = pic.at(i, j, f) - sky;
            m.total += v;
            if (std::abs(i - ic) > h || std::abs(j - jc) > h) continue;
            s += v;
            m.x += v * i;
            m.y += v * j;
        }
    m.x /= s;
    m.y /= s;
    return m;
}

TEST_F(SincShift, SmoothStarKeepsItsTotalAndMovesByTheShift) {
    Picture pic(64, 64, 3);
    pic.fill(200);
    pic.star(31.3, 33.6, 20000.0, 2.2);
    const Moments a = moments(pic, 1, 200.0, 31, 34, 9);
    ConsoleCapture cap("");
    sincshif(1, 0.3f, -0.7f, pic.p());
    const Moments b = moments(pic, 1, 200.0, 32, 33, 9);
    // Each pixel rounds by at most half a count.
    EXPECT_NEAR(b.total, a.total, 0.5 * 64 * 64);
    EXPECT_NEAR(b.x - a.x, 0.3, 0.01);
    EXPECT_NEAR(b.y - a.y, -0.7, 0.01);
}

TEST_F(SincShift, TheScratchFrameShiftsAsAnyOther) {
    Picture pic(40, 36, 3);
    pic.noise(400, 30, 11);
    pic.star(18.2, 20.7, 9000.0, 2.0);
    for (int j = 1; j <= 36; ++j)
        for (int i = 1; i <= 40; ++i) pic.at(i, j, 3) = pic.at(i, j, 1);
    // The scratch frame first (after its confirmation), then frame 1,
    // whose I pass overwrites the scratch frame.
    ConsoleCapture cap("y\n");
    sincshif(3, 0.45f, 0.8f, pic.p());
    const std::vector<std::int32_t> scratch(pic.frame(3).begin(), pic.frame(3).end());
    sincshif(1, 0.45f, 0.8f, pic.p());
    EXPECT_EQ(std::vector<std::int32_t>(pic.frame(1).begin(), pic.frame(1).end()), scratch);
    EXPECT_NE(std::vector<std::int32_t>(pic.frame(3).begin(), pic.frame(3).end()), scratch);
}

TEST_F(SincShift, KernelParametersOutOfRangeAreRefused) {
    struct Case {
        int f, s, t;
    };
    for (const Case& c : std::vector<Case>{{1, 1, 1}, {152, 1, 1}, {45, 0, 1}, {45, 1, 0}}) {
        xovarm.isincf = c.f;
        xovarm.isincs = c.s;
        xovarm.jsincs = c.t;
        Picture pic(20, 20, 3);
        pic.noise(100, 10, 5);
        const auto before = pic.w;
        xov::pic.nfl(6, 1) = 0;
        ConsoleCapture cap("");
        sincshif(1, 0.5f, 0.5f, pic.p());
        psincshif(1, 0.5f, 0.5f, 10, 10, 3, pic.p());
        EXPECT_EQ(pic.w, before) << c.f;
        EXPECT_EQ(xov::pic.nfl(6, 1), 0);
        EXPECT_EQ(count_lines(cap.lines(), " ***"), 2) << cap.output();
    }
}

// psincshif on frame 2 of four (frame 4 the scratch frame), the picture
// smaller than the frame, against the whole-frame shift of a copy in
// frame 3.
TEST_F(SincShift, WindowShiftChangesOnlyItsWindow) {
    struct Case {
        const char* name;
        float sx, sy;
        int i0, j0, nps;
    };
    const std::vector<Case> cases = {
        {"centre", 0.4f, -0.3f, 30, 28, 3},  {"corner", 0.6f, 0.35f, 1, 1, 3},   {"far corner", -0.3f, 0.6f, 48, 52, 4},
        {"J 2.6", 0.2f, 2.6f, 25, 30, 3},    {"J -2.6", 0.0f, -2.6f, 25, 30, 5}, {"I only", 0.7f, 0.0f, 20, 20, 3},
        {"J only", 0.0f, 0.45f, 20, 40, 2},  {"whole I", 1.4f, 0.2f, 26, 6, 3},
    };
    constexpr int nu = 56, nv = 60, ni = 48, nj = 52;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture pic(nu, nv, 4);
        for (int f = 1; f <= 4; ++f)
            for (int j = 1; j <= nv; ++j)
                for (int i = 1; i <= nu; ++i) pic.at(i, j, f) = -1000 * f - (i + 3 * j) % 17;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) pic.at(i, j, 2) = 300 + (i * 7 + j * 11) % 23;
        pic.star(27.4, 29.2, 12000.0, 2.0, 2);
        pic.star(3.0, 2.5, 8000.0, 1.8, 2);
        for (int f = 2; f <= 3; ++f) {
            xov::pic.nii(f) = ni;
            xov::pic.njj(f) = nj;
        }
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) pic.at(i, j, 3) = pic.at(i, j, 2);
        Picture old = pic;
        ConsoleCapture cap("");
        psincshif(2, c.sx, c.sy, c.i0, c.j0, c.nps, pic.p());
        const int pass_lines = (std::fabs(c.sx) >= 1e-5f) + (std::fabs(c.sy) >= 1e-5f);
        EXPECT_EQ(count_lines(cap.lines(), "   Filter normalization: "), pass_lines);
        sincshif(3, c.sx, c.sy, pic.p());
        Picture& o = old;
        int inside = 0;
        for (int f = 1; f <= 3; ++f)
            for (int j = 1; j <= nv; ++j)
                for (int i = 1; i <= nu; ++i) {
                    const bool win = f == 2 && i <= ni && j <= nj && std::abs(i - c.i0) <= c.nps && std::abs(j - c.j0) <= c.nps;
                    if (f == 3) continue;
                    if (win) {
                        ++inside;
                        ASSERT_EQ(pic.at(i, j, 2), pic.at(i, j, 3)) << i << "," << j;
                    } else {
                        ASSERT_EQ(pic.at(i, j, f), o.at(i, j, f)) << f << ":" << i << "," << j;
                    }
                }
        EXPECT_GT(inside, 0);
    }
}

TEST_F(SincShift, WindowShiftNeverCopiesStaleScratchPixels) {
    Picture pic(40, 40, 3);
    pic.noise(500, 20, 17);
    pic.fill(-123456, 3);
    Picture old = pic;
    ConsoleCapture cap("");
    psincshif(1, 0.5f, 0.0f, 20, 20, 3, pic.p());
    psincshif(1, 0.0f, 0.5f, 10, 30, 3, pic.p());
    Picture& o = old;
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i) {
            const bool w1 = std::abs(i - 20) <= 3 && std::abs(j - 20) <= 3;
            const bool w2 = std::abs(i - 10) <= 3 && std::abs(j - 30) <= 3;
            if (!w1 && !w2) {
                ASSERT_EQ(pic.at(i, j), o.at(i, j)) << i << "," << j;
            }
            ASSERT_GT(pic.at(i, j), 0) << i << "," << j;
        }
}

}  // namespace
