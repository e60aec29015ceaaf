// The sinc-shifted photometry through the real program: "find" then
// "psph" on a field of isolated Gaussian stars, bright and faint; the
// net-shift lines, the "*ss" continuation lines of the .phm file, frame 2
// taken over by the interim picture, and the list of frame 2 refused.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

// Stars of sigma 1.5 on a 50 px grid, sky 1000: most bright, every fifth
// faint enough to stay below the sinc path's peak threshold.
void write_field(const std::string& path) {
    const int n = 300;
    std::vector<double> im(static_cast<std::size_t>(n * n), 1000.0);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> off(-0.5, 0.5);
    const double s = 1.5;
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
    int k = 0;
    for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 5; ++gx, ++k) {
            const double x = 50.0 + 50.0 * gx + off(gen), y = 50.0 + 50.0 * gy + off(gen);
            const double flux = k % 5 == 3 ? 2500.0 : 5.0e4 * (1 + k % 3);
            for (int j = static_cast<int>(y) - 12; j <= static_cast<int>(y) + 12; ++j)
                for (int i = static_cast<int>(x) - 12; i <= static_cast<int>(x) + 12; ++i)
                    im[static_cast<std::size_t>((j - 1) * n + i - 1)] += flux * (cdf(i + 0.5 - x) - cdf(i - 0.5 - x)) * (cdf(j + 0.5 - y) - cdf(j - 0.5 - y));
        }
    std::normal_distribution<double> g(0.0, 1.0);
    for (double& v : im) v += g(gen) * std::sqrt(v + 25.0);
    ASSERT_EQ(xovtest::write_fits(path, {{n, n, LONG_IMG, {}, [&](int i, int j) {
                                              return static_cast<int>(std::lround(im[static_cast<std::size_t>((j - 1) * n + i - 1)]));
                                          }}}),
              0);
}

// Lines that hold `what`, also after a prompt.
int count_holding(const std::vector<std::string>& lines, const std::string& what) {
    int c = 0;
    for (const std::string& l : lines) c += l.find(what) != std::string::npos;
    return c;
}

TEST(PsphE2E, SincShiftedStarsTheirFileAndTheInterimFrame) {
    TempDir dir;
    write_field(dir.file("field.fits"));
    const auto r = run_xov(dir,
                           "set thresky 3\nrdis 1 field\nrdis 2 field\nfind 1 fld c\n0\n"
                           "psph 2\n"
                           "psph 1 field c 21\nn\nwdis 2 f2\nf2\n"
                           "set cplx 10000\nrdis 2 field\npsph 1 none c 21\nn\nwdis 2 g2\ng2\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, " *** psph measures the list of frame 1: frame 2 holds the interim sinc-shifted picture ***"), 0)
        << r.output;
    EXPECT_EQ(count_holding(r.lines, ">>   -- interim sinc-shifted picture to be stored in 2, size  91 x  91"), 2) << r.output;

    // The first run: the bright stars on the shifted copy, each with its
    // net shift, and the same stars tagged in the file.  The faint star at
    // (200, 50) is among them: its noise lifts its peak above the sinc
    // path's threshold.  (It was not listed before: one neighbour, 5 sky
    // sigmas below the star's light there but in a corner that holds it,
    // made "find" take the star for a hit; 20 stars were shifted then.)
    int shifts = 0;
    for (const std::string& l : r.lines) shifts += l.size() == 38 && l.compare(5, 17, "..net sinc shift:") == 0;
    EXPECT_EQ(shifts, 21) << r.output;
    ASSERT_TRUE(dir.exists("field.phm"));
    const auto file = xovtest::split_lines(dir.read("field.phm"));
    int tagged = 0;
    for (const std::string& l : file)
        if (l.size() >= 20 && l.compare(9, 3, "*ss") == 0) {
            ++tagged;
            EXPECT_EQ(l.substr(0, 20), "         *ss   1   0") << l;
        }
    EXPECT_EQ(tagged, 21);
    int first_steps = 0;
    for (const std::string& l : r.lines) first_steps += l.rfind("  1  Tot shift:", 0) == 0;
    EXPECT_EQ(first_steps, 21);

    // Frame 2 holds the interim picture after both runs, also after the
    // second, in which no star reaches the threshold.
    // Every object of both runs measured, the faint ones of the first
    // without the sinc path.
    const int objects = count_holding(r.lines, "  Number of neighbours:");
    EXPECT_EQ(count_holding(r.lines, "   centroid:"), objects);
    EXPECT_GT(objects / 2, 20);
    for (const char* name : {"f2.fits", "g2.fits"}) {
        SCOPED_TRACE(name);
        const auto f = xovtest::read_fits(dir.file(name));
        ASSERT_EQ(f.status, 0);
        EXPECT_EQ(f.n1, 91);
        EXPECT_EQ(f.n2, 91);
    }
}

}  // namespace
