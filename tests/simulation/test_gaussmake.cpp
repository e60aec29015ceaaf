// "make": the Gaussian test picture, its questions and makelis.dat.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/frames.h"
#include "simulation/gaussmake.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// The profile element at offset (di, dj) from the centre, as the picture
// computes it.
float element(float fwhm, int di, int dj) {
    const float c1 = -2.0f / (fwhm * fwhm), c2 = 2.0f / (3.14159f * fwhm * fwhm);
    const auto a = static_cast<float>(di), b = static_cast<float>(dj);
    return c2 * std::exp(c1 * (a * a + b * b));
}

TEST(Make, BoxSide) {
    struct Case {
        float fwhm;
        int side;
    };
    const Case cases[] = {{6.2f, 49}, {0.11f, 1}, {0.5f, 5}, {1.0f, 9}, {2.0f, 17}, {1.3f, 11}};
    for (const Case& c : cases) EXPECT_EQ(makebox_side(c.fwhm), c.side) << c.fwhm;
}

TEST(Make, BackgroundRoundedAndOverlapsShowTheLaterStar) {
    xovtest::SavedRecords saved;
    xovtest::Picture pc(40, 30, 2);
    pc.fill(77, 2);
    // Background 100 rounded up: 101 off the stars.  Two stars of FWHM 1
    // (9 x 9 boxes) four columns apart.
    const std::vector<MakeObj> objs = {{10, 10, 1000.0f}, {14, 10, 5000.0f}};
    ASSERT_TRUE(makepic(1, 100.0f, 0.5f, 1.0f, objs, false, pc.p()));
    EXPECT_EQ(pc.at(1, 1), 101);
    EXPECT_EQ(pc.at(40, 30), 101);
    EXPECT_EQ(pc.at(30, 10), 101);
    // Only the first star's box: its light.
    EXPECT_EQ(pc.at(6, 10), static_cast<int>(std::lround(100.0f + 1000.0f * element(1.0f, -4, 0) + 0.5f)));
    EXPECT_EQ(pc.at(9, 12), static_cast<int>(std::lround(100.0f + 1000.0f * element(1.0f, -1, 2) + 0.5f)));
    // The overlap: only the second star's light, the first's centre included.
    for (const int i : {10, 11, 12, 13, 14})
        EXPECT_EQ(pc.at(i, 10), static_cast<int>(std::lround(100.0f + 5000.0f * element(1.0f, i - 14, 0) + 0.5f))) << i;
    EXPECT_EQ(pic.nfl(6, 1), 1);
    EXPECT_EQ(pic.nf(1), 0);
    EXPECT_EQ(pc.at(1, 1, 2), 77);  // the other frame untouched
}

TEST(Make, StarsAtTheEdgeLoseWhatLiesOutside) {
    xovtest::SavedRecords saved;
    xovtest::Picture pc(20, 20, 1);
    // A star at I = 1 with a 9 x 9 box: the four columns left of the
    // picture are not written (they would fall on the end of the row
    // before); likewise below J = 1 and beyond the last row.
    ASSERT_TRUE(makepic(1, 10.0f, 0.0f, 1.0f, {{{1, 10, 1000.0f}, {20, 20, 1000.0f}, {5, 1, 1000.0f}}}, false, pc.p()));
    for (int j = 6; j <= 14; ++j) {
        for (int i = 17; i <= 20; ++i) EXPECT_EQ(pc.at(i, j - 1), 10) << i << " " << j - 1;
        EXPECT_EQ(pc.at(1, j), static_cast<int>(std::lround(10.0f + 1000.0f * element(1.0f, 0, j - 10)))) << j;
        EXPECT_EQ(pc.at(5, j), static_cast<int>(std::lround(10.0f + 1000.0f * element(1.0f, 4, j - 10)))) << j;
        EXPECT_EQ(pc.at(6, j), 10) << j;
    }
    EXPECT_EQ(pc.at(20, 20), static_cast<int>(std::lround(10.0f + 1000.0f * element(1.0f, 0, 0))));
    EXPECT_EQ(pc.at(16, 16), static_cast<int>(std::lround(10.0f + 1000.0f * element(1.0f, -4, -4))));
    EXPECT_EQ(pc.at(5, 1), static_cast<int>(std::lround(10.0f + 1000.0f * element(1.0f, 0, 0))));
    EXPECT_EQ(pc.at(5, 6), 10);
}

TEST(Make, StarLightSumsToItsIntensityAndAStarPixelOfMinus1000Stays) {
    xovtest::SavedRecords saved;
    xovtest::Picture pc(50, 50, 1);
    ASSERT_TRUE(makepic(1, 100.0f, 0.0f, 2.0f, {{{25, 25, 10000.0f}}}, false, pc.p()));
    long long sum = 0;
    for (int j = 1; j <= 50; ++j)
        for (int i = 1; i <= 50; ++i) sum += pc.at(i, j) - 100;
    EXPECT_NEAR(static_cast<double>(sum), 10000.0, 100.0);

    // A 1 x 1 box whose value is exactly -1000 is a star pixel, not an
    // untouched one.
    const float c2 = element(0.11f, 0, 0);
    ASSERT_TRUE(makepic(1, 0.0f, 0.0f, 0.11f, {{{7, 7, -1000.0f / c2}}}, false, pc.p()));
    EXPECT_EQ(pc.at(7, 7), -1000);
    EXPECT_EQ(pc.at(8, 7), 0);
}

TEST(Make, NoiseOfTheRootOfTheBackgroundRepeatsAfter80000Pixels) {
    xovtest::SavedRecords saved;
    xovtest::Picture pc(400, 300, 1);
    ConsoleCapture cap("");
    ASSERT_TRUE(makepic(1, 100.0f, 0.0f, 1.0f, {{{200, 150, 0.0f}}}, true, pc.p()));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ....generating random numbers for noise..."});
    double s = 0, s2 = 0;
    const int n = 80000;
    for (int k = 0; k < n; ++k) {
        const double v = pc.w[static_cast<std::size_t>(k)];
        s += v;
        s2 += v * v;
    }
    const double mean = s / n, sd = std::sqrt(s2 / n - mean * mean);
    EXPECT_NEAR(mean, 100.0, 0.3);
    EXPECT_NEAR(sd, 10.0, 0.3);
    // Pixel number k + 80000 takes the noise of pixel k.
    for (const int k : {0, 1, 399, 5000, 39999})
        EXPECT_EQ(pc.w[static_cast<std::size_t>(k + n)], pc.w[static_cast<std::size_t>(k)]) << k;
}

struct Dialogue {
    std::vector<std::string> lines;
};

Dialogue talk(xovtest::Picture& pc, const std::string& answers) {
    ConsoleCapture cap(answers);
    make(1, pc.p());
    return {cap.lines()};
}

bool asked(const Dialogue& d, const std::string& text) {
    for (const std::string& l : d.lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST(Make, QuestionsRefusalsAndTheListFile) {
    xovtest::SavedRecords saved;
    InTempDir dir;
    xovtest::Picture pc(30, 20, 1);
    pc.fill(-5);
    // A background too large, FWHM 0.1 and 6.3 refused, counts 21 and 0
    // refused; the third object's first answer does not read.
    const Dialogue d = talk(pc, "40000\nn\n100\nu\n0.1\n6.3\n2\n21\n0\n3\n5 5 100\n10,12 , 2000.5\nx 1 1\n15 15 300\nn\n");
    EXPECT_TRUE(asked(d, "  **** Too large, try again *****"));
    int fw = 0, cnt = 0;
    for (const std::string& l : d.lines) {
        fw += l.find("  ***** FWHM must be between 0.1 and 6.2 *****") != std::string::npos;
        cnt += l.find("  **** Number of objects must be 1 to 20 ****") != std::string::npos;
    }
    EXPECT_EQ(fw, 2);
    EXPECT_EQ(cnt, 2);
    EXPECT_TRUE(asked(d, " Do you want to add Guassian noise ? (sigma=root(bkg) (y/n): "));
    EXPECT_TRUE(asked(d, "  Enter, for   3 objects, I J co-ord. (Integer) and total intensity (Real)..."));
    EXPECT_TRUE(asked(d, "  ...File <makelis.dat> containing position and flux of objects is created"));
    EXPECT_EQ(dir.dir().read("makelis.dat"),
              " BK=  100.0 FWHM= 2.00 NUM OF OBJ  3\n"
              "    1    5    5      100.0\n"
              "    2   10   12     2000.5\n"
              "    3   15   15      300.0\n");
    EXPECT_EQ(pc.at(30, 1), 101);
    EXPECT_GT(pc.at(15, 15), 101);

    // A background of 1 asks no noise question; the old list file is moved
    // aside.  The defaults are the answers above.
    const Dialogue d1 = talk(pc, "1\n\n\n1\n3 3 50\n");
    EXPECT_FALSE(asked(d1, "Guassian"));
    EXPECT_TRUE(asked(d1, "   Enter FWHM in FRACTIONAL pixel (dflt:  2.000) "));
    EXPECT_TRUE(dir.dir().exists("makelis.dat.B"));
    EXPECT_EQ(dir.dir().read("makelis.dat"), " BK=    1.0 FWHM= 2.00 NUM OF OBJ  1\n    1    3    3       50.0\n");
    EXPECT_EQ(pc.at(30, 20), 1);

    // An end of input among the objects leaves the frame as it was.
    pc.fill(-5);
    const Dialogue d2 = talk(pc, "100\nn\n2\n2\n5 5 100\n");
    EXPECT_EQ(pc.at(1, 1), -5);
    EXPECT_EQ(pc.at(5, 5), -5);
}

// A frame without a picture size the store holds: "make" says so before
// any question, and the picture routine refuses it with the same line,
// leaving the frame as it was.
TEST(Make, AFrameWithoutASizeIsRefusedBeforeTheQuestions) {
    xovtest::SavedRecords saved;
    InTempDir dir;
    xovtest::Picture pc(30, 20, 1);
    pc.fill(-5);
    const std::string line = "   *** picture size     0 x    20 does not fit the frame ***";
    pic.nii(1) = 0;
    EXPECT_EQ(talk(pc, "100\n").lines, std::vector<std::string>{line});
    {
        ConsoleCapture cap("");
        EXPECT_FALSE(makepic(1, 100.0f, 0.0f, 2.0f, {}, false, pc.p()));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{line});
    }
    pic.nii(1) = 31;
    EXPECT_EQ(talk(pc, "100\n").lines,
              std::vector<std::string>{"   *** picture size    31 x    20 does not fit the frame ***"});
    EXPECT_EQ(pc.at(1, 1), -5);
    EXPECT_FALSE(dir.dir().exists("makelis.dat"));
}

}  // namespace
