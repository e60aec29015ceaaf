// Geometric transforms on small pictures: block shrinking and resampling,
// mirrors, turns and the transpose (with the frame-size refusal), whole,
// half and general fractional shifts, shifts from the last match, and
// rotation; counters, messages, and the scratch frame as the operand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/transf.h"
#include "imageops/transforms.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// A store of kf frames of nu x nv; frame 1 holds the picture ni x nj with
// pixel (i, j) = i + 1000 j.
class Transforms : public ::testing::Test {
protected:
    int nu = 0, nv = 0, kf = 0;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void make(int nu_, int nv_, int kf_, int ni, int nj) {
        nu = nu_;
        nv = nv_;
        kf = kf_;
        words.assign(static_cast<std::size_t>(nu) * nv * kf, -9);
        p = Pics{words.data(), nu, nv, kf};
        pic = pic_t{};
        picc = picc_t{};
        transf = transf_t{};
        pic.nii(1) = ni;
        pic.njj(1) = nj;
        picc.ncomc(1) = padto("a long comment of frame one for the tag", kComcLen);
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, 1) = old(i, j);
    }
    static int old(int i, int j) { return i + 1000 * j; }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
        transf = transf_t{};
    }
    std::vector<std::string> run(bool (*op)(int, int, const Pics&), int f, int arg, const std::string& in = "") {
        ConsoleCapture cap(in);
        EXPECT_TRUE(op(f, arg, p));
        return cap.lines();
    }
};

TEST_F(Transforms, BlockShrinkSumsAndScales) {
    make(101, 100, 3, 101, 100);
    auto lines = run(shrinki, 1, 0, "2 4\n");
    const std::string ask = "   Enter shrink factor (integer) & scale factor[";
    const std::string done = " ... Array shrunk by factor  2, new size:     50    50";
    EXPECT_EQ(lines.back().substr(0, ask.size()), ask);
    EXPECT_EQ(lines.back().substr(lines.back().size() - done.size()), done);
    EXPECT_EQ(pic.nii(1), 50);
    EXPECT_EQ(pic.njj(1), 50);
    // Scale 4 over a 2 x 2 block: the block sum.
    for (int j : {1, 17, 50})
        for (int i : {1, 33, 50}) {
            const long long sum = old(2 * i - 1, 2 * j - 1) + old(2 * i, 2 * j - 1) + old(2 * i - 1, 2 * j) + old(2 * i, 2 * j);
            EXPECT_EQ(p.ix(i, j, 1), sum) << i << "," << j;
        }
    EXPECT_EQ(picc.ncomc(1), padto("a long comment of frame oshrunk", kComcLen));
    EXPECT_EQ(pic.nfl(6, 1), 1);
    EXPECT_EQ(pic.nfl(1, 1), 0);
    // A factor from the command line: the block mean, halves away from zero.
    make(101, 100, 3, 4, 4);
    xovtest::set_rows(p, 1, {{1, 2, -1, -2}, {1, 1, 0, -1}, {INT_MAX, INT_MAX, 5, 5}, {INT_MAX, INT_MAX, 5, 6}});
    run(shrinki, 1, 2);
    // 5/4 = 1.25 gives 1; 21/4 = 5.25 gives 5; the block of INT_MAX is held.
    EXPECT_EQ(xovtest::get_rows(p, 1, 2, 2), (Rows{{1, -1}, {INT_MAX, 5}}));
}

TEST_F(Transforms, BlankPixelsThroughBlockShrinkAndResample) {
    // A sky with a blank block (of whole and split 2 x 2 and 3 x 3 blocks),
    // a blank column and a blank corner.  Block shrinking: a block with
    // some valued pixels takes their mean, times the scale (so a sum keeps
    // the block's flux), one with none is blank.  Resampling: a pixel made
    // from a blank one is blank; every other is what the picture without
    // blanks gives.
    auto blank = [](int i, int j) { return (i >= 7 && i <= 12 && j >= 5 && j <= 10) || i == 20 || (i == 1 && j == 1); };
    auto value = [](int i, int j) { return 1000 + (i * 37 + j * 91) % 53; };
    auto load = [&](bool blanks) {
        make(30, 24, 3, 30, 24);
        for (int j = 1; j <= 24; ++j)
            for (int i = 1; i <= 30; ++i) p.ix(i, j, 1) = blanks && blank(i, j) ? kBlankPixel : value(i, j);
    };
    struct Shrink {
        int f;
        float scale;
    };
    for (const Shrink c : {Shrink{2, 1.0f}, Shrink{2, 4.0f}, Shrink{3, 1.0f}, Shrink{3, 2.5f}}) {
        SCOPED_TRACE("shrink " + std::to_string(c.f) + " scale " + std::to_string(c.scale));
        load(true);
        run(shrinki, 1, 0, std::to_string(c.f) + " " + std::to_string(c.scale) + "\n");
        ASSERT_EQ(pic.nii(1), 30 / c.f);
        for (int b = 1; b <= 24 / c.f; ++b)
            for (int a = 1; a <= 30 / c.f; ++a) {
                long long sum = 0;
                int n = 0;
                for (int j = (b - 1) * c.f + 1; j <= b * c.f; ++j)
                    for (int i = (a - 1) * c.f + 1; i <= a * c.f; ++i)
                        if (!blank(i, j)) {
                            sum += value(i, j);
                            ++n;
                        }
                const double want = static_cast<double>(sum) / n * c.scale;
                if (n == 0) {
                    EXPECT_EQ(p.ix(a, b, 1), kBlankPixel) << a << "," << b;
                } else {
                    EXPECT_NEAR(p.ix(a, b, 1), want, 0.5 + 1e-3) << a << "," << b;
                }
            }
    }
    for (const float factor : {0.5f, 1.5f, 2.0f, 0.7f}) {
        SCOPED_TRACE("resample " + std::to_string(factor));
        load(false);
        {
            ConsoleCapture cap("");
            shrink(1, factor, p);
        }
        const Rows plain = xovtest::get_rows(p, 1, 30, 24);
        load(true);
        {
            ConsoleCapture cap("");
            shrink(1, factor, p);
        }
        for (int l = 1; l <= 24; ++l)
            for (int k = 1; k <= 30; ++k) {
                // The sources of (k, l): columns and rows at k / factor and
                // the next where the fraction is above 0, held inside the
                // picture; none beyond it.
                const float u = static_cast<float>(k) / factor, v = static_cast<float>(l) / factor;
                const int kk = static_cast<int>(u), ll = static_cast<int>(v);
                bool from_blank = false;
                if (kk <= 30 && ll <= 24)
                    for (int dj = 0; dj <= (v > static_cast<float>(ll) ? 1 : 0); ++dj)
                        for (int di = 0; di <= (u > static_cast<float>(kk) ? 1 : 0); ++di)
                            from_blank = from_blank || blank(std::clamp(kk + di, 1, 30), std::clamp(ll + dj, 1, 24));
                const int want = from_blank ? kBlankPixel : plain[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(k - 1)];
                ASSERT_EQ(p.ix(k, l, 1), want) << k << "," << l;
            }
    }
}

TEST_F(Transforms, BlockShrinkRefusals) {
    make(10, 10, 3, 10, 10);
    auto lines = run(shrinki, 1, 0, "x\n");
    EXPECT_EQ(lines.back(), "   *** input error ***");
    EXPECT_EQ(pic.nii(1), 10);
    // A scale of 0 or a factor that rounds to 0 asks again.
    lines = run(shrinki, 1, 0, "2 0\n0.4 1\n2.5 1\n");
    EXPECT_EQ(pic.nii(1), 3);  // 2.5 rounds to 3
    EXPECT_EQ(lines.back().find(" ... Array shrunk by factor  3, new size:      3     3") != std::string::npos, true);
}

TEST_F(Transforms, ResampleByARealFactor) {
    make(100, 100, 3, 100, 100);
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(shrink(1, 2.0f, p));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ++++ ARRAY SHRUNK BY FACTOR  2.000 ++++"});
    }
    EXPECT_EQ(p.ix(20, 20, 1), old(10, 10));
    EXPECT_EQ(p.ix(21, 20, 1), old(10, 10));       // 10.5 + 10000 truncated
    EXPECT_EQ(p.ix(100, 100, 1), old(50, 50));
    EXPECT_EQ(p.ix(1, 1, 1), old(1, 1));           // sources in column and row 0 take the edge
    EXPECT_EQ(pic.nii(1), 100);
    make(100, 100, 3, 100, 100);
    {
        ConsoleCapture cap("");
        shrink(1, 0.5f, p);
    }
    EXPECT_EQ(p.ix(10, 10, 1), old(20, 20));
    EXPECT_EQ(p.ix(50, 50, 1), old(100, 100));     // the last column and row, read within the picture
    EXPECT_EQ(p.ix(51, 10, 1), 0);
    EXPECT_EQ(p.ix(10, 51, 1), 0);
    EXPECT_EQ(p.ix(100, 100, 1), 0);
    {
        ConsoleCapture cap("-1\n0\n3\n");  // 0 and below are asked again
        shrink(1, 0.0f, p);
        const std::string o = cap.output();
        int asked = 0;
        for (std::size_t at = o.find("   Enter shrink factor (Real number"); at != std::string::npos;
             at = o.find("   Enter shrink factor (Real number", at + 1))
            ++asked;
        EXPECT_EQ(asked, 3) << o;
        EXPECT_NE(o.find("  ++++ ARRAY SHRUNK BY FACTOR  3.000 ++++"), std::string::npos) << o;
    }
}

TEST_F(Transforms, MirrorsTurnsAndTranspose) {
    make(6, 6, 3, 5, 3);
    run(mirror, 1, 1);
    EXPECT_EQ(p.ix(2, 1, 1), old(2, 3));
    run(mirror, 1, 1);
    EXPECT_EQ(p.ix(2, 1, 1), old(2, 1));
    EXPECT_EQ(pic.nfl(4, 1), 2);
    run(mirror, 1, 0);
    EXPECT_EQ(p.ix(1, 2, 1), old(5, 2));
    run(mirror, 1, 0);
    run(rot90, 1, 1);  // clockwise: (i, j) -> (j, ni - i + 1), size 3 x 5
    EXPECT_EQ(pic.nii(1), 3);
    EXPECT_EQ(pic.njj(1), 5);
    EXPECT_EQ(p.ix(1, 1, 1), old(5, 1));  // the old lower-right corner
    EXPECT_EQ(p.ix(3, 5, 1), old(1, 3));
    run(rot90, 1, 0);  // back
    EXPECT_EQ(pic.nii(1), 5);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(p.ix(i, j, 1), old(i, j));
    run(rot90, 1, 2);
    EXPECT_EQ(p.ix(1, 1, 1), old(5, 3));
    EXPECT_EQ(p.ix(5, 3, 1), old(1, 1));
    run(rot90, 1, 2);
    {
        ConsoleCapture cap("");
        transp(1, p);
    }
    EXPECT_EQ(pic.nii(1), 3);
    EXPECT_EQ(p.ix(3, 5, 1), old(5, 3));
    EXPECT_EQ(pic.nfl(4, 1), 9);
    EXPECT_EQ(pic.nfl(6, 1), 1);
}

TEST_F(Transforms, TurnThatDoesNotFitIsRefused) {
    make(200, 150, 3, 200, 100);
    const auto lines = run(rot90, 1, 1);
    EXPECT_EQ(lines, std::vector<std::string>{" *** the turned picture (  100 X  200) does not fit the frame (  200 X  150), nothing done"});
    EXPECT_EQ(pic.nii(1), 200);
    EXPECT_EQ(p.ix(200, 1, 1), old(200, 1));
    EXPECT_EQ(pic.nfl(4, 1), 0);
}

TEST_F(Transforms, TheScratchFrameItselfStaysIntactWhileItTurns) {
    make(5, 5, 3, 4, 2);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 4; ++i) p.ix(i, j, 3) = old(i, j);
    pic.nii(3) = 4;
    pic.njj(3) = 2;
    ConsoleCapture cap("y\n");
    EXPECT_TRUE(mirror(3, 0, p));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(p.ix(i, 2, 3), old(5 - i, 2)) << i;
}

struct ShiftCase {
    float sx, sy;
    std::string line;
};

TEST_F(Transforms, WholeAndHalfShifts) {
    make(10, 8, 3, 10, 8);
    {
        ConsoleCapture cap("");
        shiftp(1, 3.0f, -2.0f, p, 0);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  +++ FRAME  1 SHIFTED BY   3.00  -2.00 IN I, J +++"});
    }
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 10; ++i) {
            const int want = (i <= 3 || j > 6) ? 0 : old(i - 3, j + 2);
            ASSERT_EQ(p.ix(i, j, 1), want) << i << "," << j;
        }
    EXPECT_EQ(pic.nfl(5, 1), 1);
    make(10, 8, 3, 10, 8);
    xovtest::set_rows(p, 1, {{1, 2, 5, -3, -4, 7, 0, 0, 1, 1}});
    {
        ConsoleCapture cap("");
        shiftp(1, 0.5f, 0.0f, p, 0);
    }
    // The mean of each pixel and its left neighbour, halves away from zero.
    EXPECT_EQ(xovtest::get_rows(p, 1, 10, 1), (Rows{{0, 2, 4, 1, -4, 2, 4, 0, 1, 1}}));
    // A shift a hair from whole is a whole shift: no column lost to it.
    make(10, 8, 3, 10, 8);
    {
        ConsoleCapture cap("");
        shiftp(1, 2.00005f, 0.0f, p, 0);
    }
    EXPECT_EQ(p.ix(10, 1, 1), old(8, 1));
    EXPECT_EQ(p.ix(3, 1, 1), old(1, 1));
}

TEST_F(Transforms, GeneralFractionalShift) {
    make(12, 9, 3, 12, 9);
    std::vector<int> orig(12 * 9);
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 12; ++i) {
            const int v = (i * 7919 + j * 104729) % 1000 - 300;
            p.ix(i, j, 1) = v;
            orig[static_cast<std::size_t>((j - 1) * 12 + i - 1)] = v;
        }
    auto F = [&](int i, int j) { return static_cast<float>(orig[static_cast<std::size_t>((j - 1) * 12 + i - 1)]); };
    {
        ConsoleCapture cap("");
        shiftp(1, -1.3f, 2.7f, p, 0);
    }
    // -1.3 = -1 - 0.3 (neighbour to the right, side -1); 2.7 = 3 - 0.3 (neighbour above).
    const float dx = 0.3f, dy = 0.3f;
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 12; ++i) {
            const int ip = i + 1, jp = j - 3, iq = ip + 1, jq = jp + 1;
            int want = 0;
            if (ip >= 1 && ip <= 12 && jp >= 1 && jp <= 9 && iq <= 12 && jq <= 9) {
                const float v = F(ip, jp) * (1 - dx) * (1 - dy) + F(iq, jq) * dx * dy + F(ip, jq) * dy * (1 - dx) +
                                F(iq, jp) * dx * (1 - dy);
                want = static_cast<int>(v < 0 ? std::ceil(v - 0.5f) : std::floor(v + 0.5f));
            }
            ASSERT_NEAR(p.ix(i, j, 1), want, 0) << i << "," << j;
        }
}

TEST_F(Transforms, ShiftQuestionsAndRefusals) {
    make(10, 8, 3, 10, 8);
    {
        ConsoleCapture cap("");
        shiftp(1, 0.0f, 0.0f, p, 0);
        EXPECT_EQ(cap.output(), "  ENTER X,Y shifts, REAL, (New IX(i+sx,j+sy)=Old Ix(i,j)\n"
                                "      (default:  0.0000  0.0000):  ***** NO SHIFT PERFORMED *****\n");
    }
    {
        ConsoleCapture cap("");
        shiftp(1, 11.0f, 0.0f, p, 0);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ***** NO SHIFT PERFORMED *****"});
    }
    {
        ConsoleCapture cap("");
        shiftp(1, 0.0005f, -0.0005f, p, 0);  // too small to do anything: no word
        EXPECT_EQ(cap.output(), "");
    }
    EXPECT_EQ(p.ix(1, 1, 1), old(1, 1));
    EXPECT_EQ(pic.nfl(5, 1), 0);
}

TEST_F(Transforms, ShiftsFromTheLastMatch) {
    make(10, 8, 3, 10, 8);
    transf.dxmean = -2.6f;
    transf.dymean = 0.4f;
    {
        ConsoleCapture cap("");
        shiftp(1, 0.0f, 0.0f, p, 2);  // "isht": whole pixels
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  Shift from smat/p result [dx,dy] :   3.000  0.000",
                                                         "  +++ FRAME  1 SHIFTED BY   3.00   0.00 IN I, J +++"}));
    }
    EXPECT_EQ(p.ix(4, 1, 1), old(1, 1));
    make(10, 8, 3, 10, 8);
    transf.dxmean = -1.5f;
    transf.dymean = 0.0f;
    transf.deltath = 0.01f;
    {
        ConsoleCapture cap("");
        shiftp(1, 0.0f, 0.0f, p, 1);  // "shtr": the fraction kept
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  *** warning, the transformation is not a pure shift", "",
                                                         "    rotation    0.57 is ignored **",
                                                         "  Shift from smat/p result [dx,dy] :   1.500 -0.000",
                                                         "  +++ FRAME  1 SHIFTED BY   1.50  -0.00 IN I, J +++"}));
    }
    EXPECT_EQ(p.ix(5, 1, 1), (old(3, 1) + old(4, 1) + 1) / 2);
    transf.dxmean = 999.0f;  // a failed match: refused, the picture kept
    transf.matched = true;
    {
        ConsoleCapture cap("");
        shiftp(1, 0.0f, 0.0f, p, 1);
        EXPECT_EQ(cap.lines().back(), "  ***** NO SHIFT PERFORMED *****");
    }
    EXPECT_EQ(pic.nfl(5, 1), 1);
}

TEST_F(Transforms, InsideThePipelineAShiftFromTheMatchTakesItsRotation) {
    // New F(i, j) = old F(i + [dx - th j], j + [dy + th i]) in whole
    // pixels, 0 where that lies outside the picture; with the rotation
    // below 0.01 degrees the shift alone.
    struct Case {
        float dx, dy, th;
        bool turned;
    };
    for (const Case& c : {Case{1.2f, -0.7f, 0.1f, true}, Case{-2.6f, 0.4f, 0.0001f, false}}) {
        SCOPED_TRACE(c.th);
        make(12, 10, 3, 12, 10);
        transf.dxmean = c.dx;
        transf.dymean = c.dy;
        transf.deltath = c.th;
        ConsoleCapture cap("");
        shiftp(1, 0.0f, 0.0f, p, 2, MatchPlacing::whole_transform);
        const std::vector<std::string> lines = cap.lines();
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) {
                const float th = c.turned ? c.th : 0.0f;
                const int si = i + static_cast<int>(std::lround(c.dx - th * static_cast<float>(j)));
                const int sj = j + static_cast<int>(std::lround(c.dy + th * static_cast<float>(i)));
                const int want = si >= 1 && si <= 12 && sj >= 1 && sj <= 10 ? old(si, sj) : 0;
                ASSERT_EQ(p.ix(i, j, 1), want) << i << "," << j;
            }
        EXPECT_EQ(pic.nfl(5, 1), 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(0, 25), "  +++ FRAME  1 SHIFTED BY") << lines.back();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("small angle rotation") != std::string::npos; }),
                  c.turned ? 1 : 0);
        for (const std::string& l : lines) EXPECT_EQ(l.find("is ignored"), std::string::npos) << l;
    }
}

TEST_F(Transforms, RotationAboutThePictureCentre) {
    make(9, 9, 3, 9, 9);
    {
        ConsoleCapture cap("5 5\n90\n");
        EXPECT_TRUE(rotate(1, 0.0f, 0.0f, 0.0f, p));
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                                   "   Enter center of rotation, (X,Y, REAL):    Enter rotation in degrees (+ = counter-clockwise seen with (1,1) "
                                   "at lower left):   ...FRAME 1 ROTATED BY 90.00 DEGREES",
                                   ""}));
    }
    // A quarter turn: new (i, j) is old (j, 10 - i), within one for the
    // truncation of values interpolated a hair off the pixel (on the edge
    // a source a hair outside the picture gives 0).
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 9; ++i) {
            const bool edge = i == 1 || j == 1 || i == 9 || j == 9;
            if (edge && p.ix(i, j, 1) == 0) continue;
            ASSERT_NEAR(p.ix(i, j, 1), old(j, 10 - i), 1) << i << "," << j;
        }
    EXPECT_EQ(p.ix(5, 5, 1), old(5, 5));  // the centre itself is copied
    EXPECT_EQ(pic.nfl(5, 1), 1);
    make(9, 9, 3, 9, 9);
    {
        ConsoleCapture cap("");
        rotate(1, 5.0f, 5.0f, 45.0f, p);
    }
    EXPECT_EQ(p.ix(1, 1, 1), 0);  // the corners come from outside the picture
    EXPECT_EQ(p.ix(9, 9, 1), 0);
    EXPECT_NE(p.ix(5, 1, 1), 0);
}

}  // namespace
