// "psfa", "psfs" and "mpsf" through the real program: a star centred with
// "cpsf" planted with "psfa" at a fractional position and removed again
// with "psfs" and its search, the frames written with "wdis" and read back
// with CFITSIO; the refusal on the last user frame; "mpsf" with more
// objects asked than it treats.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 128;
constexpr double kPeak = 15000.0;

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

int star(int i, int j) {
    const double r2 = (i - 60.3) * (i - 60.3) + (j - 64.6) * (j - 64.6);
    return 200 + static_cast<int>(std::lround(kPeak * std::exp(-r2 / 8.0)));
}

TEST(PsfSubAddE2E, PlantedStarRemovedAgain) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, star}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\n"
                           "cpsf 1 2\n60 65\n5 21\ns\n"
                           "rdis 3 s\n"
                           "psfa 3 2\n100.3 30.8\n46 46\n21\n41\n1\n"
                           "wdis 3 planted\nplanted\n"
                           "psfs 3\n\n100 31\n5 21\n60 65\n21\n41\nd\n0\na1\n"
                           "wdis 3 removed\nremoved\n"
                           "psfs 4\n\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, " Shifting the whole frame....\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "   ++++ Warning: frame  4  to be used for PSF\n"), 2) << r.output;
    EXPECT_EQ(count(r.output, " -- Best solution: SC (fraction of object subtracted)="), 1) << r.output;
    EXPECT_EQ(count(r.output, "   **** ERROR: Cannot do PSFS for frame  4\n"), 1) << r.output;
    const auto planted = read_fits(dir.file("planted.fits"));
    const auto removed = read_fits(dir.file("removed.fits"));
    ASSERT_EQ(planted.status, 0);
    ASSERT_EQ(removed.status, 0);
    ASSERT_EQ(planted.n1, kN);
    ASSERT_EQ(removed.n1, kN);
    const auto at = [](const xovtest::FitsRead& f, int i, int j) {
        return f.pix[static_cast<std::size_t>((j - 1) * kN + i - 1)];
    };
    // The planted star: its peak near (100, 31), the original untouched.
    EXPECT_GT(at(planted, 100, 31) - 200, 0.8 * kPeak);
    EXPECT_EQ(at(planted, 60, 65), star(60, 65));
    // Removed to within a few per cent of its peak; the PSF star and
    // everything beyond the circle as read.
    int worst = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const double d2 = (i - 100.3) * (i - 100.3) + (j - 30.8) * (j - 30.8);
            if (d2 <= 36.0) worst = std::max(worst, std::abs(at(removed, i, j) - 200));
            if (d2 > 21.0 * 21.0) {
                ASSERT_EQ(at(removed, i, j), at(planted, i, j)) << i << "," << j;
            }
        }
    EXPECT_LT(worst, 0.05 * kPeak) << r.output;
}

TEST(PsfSubAddE2E, MpsfTreatsAtMostTenObjects) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, star}}), 0);
    std::string script = "rdis 1 s\nrdis 2 s\nmpsf 1\n2 3\n5 21\n60 65\n21\n15\n";
    for (int k = 1; k <= 10; ++k) script += std::to_string(10 * k) + " 100\n0.25 0.5 0.001\n";
    script += "9\nstop\n";
    const auto r = run_xov(dir, script);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, "  ...Object"), 10) << r.output;
    EXPECT_EQ(count(r.output, "   ..... subtracting object"), 10) << r.output;
    EXPECT_EQ(count(r.output, "   ..... subtracting object 10\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, " **** Invalid command ****"), 0) << r.output;
}

}  // namespace
