// Pixel statistics of windows, boxes, rows and columns: the regions, the
// questions, the result lines and the silent codes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/header.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/inputs.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

const std::string kCut = "   ///// limits out of bound, partial window used...\n";

// Three frames of 40 x 36 (frame 3 the scratch frame).  Frame 1 holds
// i + 100 j; frame 2 is flat at 50 with two bright pixels in row 4 and in
// column 9.
class Pstat : public ::testing::Test {
protected:
    static constexpr int kNu = 40, kNv = 36;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * 3, 0);
    Pics p{words.data(), kNu, kNv, 3};

    void SetUp() override {
        pic = pic_t{};
        box = box_t{};
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                p.ix(i, j, 1) = i + 100 * j;
                p.ix(i, j, 2) = 50;
            }
        p.ix(3, 4, 2) = 900;
        p.ix(30, 4, 2) = 900;
        p.ix(9, 20, 2) = 900;
        pic.nii(1) = pic.nii(2) = kNu;
        pic.njj(1) = pic.njj(2) = kNv;
    }
    void TearDown() override {
        pic = pic_t{};
        box = box_t{};
    }

    struct Out {
        std::string text;
        float ave = -1, sig = -1;
        int npix = -1;
    };
    Out run(int nfr, int kx1, int ky1, int kx2, int ky2, int ipar, const std::string& input = "") {
        Out o;
        ConsoleCapture cap(input);
        EXPECT_TRUE(pstat(nfr, kx1, ky1, kx2, ky2, o.ave, o.sig, o.npix, ipar, p));
        o.text = cap.output();
        return o;
    }
};

TEST_F(Pstat, AverageLinesAndRegions) {
    struct Case {
        const char* what;
        int kx1, ky1, kx2, ky2, ipar, nbox;
        std::string text;
        float ave, sig;
        int npix;
    };
    const std::vector<Case> cases = {
        {"window", 2, 1, 4, 2, 0, 0, "     AVERAGE:    153.00  SIGMA:   54.780   MAX:    204 MIN:    102\n", 153.0f,
         54.779558f, 6},
        {"current box 2", 0, 0, 0, 0, 0, 2,
         "     AVERAGE:    153.00  SIGMA:   54.780   MAX:    204 MIN:    102\n", 153.0f, 54.779558f, 6},
        // I 20-15 .. 35 and J 18-15 .. 33 of the 40 x 36 picture.
        {"central 31 x 31", 0, 0, 0, 0, 0, 0,
         "     AVERAGE:   1820.00  SIGMA:  894.938   MAX:   3335 MIN:    305\n", 1820.0f, 894.93766f, 961},
        // Cut at the last column and at the first row.
        {"partial window", 38, -1, 45, 2, 0, 0,
         kCut + "     AVERAGE:    189.00  SIGMA:   54.780   MAX:    240 MIN:    138\n", 189.0f, 54.779558f, 6},
        {"one row high", 1, 3, 40, 3, 0, 0, "    3# AVERAGE:    320.50  SIGMA:   11.690   MAX:    340  MIN:    301\n",
         320.5f, 11.690452f, 40},
        {"one column wide", 5, 1, 5, 36, 0, 0,
         "    5# AVERAGE:   1855.00  SIGMA: 1053.565   MAX:   3605  MIN:    105\n", 1855.0f, 1053.5654f, 36},
        {"row 3 given", 3, 0, 0, 0, 8, 0, "    3# AVERAGE:    320.50  SIGMA:   11.690   MAX:    340  MIN:    301\n",
         320.5f, 11.690452f, 40},
        {"column 5 given", 5, 0, 0, 0, 6, 0,
         "    5# AVERAGE:   1855.00  SIGMA: 1053.565   MAX:   3605  MIN:    105\n", 1855.0f, 1053.5654f, 36},
        // A number outside the picture is limited to it.
        {"column beyond", 99, 0, 0, 0, 6, 0,
         kCut + "   40# AVERAGE:   1890.00  SIGMA: 1053.565   MAX:   3640  MIN:    140\n", 1890.0f, 1053.5654f, 36},
        {"row below 1", -4, 0, 0, 0, 8, 0,
         kCut + "    1# AVERAGE:    120.50  SIGMA:   11.690   MAX:    140  MIN:    101\n", 120.5f, 11.690452f, 40},
        // One pixel: the sigma passed in stays.
        {"one pixel", 7, 9, 7, 9, 0, 0, "    9# AVERAGE:    907.00  SIGMA:   -1.000   MAX:    907  MIN:    907\n",
         907.0f, -1.0f, 1},
    };
    box.ibox(1, 2) = 2;
    box.ibox(2, 2) = 4;
    box.ibox(3, 2) = 1;
    box.ibox(4, 2) = 2;
    for (const Case& c : cases) {
        box.nbox = c.nbox;
        const Out o = run(1, c.kx1, c.ky1, c.kx2, c.ky2, c.ipar);
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_FLOAT_EQ(o.ave, c.ave) << c.what;
        EXPECT_FLOAT_EQ(o.sig, c.sig) << c.what;
        EXPECT_EQ(o.npix, c.npix) << c.what;
        // The silent code gives the same numbers and prints nothing (the
        // window average, code 0, has no silent form).
        if (c.ipar != 0) {
            const Out q = run(1, c.kx1, c.ky1, c.kx2, c.ky2, -c.ipar);
            EXPECT_EQ(q.text, "") << c.what;
            EXPECT_FLOAT_EQ(q.ave, c.ave) << c.what;
            EXPECT_EQ(q.npix, c.npix) << c.what;
        }
    }
}

TEST_F(Pstat, ModeLinesAndRegions) {
    struct Case {
        const char* what;
        int kx1, ky1, kx2, ky2, ipar;
        std::string text;
        int npix;
    };
    // Flat at 50: every kept set has mode, median and mean 50, sigma 0; the
    // bright pixels are cut.
    const std::string vals = "    50.000  MED:    50.000  MEAN:    50.000  SIG:    0.000";
    const std::vector<Case> cases = {
        {"row 4 given", 4, 0, 0, 0, 9, " #   4: MODE:" + vals + "    38\n", 38},
        {"column 9 given", 9, 0, 0, 0, 7, " #   9: MODE:" + vals + "    35\n", 35},
        {"window", 1, 1, 40, 36, 1, "   MODE:" + vals + "  1437\n", 1437},
        {"one row high window", 1, 4, 40, 4, 1, " #   4: MODE:" + vals + "    38\n", 38},
        {"partial window", 25, 3, 60, 5, 1, kCut + "   MODE:" + vals + "    47\n", 47},
    };
    for (const Case& c : cases) {
        const Out o = run(2, c.kx1, c.ky1, c.kx2, c.ky2, c.ipar);
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_EQ(o.ave, 50.0f) << c.what;
        EXPECT_EQ(o.sig, 0.0f) << c.what;
        EXPECT_EQ(o.npix, c.npix) << c.what;
        const Out q = run(2, c.kx1, c.ky1, c.kx2, c.ky2, -c.ipar);
        EXPECT_EQ(q.text, "") << c.what;
        EXPECT_EQ(q.ave, 50.0f) << c.what;
        EXPECT_EQ(q.npix, c.npix) << c.what;
    }
}

// A column of frame 2 saturated over 21 of its 36 rows: its mode is that
// of the rest, saturated from adusat or from the frame's SATURATE; a column
// saturated throughout keeps its saturated level, and without any
// saturation level every pixel counts.
TEST_F(Pstat, ModeLeavesSaturatedPixelsOut) {
    struct Case {
        const char* what;
        float adusat, saturate;
        int full_from;  // first saturated row of column 12
        float mode;
        int npix;
    };
    const std::vector<Case> cases = {
        {"adusat", 29000.0f, 0.0f, 16, 50.0f, 15},
        {"the frame's SATURATE before adusat", 40000.0f, 25000.0f, 16, 50.0f, 15},
        {"saturated throughout", 29000.0f, 0.0f, 1, 30000.0f, 36},
        {"no saturation level", 0.0f, 0.0f, 16, 30000.0f, 36},
    };
    for (const Case& c : cases) {
        p.adusat = c.adusat;
        fitspar.saturate(2) = c.saturate;
        for (int j = 1; j <= kNv; ++j) p.ix(12, j, 2) = j >= c.full_from ? 30000 : 50;
        const Out o = run(2, 12, 0, 0, 0, -7);
        EXPECT_EQ(o.ave, c.mode) << c.what;
        EXPECT_EQ(o.npix, c.npix) << c.what;
    }
    fitspar = fitspar_t{};
}

// Silent average of a window: code 0 cannot carry the sign, so the window
// average is checked against avsig over the same pixels instead.
TEST_F(Pstat, WindowAverageIsAvsigOfItsPixels) {
    std::vector<int> v;
    for (int j = 5; j <= 20; ++j)
        for (int i = 3; i <= 17; ++i) v.push_back(p.ix(i, j, 1));
    float ave = 0, sig = 0;
    int imax = 0, imin = 0;
    avsig(v, ave, sig, imax, imin, static_cast<int>(v.size()));
    const Out o = run(1, 3, 5, 17, 20, 0);
    EXPECT_EQ(o.ave, ave);
    EXPECT_EQ(o.sig, sig);
    EXPECT_EQ(o.npix, static_cast<int>(v.size()));
}

TEST_F(Pstat, AsksForTheColumnOrRow) {
    struct Case {
        const char* what;
        int ipar;
        std::string input;
        std::string text;
        int npix;
    };
    const std::string col = "   Enter column number (I): ";
    const std::string row = "   Enter row number (J): ";
    const std::string err = std::string(kInputError) + "\n";
    const std::string avg5 = "    5# AVERAGE:   1855.00  SIGMA: 1053.565   MAX:   3605  MIN:    105\n";
    const std::vector<Case> cases = {
        {"column average", 2, "5\n", col + avg5, 36},
        // A blank answer takes the column answered last.
        {"column default", 2, "\n", col + avg5, 36},
        {"input error asks again", 2, "abc\n5\n", col + err + col + avg5, 36},
        {"row average", 4, "3\n",
         row + "    3# AVERAGE:    320.50  SIGMA:   11.690   MAX:    340  MIN:    301\n", 40},
        {"row beyond", 4, "77\n",
         row + kCut + "   36# AVERAGE:   3620.50  SIGMA:   11.690   MAX:   3640  MIN:   3601\n", 40},
        {"column mode", 3, "5\n",
         col + " #   5: MODE:  1855.000  MED:  1855.000  MEAN:  1855.000  SIG: 1038.829    36\n", 36},
        {"row mode", 5, "2\n", row + " #   2: MODE:   220.500  MED:   220.500  MEAN:   220.500  SIG:   11.543    40\n",
         40},
    };
    for (const Case& c : cases) {
        const Out o = run(1, 0, 0, 0, 0, c.ipar, c.input);
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_EQ(o.npix, c.npix) << c.what;
    }
}

TEST_F(Pstat, NothingMeasuredLeavesTheResultsAlone) {
    struct Case {
        const char* what;
        int nfr, kx1, ky1, kx2, ky2, ipar;
        std::string input;
        std::string text;
    };
    const std::string outside = " *** WINDOW OUTSIDE OF PICTURE ***\n";
    const std::vector<Case> cases = {
        {"empty frame", 2, 1, 1, 5, 5, 0, "", "     ***** FRAME 2 NOT LOADED ******\n"},
        {"empty frame, silent", 2, 1, 0, 0, 0, -7, "", "     ***** FRAME 2 NOT LOADED ******\n"},
        {"first column beyond", 1, 41, 1, 50, 5, 0, "", outside},
        {"first row beyond", 1, 1, 37, 5, 40, 1, "", outside},
        {"ends before the picture", 1, -9, 1, 0, 5, 0, "", outside},
        {"last before first", 1, 9, 1, 5, 5, 1, "", outside},
        {"silent refusal still says why", 1, 41, 1, 50, 5, -1, "", outside},
        {"end of input at the column", 1, 0, 0, 0, 0, 2, "", "   Enter column number (I): "},
        {"end of input at the frame", 0, 0, 0, 0, 0, 0, "", "  ....Enter frame number...: "},
    };
    pic.nii(2) = 0;
    for (const Case& c : cases) {
        const Out o = run(c.nfr, c.kx1, c.ky1, c.kx2, c.ky2, c.ipar, c.input);
        EXPECT_EQ(o.text, c.text) << c.what;
        EXPECT_EQ(o.ave, -1.0f) << c.what;
        EXPECT_EQ(o.sig, -1.0f) << c.what;
        EXPECT_EQ(o.npix, -1) << c.what;
    }
}

// Mode statistics take at most 100,000 pixels, row by row from the
// window's first row: a 400 x 400 window uses its first 250 rows.
TEST(PstatLarge, ModeOfAWindowAboveTheLimitUsesItsFirstRows) {
    const int nu = 400, nv = 420;
    std::vector<std::int32_t> words(static_cast<std::size_t>(nu) * nv * 2, 0);
    Pics p{words.data(), nu, nv, 2};
    pic = pic_t{};
    pic.nii(1) = nu;
    pic.njj(1) = nv;
    // Rows 11..260 hold 100, the rows after them 7000.
    for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nu; ++i) p.ix(i, j, 1) = j <= 260 ? 100 : 7000;
    struct Case {
        int j1, j2;
        bool note;
    };
    for (const Case c : {Case{11, 410, true}, Case{11, 260, false}}) {
        ConsoleCapture cap("");
        float ave = 0, sig = 0;
        int npix = 0;
        pstat(1, 1, c.j1, 400, c.j2, ave, sig, npix, 1, p);
        const std::string vals = "   MODE:   100.000  MED:   100.000  MEAN:   100.000  SIG:    0.000100000\n";
        EXPECT_EQ(cap.output(), (c.note ? " +++ WINDOW >100000 Pixels, partial window used\n" : "") + vals);
        EXPECT_EQ(ave, 100.0f);
        EXPECT_EQ(npix, 100000);
    }
    pic = pic_t{};
}

// The sigma of a large bright region comes from double sums: a million
// pixels of 20000 -+ 3 give 3, where single-precision sums give nonsense.
TEST(PstatLarge, SigmaOfALargeBrightRegion) {
    const int nu = 1000, nv = 1000;
    std::vector<std::int32_t> words(static_cast<std::size_t>(nu) * nv * 2, 0);
    Pics p{words.data(), nu, nv, 2};
    pic = pic_t{};
    pic.nii(1) = nu;
    pic.njj(1) = nv;
    for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nu; ++i) p.ix(i, j, 1) = (i + j) % 2 ? 20003 : 19997;
    float ave = 0, sig = 0;
    int npix = 0;
    ConsoleCapture cap("");
    pstat(1, 1, 1, nu, nv, ave, sig, npix, 0, p);
    EXPECT_EQ(cap.output(), "     AVERAGE:  20000.00  SIGMA:    3.000   MAX:  20003 MIN:  19997\n");
    EXPECT_FLOAT_EQ(ave, 20000.0f);
    EXPECT_NEAR(sig, 3.0f, 1e-5f);
    EXPECT_EQ(npix, 1000000);
    pic = pic_t{};
}

// The sky of a line for the self-flattenings: a column of a sky of 1000
// with noise (sigma 30) that a bleed trail of 25000, below the saturation
// level known (adusat 29000), fills over part of its length.  The mode of
// every pixel follows the trail once it covers much of the column (the
// median is the trail's level above half); the sky without the pixels far
// above the column's lower part stays the sky's mode until the trail
// covers three quarters of the column.  Blank pixels take no part.  On a
// column without a trail both are the same.
TEST(PstatSky, ATrailBelowTheSaturationKnownDoesNotRaiseALinesSky) {
    constexpr int kRows = 400;
    std::vector<std::int32_t> words(static_cast<std::size_t>(2 * kRows * 3), 0);
    Pics p{words.data(), 2, kRows, 3};
    p.adusat = 29000.0f;
    pic = pic_t{};
    pic.nii(1) = 2;
    pic.njj(1) = kRows;
    struct Case {
        const char* what;
        double trail;  // share of the column
        int blanks;    // blank pixels at its start
    };
    const std::vector<Case> cases = {{"no trail", 0.0, 0},      {"a trail over 30 %", 0.3, 0}, {"a trail over 55 %", 0.55, 0},
                                     {"a trail over 70 %", 0.7, 0}, {"blank pixels", 0.3, 40}};
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 30.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int j = 1; j <= kRows; ++j) {
            const bool trail = j > kRows - static_cast<int>(c.trail * kRows);
            p.ix(1, j, 1) = j <= c.blanks ? INT_MIN : trail ? 25000 : static_cast<std::int32_t>(std::lround(1000.0 + noise(gen)));
        }
        float sky = 0.0f, mode = 0.0f, sig = 0.0f;
        int npix = 0;
        EXPECT_TRUE(pstat_sky(1, 1, 1, 1, kRows, sky, sig, npix, -1, p));
        EXPECT_NEAR(sky, 1000.0f, 20.0f);  // the mode of 120 to 400 pixels of noise 30
        EXPECT_NEAR(sig, 30.0f, 6.0f);
        EXPECT_LE(npix, kRows - c.blanks - static_cast<int>(c.trail * kRows));
        EXPECT_TRUE(pstat(1, 1, 1, 1, kRows, mode, sig, npix, -1, p));
        if (c.trail == 0.0) {
            EXPECT_EQ(sky, mode);
        } else if (c.trail > 0.5) {
            EXPECT_GT(mode, 5000.0f);
        }
    }
    pic = pic_t{};
}

// The sky's line printed as pstat prints a mode (code 1), and nothing
// measured for the other codes.
TEST(PstatSky, PrintsAsTheWindowModeAndTakesOnlyItsCode) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(30 * 20 * 3), 0);
    const Pics p{words.data(), 30, 20, 3};
    pic = pic_t{};
    pic.nii(1) = 30;
    pic.njj(1) = 20;
    for (int j = 1; j <= 20; ++j)
        for (int i = 1; i <= 30; ++i) p.ix(i, j, 1) = 100 + (i * 7 + j * 3) % 11;
    float a = 0.0f, b = 0.0f, s1 = 0.0f, s2 = 0.0f;
    int n1 = 0, n2 = 0;
    std::string sky_line, mode_line;
    {
        ConsoleCapture cap("");
        pstat_sky(1, 4, 7, 4, 20, a, s1, n1, 1, p);
        sky_line = cap.output();
    }
    {
        ConsoleCapture cap("");
        pstat(1, 4, 7, 4, 20, b, s2, n2, 1, p);
        mode_line = cap.output();
    }
    EXPECT_EQ(sky_line, mode_line);
    EXPECT_EQ(a, b);
    float c = -5.0f;
    ConsoleCapture cap("");
    EXPECT_TRUE(pstat_sky(1, 4, 7, 4, 20, c, s1, n1, 0, p));
    EXPECT_EQ(c, -5.0f);
    EXPECT_EQ(cap.output(), "");
    pic = pic_t{};
}

}  // namespace
