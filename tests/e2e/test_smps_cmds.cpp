// "smps" through the real program: a noisy star read with "rdis",
// smoothed with the first-use defaults on show, written with "wdis" and
// read back with CFITSIO; the core and the wings beyond the last ring keep
// their values and the reported flux change is the change of the written
// picture; a picture wider than 250 pixels is refused.  Answered with
// what it offers, "smps" smooths round the picture's centre pixel (where
// "cpsf" puts the star) with a ring width it takes; rings that miss the
// picture are said to have smoothed nothing.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 41;
constexpr double kCi = 20.6, kCj = 21.2;

// A Moffat star on a sky of 100 with a fixed pseudo-random scatter.
int star(int i, int j) {
    const double r2 = (i - kCi) * (i - kCi) + (j - kCj) * (j - kCj);
    std::uint32_t h = static_cast<std::uint32_t>(i * 7919 + j * 104729) * 2654435761u;
    h ^= h >> 15;
    const int noise = static_cast<int>(h % 61) - 30;
    return 100 + noise + static_cast<int>(std::lround(20000.0 * std::pow(1.0 + r2 / 6.0, -2.5)));
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(SmoothPsfE2E, RingsSmoothedAndTheFluxChangeReported) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, SHORT_IMG, {}, star}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("big.fits"), {{251, 100, SHORT_IMG, {}, [](int, int) { return 7; }}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\n"
                           "smps 1\n20.6 21.2\n3 0.4\n15 1.2\n0 0\n0.25\n"
                           "wdis 1 out\nsmoothed\n"
                           "rdis 2 big\nsmps 2\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, " Enter centroid co-ord. [dflt:  21.00  21.00]:  Enter sets of Radius (>1.0) & angle of "
                              "smoothing sectors,\n    ( enter 0 0 to end):\n ( 1):  ( 2):  ( 3):   Enter size of "
                              "smoothing ring,  <1.0, >0.01 pix [dflt: 0.250]:  sum before - sum after:"),
              1)
        << r.output;
    EXPECT_EQ(count(r.output, " +++ size too large (max size 250X250) +++\n"), 1) << r.output;

    const auto out = read_fits(dir.file("out.fits"));
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(out.n1, kN);
    ASSERT_EQ(out.n2, kN);
    long long before = 0, after = 0;
    int changed = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const int old = star(i, j), now = out.pix[static_cast<std::size_t>((j - 1) * kN + i - 1)];
            before += old;
            after += now;
            const double u = std::fabs(i - kCi), v = std::fabs(j - kCj);
            const double far = std::hypot(u + 0.5, v + 0.5);
            const double near = std::hypot(std::max(0.0, u - 0.5), std::max(0.0, v - 0.5));
            if (far < 3.0 || near > 15.0) {
                EXPECT_EQ(now, old) << i << "," << j;
            } else {
                changed += now != old ? 1 : 0;
            }
        }
    EXPECT_GT(changed, 300);
    const std::string label = " sum before - sum after:";
    const std::size_t at = r.output.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::stoll(r.output.substr(at + label.size(), 8)), before - after) << r.output;
    const std::string frac = " Frac. diff of total flux: ";
    const std::size_t af = r.output.find(frac);
    ASSERT_NE(af, std::string::npos);
    const double want = static_cast<double>(before - after) / static_cast<double>(before);
    const double unit = want == 0.0 ? 0.01 : std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 1.0);
    EXPECT_NEAR(std::stod(r.output.substr(af + frac.size(), 9)), want, 0.5 * unit + 1e-15) << r.output;
}

// A star centred as "cpsf" leaves it, on the centre pixel (21, 21) of a
// 41 x 41 picture, smoothed with the offered centre and ring width: the
// rings round the star change and the core keeps its values; then a centre
// far off the picture smooths nothing and says so.
TEST(SmoothPsfE2E, OfferedCentreAndWidthSmoothTheCentredStar) {
    TempDir dir;
    const auto at_centre = [](int i, int j) {
        const double r2 = (i - 21.0) * (i - 21.0) + (j - 21.0) * (j - 21.0);
        std::uint32_t h = static_cast<std::uint32_t>(i * 7919 + j * 104729) * 2654435761u;
        h ^= h >> 15;
        const int noise = static_cast<int>(h % 61) - 30;
        return 100 + noise + static_cast<int>(std::lround(20000.0 * std::pow(1.0 + r2 / 6.0, -2.5)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("c.fits"), {{kN, kN, SHORT_IMG, {}, at_centre}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 c\n"
                           "smps 1\n\n3 0.4\n15 1.2\n0 0\n\n"
                           "wdis 1 out\nsmoothed\n"
                           "smps 1\n500 500\n3 0.4\n15 1.2\n0 0\n\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // Offered at first use and, answered with it, again.
    EXPECT_EQ(count(r.output, " Enter centroid co-ord. [dflt:  21.00  21.00]: "), 2) << r.output;
    // The width offered is taken: asked once in each use.
    EXPECT_EQ(count(r.output, "  Enter size of smoothing ring,  <1.0, >0.01 pix [dflt: 0.250]: "), 2) << r.output;
    EXPECT_EQ(count(r.output, " +++ no pixel lies in the rings round the centre: nothing smoothed +++\n"), 1) << r.output;
    const auto out = read_fits(dir.file("out.fits"));
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(out.n1, kN);
    int changed = 0, core_changed = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const int old = at_centre(i, j), now = out.pix[static_cast<std::size_t>((j - 1) * kN + i - 1)];
            const double u = std::fabs(i - 21.0), v = std::fabs(j - 21.0);
            if (std::hypot(u + 0.5, v + 0.5) < 3.0)
                core_changed += now != old ? 1 : 0;
            else
                changed += now != old ? 1 : 0;
        }
    EXPECT_EQ(core_changed, 0);
    EXPECT_GT(changed, 300) << r.output;
}

}  // namespace
