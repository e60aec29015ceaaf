// "cona" and "csee" through the real program: the numbers of the command
// line reach the routines, so that only what is missing is asked and a
// macro written with all of them runs without its lines being taken as
// answers.  "addn" in a macro: a refused gain, then a blank answer takes
// the last accepted values and the macro goes on.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::in_order;
using xovtest::occurrences;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kNi = 40, kNj = 30;

// A background of 10..14 with two bright blobs: 3 x 3 pixels at (10, 10)
// with a peak of 900, and 5 x 5 at (28, 20) with a peak of 800.
int blobs(int i, int j) {
    if (i == 10 && j == 10) return 900;
    if (i == 28 && j == 20) return 800;
    if ((i >= 9 && i <= 11 && j >= 9 && j <= 11) || (i >= 26 && i <= 30 && j >= 18 && j <= 22)) return 400;
    return 10 + (i * 7 + j * 3) % 5;
}

void write_pictures(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("pic.fits"), {{kNi, kNj, LONG_IMG, {}, blobs}}), 0);
    // The seed map of "csee": one seed in each blob.
    ASSERT_EQ(xovtest::write_fits(dir.file("seeds.fits"),
                                  {{kNi, kNj, LONG_IMG, {}, [](int i, int j) { return (i == 10 && j == 10) || (i == 28 && j == 20) ? 1 : 0; }}}),
              0);
}

const std::string kSeedAsk = "   Enter SEED value for finding connected area (df:";
const std::string kLimitAsk = "   Enter LIMITING value for connecting (df:";
const std::string kMinAsk = "    to be considered connected (df:";
const std::vector<std::string> kAreas = {"  area #   1 at   10   10 peak:   900 No. of pixels:    9",
                                         "  area #   2 at   28   20 peak:   800 No. of pixels:   25"};

TEST(ConnectedAreasE2E, NumbersOfTheCommandLineAreNotAsked) {
    TempDir dir;
    write_pictures(dir);
    // Everything given: nothing asked, and the next line is a command.
    auto r = run_xov(dir, "rdis 1 pic\ncona 1 2 500 300 1\nwdis 2 map\nareas\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, kAreas));
    for (const std::string& ask : {kSeedAsk, kLimitAsk, kMinAsk, std::string("Enter frame number")})
        EXPECT_EQ(r.output.find(ask), std::string::npos) << ask << "\n" << r.output;
    EXPECT_EQ(r.output.find("Invalid command"), std::string::npos) << r.output;
    const auto map = read_fits(dir.file("map.fits"));
    ASSERT_EQ(map.status, 0);
    ASSERT_EQ(map.n1, kNi);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i)
            EXPECT_EQ(map.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)], blobs(i, j) >= 300 ? 1 : 0) << i << "," << j;

    // The frames given, the levels asked; the given minimum count of 10
    // leaves out the blob of 9.
    r = run_xov(dir, "rdis 1 pic\ncona 1 3\n500\n300\n10\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Enter frame number"), std::string::npos) << r.output;
    EXPECT_EQ(occurrences(r.lines, kSeedAsk), 1);
    EXPECT_EQ(occurrences(r.lines, kLimitAsk), 1);
    EXPECT_EQ(occurrences(r.lines, kMinAsk), 1);
    EXPECT_GE(find_end(r.lines, "  area #   1 at   28   20 peak:   800 No. of pixels:   25"), 0) << r.output;

    // Some levels given: only the missing one (0) asked.
    r = run_xov(dir, "rdis 1 pic\ncona 1 2 500 0 1\n300\nstop\n");
    EXPECT_EQ(occurrences(r.lines, kSeedAsk), 0);
    EXPECT_EQ(occurrences(r.lines, kLimitAsk), 1);
    EXPECT_EQ(occurrences(r.lines, kMinAsk), 0);
    EXPECT_TRUE(in_order(r.lines, {kAreas[1]})) << r.output;
}

TEST(ConnectedAreasE2E, SeededAreasAskOnlyAfterTheFrames) {
    TempDir dir;
    write_pictures(dir);
    auto r = run_xov(dir, "rdis 1 pic\nrdis 3 seeds\ncsee 1 2 3\n\n-30\nwdis 2 grown\nseeded\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Enter frame number"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("   Enter frame # with seeded pixel map: ["), std::string::npos) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Enter limiting sigma value for connecting [  3.00]: "), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "   (+:include only area >ncon, -:include only areas < -ncon [-150]: "), 1) << r.output;
    EXPECT_EQ(r.output.find("Invalid command"), std::string::npos) << r.output;
    // Areas of at most 30 pixels: both blobs grown from their seeds.
    const auto grown = read_fits(dir.file("grown.fits"));
    ASSERT_EQ(grown.status, 0);
    int ones = 0;
    for (int v : grown.pix) ones += v;
    EXPECT_EQ(ones, 9 + 25);
}

TEST(AddNoiseE2E, RefusedGainThenBlankTakesTheLastAcceptedValues) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("flat.fits"), {{kNi, kNj, LONG_IMG, {}, [](int i, int j) { return 1000 + (i * 7 + j * 3) % 11; }}}),
              0);
    dir.write("noise.macro", "addn 1\n0.02\n0 5\n\nwdis 1 noisy\nnoisy\nend\n");
    const auto r = run_xov(dir, "rdis 1 flat\nmacr noise\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string ask = "  Enter gain and readnoise (ADU) [";
    // The first question offers the starting gain; the one after the
    // refused "0 5" offers it again.
    EXPECT_EQ(occurrences(r.lines, ask), 2) << r.output;
    EXPECT_EQ(r.output.find("[ 0.000  5.00]"), std::string::npos) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  noise added -- threshold: "), 1) << r.output;
    EXPECT_EQ(r.output.find("Abnormal termination"), std::string::npos) << r.output;
    EXPECT_TRUE(dir.exists("noisy.fits")) << r.output;
}

}  // namespace
