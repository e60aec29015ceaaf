// What the tests of the growth-curve photometry commands ("auph", "aucp")
// share: the records set for a run and put back after it, in a directory
// of its own with no plot device; Gaussian stars on a sky of 1000; the
// fixed-width fields of the lines they print and write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/objcat.h"
#include "support/growthsettings.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace growthtest {

constexpr double kSky = 1000.0;

// The growth-curve settings, the position lists' limits, and no plot
// device opening should a plot be drawn.
class GrowthTest : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::InTempDir here;
    const xov::plotdev_t devices = xov::plotdev;

    void SetUp() override {
        xovtest::growth_settings();
        xov::objcat.nposfil = 2;
        xov::objcat.nobmax = xov::kNobStore;
        xov::plotdev.hplot = "/null";
        xov::plotdev.splot = "/null";
    }
    void TearDown() override { xov::plotdev = devices; }
};

// Gaussian stars (sigma) on a sky of kSky, noisy unless told otherwise,
// in frame 1 of an n x m picture of three frames.
struct StarPicture {
    xovtest::Picture pict;
    StarPicture(int n, int m, const std::vector<xovtest::Star>& stars, std::uint32_t seed = 11, double sigma = 1.5, bool noise = true)
        : pict(n, m, 3) {
        xovtest::Field fd;
        fd.ni = n;
        fd.nj = m;
        fd.sky = kSky;
        fd.sigma = sigma;
        fd.noise = noise;
        fd.seed = seed;
        xovtest::draw_field(pict.p(), 1, fd, stars);
    }
};

// The numbers of the n fixed-width fields of width w from column `from`
// (1-based) of a line.
inline std::vector<double> fields(const std::string& l, std::size_t from, std::size_t w, std::size_t n) {
    std::vector<double> v;
    for (std::size_t k = 0; k < n; ++k) v.push_back(std::stod(l.substr(from - 1 + k * w, w)));
    return v;
}

// The number in columns a..b (1-based) of a line.
inline double col(const std::string& l, std::size_t a, std::size_t b) { return std::stod(l.substr(a - 1, b - a + 1)); }

}  // namespace growthtest
