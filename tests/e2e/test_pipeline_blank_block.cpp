// The survey pipeline on a chip of reals with a block of pixels without a
// value (NaN) in its middle, as a masked satellite trail or a dead patch
// leaves it: the stars away from the block measure as on the same chip
// without it, and no object is listed inside the block.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kSky = 1000.0;

// The block without values: columns and rows 251 to 330 of chip 1.
constexpr int kB1 = 251, kB2 = 330;

// A pointing of one 600 x 400 chip in g and r on a sky of 1000 with about
// 140 stars, none closer than 14 pixels to another, of fluxes from 5e3 to
// 3e5.
xovtest::Mosaic field(const std::string& name) {
    xovtest::Mosaic m = xovtest::two_filters(name, 1, 600, 400, 5.0, -3.0);
    m.sky = kSky;
    m.gain = 1.0;
    m.real_pixels = true;
    std::mt19937 g(521u);
    std::uniform_real_distribution<double> ux(10.0, 590.0), uy(10.0, 390.0), ul(std::log(5e3), std::log(3e5));
    const xovtest::ChipWcs w = m.wcs(1, 1);
    std::vector<std::pair<double, double>> placed;
    for (int tries = 0; placed.size() < 140 && tries < 7000; ++tries) {
        const double x = ux(g), y = uy(g), flux = std::exp(ul(g));
        if (std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) < 14.0; }))
            continue;
        placed.emplace_back(x, y);
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.stars.push_back({ra, dec, flux});
    }
    return m;
}

// Sets the block of chip 1 (the first extension) of a filter's file to NaN.
int blank_block(const std::string& path) {
    int st = 0;
    fitsfile* f = nullptr;
    if (fits_open_file(&f, path.c_str(), READWRITE, &st) != 0) return st;
    int type = 0;
    fits_movabs_hdu(f, 2, &type, &st);
    const long n = kB2 - kB1 + 1;
    std::vector<float> v(static_cast<std::size_t>(n), std::numeric_limits<float>::quiet_NaN());
    for (long j = kB1; j <= kB2 && st == 0; ++j) {
        long first[2] = {kB1, j}, last[2] = {kB2, j};
        fits_write_subset(f, TFLOAT, first, last, v.data(), &st);
    }
    int cst = 0;
    fits_close_file(f, &cst);
    return st != 0 ? st : cst;
}

struct Entry {
    double x, y, mag;
};

// The measured entries of a photometry file.
std::vector<Entry> photometry(const TempDir& dir, const std::string& name) {
    std::vector<Entry> c;
    std::ifstream in(dir.file(name));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100000, xov::default_photparm().ideld);
    for (int n = 0; n < o.nob; ++n) {
        const auto k = static_cast<std::size_t>(n);
        if (o.rmag[k] < 99.0f) c.push_back({o.ri[k], o.rj[k], o.rmag[k]});
    }
    return c;
}

// How far (in pixels, along either axis) a position lies outside the block.
double off_block(double x, double y) {
    const double dx = std::max({kB1 - x, x - kB2, 0.0}), dy = std::max({kB1 - y, y - kB2, 0.0});
    return std::max(dx, dy);
}

class PipelineBlankBlock : public xovtest::PipeFolderSuite<PipelineBlankBlock> {
protected:
    XovRun pipe(const std::string& p) const { return pr.run("pipe 0\n" + p + "_g " + p + "_r\nauto\n1 2\nstop\n"); }
};

TEST_F(PipelineBlankBlock, StarsAwayFromTheBlockMeasureAsWithoutIt) {
    const xovtest::Mosaic plain = field("K1");
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), plain), 0);
    const XovRun a = pipe("K1");
    ASSERT_TRUE(dir.exists("K1^1g.phm")) << a.output;

    const xovtest::Mosaic holed = field("K2");
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), holed), 0);
    ASSERT_EQ(blank_block(dir.file(holed.file(1))), 0);
    const XovRun b = pipe("K2");
    ASSERT_TRUE(dir.exists("K2^1g.phm")) << b.output;

    const std::vector<Entry> without = photometry(dir, "K1^1g.phm"), with = photometry(dir, "K2^1g.phm");
    const auto near = [](const std::vector<Entry>& cat, double x, double y) {
        return std::find_if(cat.begin(), cat.end(), [&](const Entry& q) { return std::hypot(q.x - x, q.y - y) < 1.5; });
    };
    // The stars of the field whose apertures and sky rings stay clear of
    // the block and of the chip's edges (where a cut ring falls back on a
    // sky of the whole chip, which rightly no longer holds the block): the
    // same magnitude on both chips.
    const xovtest::ChipWcs w = plain.wcs(1, 1);
    int compared = 0;
    for (const xovtest::SkyStar& s : plain.stars) {
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        if (s.flux < 2e4 || off_block(x, y) < 30.0 || x < 15.0 || x > 585.0 || y < 15.0 || y > 385.0) continue;
        const auto a = near(without, x, y);
        if (a == without.end()) continue;  // not measured on the plain chip either
        const auto m = near(with, x, y);
        ASSERT_NE(m, with.end()) << "star at " << x << " " << y << " lost beside the block";
        EXPECT_NEAR(m->mag, a->mag, 0.02) << "star at " << x << " " << y;
        ++compared;
    }
    EXPECT_GE(compared, 40);
    // Nothing measured inside the block.
    for (const Entry& q : with) EXPECT_GT(off_block(q.x, q.y), 0.0) << "object at " << q.x << " " << q.y << " inside the block";
}

}  // namespace
