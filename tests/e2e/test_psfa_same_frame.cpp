// "psfa F F": the PSF star stands in the target frame itself.  Through the
// real program, on a frame with room for a saved copy and on one too wide
// for it: the star is added at the target with the asked scale (its flux
// as a separate PSF frame gives it), and every pixel outside the added
// circle, the PSF star's own included, stays as it was read.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr double kSky = 1000.0, kSigma = 2.0, kFlux = 500000.0;
constexpr double kPsfI = 30.2, kPsfJ = 60.7;
constexpr double kTi = 150.3, kTj = 100.8;

int star_field(int i, int j) {
    const double r2 = (i - kPsfI) * (i - kPsfI) + (j - kPsfJ) * (j - kPsfJ);
    return static_cast<int>(std::lround(kSky + kFlux / (2.0 * std::numbers::pi * kSigma * kSigma) * std::exp(-r2 / (2.0 * kSigma * kSigma))));
}

TEST(PsfaSameFrame, StarAddedAndNothingElseMoves) {
    struct Case {
        const char* what;
        int width;
    } cases[] = {{"room for the saved copy", 200}, {"too wide for the saved copy", 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int kH = 128;
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("t.fits"), {{c.width, kH, LONG_IMG, {}, star_field}}), 0);
        // Also a separate PSF frame, for the figure it gives.
        const auto r = run_xov(dir,
                               "rdis 1 t\nrdis 2 t\nrdis 3 t\n"
                               "psfa 1 1\n150.3 100.8\n30 61\n21\n21\n0.5\n"
                               "psfa 2 3\n150.3 100.8\n30 61\n21\n21\n0.5\n"
                               "wdis 1 same\nsame\nwdis 2 other\nother\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const auto same = read_fits(dir.file("same.fits"));
        const auto other = read_fits(dir.file("other.fits"));
        ASSERT_EQ(same.status, 0) << r.output;
        ASSERT_EQ(other.status, 0) << r.output;
        ASSERT_EQ(same.n1, c.width);
        double added_same = 0.0, added_other = 0.0;
        int moved = 0;
        for (int j = 1; j <= kH; ++j)
            for (int i = 1; i <= c.width; ++i) {
                const std::size_t at = static_cast<std::size_t>((j - 1) * c.width + i - 1);
                const double d2 = (i - kTi) * (i - kTi) + (j - kTj) * (j - kTj);
                if (d2 <= 12.0 * 12.0) {
                    added_same += same.pix[at] - star_field(i, j);
                    added_other += other.pix[at] - star_field(i, j);
                } else if (same.pix[at] != star_field(i, j)) {
                    ++moved;
                }
            }
        EXPECT_EQ(moved, 0) << "pixels changed outside the added circle";
        EXPECT_NEAR(added_same, 0.5 * kFlux, 0.03 * kFlux) << r.output;
        EXPECT_NEAR(added_same, added_other, 0.01 * kFlux);
    }
}

}  // namespace
