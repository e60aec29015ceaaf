// The pipeline's groundwork through the real program: a generated mosaic
// exposure read chip by chip with its keywords and world coordinates, and
// "rpsa" on a chip with saturated stars.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/mosaicfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;

// A 3-chip exposure in g and r with two saturated stars on chip 2.
xovtest::Mosaic exposure() {
    xovtest::Mosaic m;
    m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
    m.filters[1].name = "r";
    m.filters[1].dx = 12.5;
    m.filters[1].dy = -7.25;
    m.saturate = 5000;
    const xovtest::ChipWcs w = m.wcs(1, 2);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{80, 90}, {200, 210}}) {
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.saturated.push_back({ra, dec, 2.0e6, 10});
    }
    return m;
}

// Pixels of the chip at or above `top`.
int at_or_above(const std::vector<int>& px, int top) {
    int n = 0;
    for (int v : px) n += v >= top;
    return n;
}

TEST(PipelineGroundwork, ChipReadWithKeywordsAndRpsa) {
    TempDir dir;
    const xovtest::Mosaic m = exposure();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const std::vector<int> px = xovtest::chip_pixels(m, 1, 2);
    const int nsat = at_or_above(px, 5000);
    ASSERT_GT(nsat, 40);

    const xovtest::XovRun r = run_xov(dir, "rdis 1 D3_g^2\nfkey 1\nrpsa 1 5000\nrpsa 1 0\n\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {"  # of extension:  3 0", "  ..Opening  D3_g.fits[2]", " Image size: 300 300",
                                   "   wcs found;  CRPIX1  -170.0 1", "    n_extension  3",
                                   " obsdate: 2003-05-12    obstime: 09:05:33      mJDate:      0.0000000",
                                   " RA 10:00:00.00  Dec +02:12:00.0   Epoch    0.0",
                                   " obs lat  19.83000   obs long -155.47000",
                                   " gain 1.600  rdnoise  5.00  saturation  5000.  wcs: 1",
                                   " WCS parameters:  crpix 1 2:  -170.00000   150.00000",
                                   "                  crval 1 2: 150.0000000   2.2000000",
                                   "       A_0= 26.500   A_airmass=  0.150   A_colr=  0.020"}))
        << r.output;
    EXPECT_GE(find_out(r.lines, "   ... number of pixels perturbed by +/-10:  " + std::to_string(nsat)), 0) << r.output;
    // Top 0: the question offers the chip's SATURATE, and a blank answer
    // takes the pixels at or above it: those of 5000 or more after the
    // first perturbation, which moved them by at most 10.  The count
    // follows the question on its line.
    const std::string q = "  Enter top pixel value that needs to be replaced [  5000]:    ... number of pixels perturbed by +/-10:  ";
    long long second = -1;
    for (const std::string& l : r.lines)
        if (const std::size_t at = l.find(q); at != std::string::npos) second = std::atoll(l.c_str() + at + q.size());
    EXPECT_LE(second, nsat) << r.output;
    EXPECT_GE(second, at_or_above(px, 5010)) << r.output;
}

}  // namespace
