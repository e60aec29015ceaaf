// The survey pipeline with the detector's bad-pixel mask files given: two
// hot columns and a hot box on chip 1, a cold column on chip 2, the same
// detector pixels in both filters (so at places of the sky the dither's
// shift apart).  A filter's masked pixels take no part in its centring and
// photometry: no entry is measured on them and no object is found on a
// masked column, while a star on one filter's bad column is listed and
// measured in the other filter, under its number in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kDx = 6.0, kDy = -3.0;  // r's pixels from g's

// The bad pixels of the detector, chip by chip.
const std::vector<xovtest::BadArea> kBad = {
    {1, 120, 120, 1, kSide, 1.0, 3000.0},  // hot column
    {1, 250, 250, 1, kSide, 1.0, 2500.0},  // hot column
    {1, 300, 320, 200, 220, 1.0, 5000.0},  // hot box
    {2, 180, 180, 1, kSide, 0.3, 0.0},     // cold column
};

bool bad(int chip, double x, double y) {
    const int i = static_cast<int>(std::lround(x)), j = static_cast<int>(std::lround(y));
    return std::any_of(kBad.begin(), kBad.end(), [&](const xovtest::BadArea& b) {
        return b.chip == chip && i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2;
    });
}

// The mask file of the detector: one extension per chip, 1 on a bad pixel.
int write_masks(const std::string& path) {
    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = 2"};
    std::vector<xovtest::FitsUnit> units{prim};
    for (int c = 1; c <= 2; ++c) {
        xovtest::FitsUnit u;
        u.w = u.h = kSide;
        u.bitpix = SHORT_IMG;
        u.pixel = [c](int i, int j) { return bad(c, i, j) ? 1 : 0; };
        units.push_back(u);
    }
    return xovtest::write_fits(path, units);
}

// Two chips in g and r, 70 stars a chip at random places no two within 16
// pixels, and on each chip stars centred on the bad columns of g and of r
// (r's bad columns lie 6 columns left of g's on the sky).
xovtest::Mosaic pointing() {
    xovtest::Mosaic m = xovtest::two_filters("BC", 2, kSide, kSide, kDx, kDy);
    m.sky = 1000.0;
    m.gain = 1.0;
    m.bad_areas = kBad;
    std::mt19937 g(4711u);
    for (int c = 1; c <= 2; ++c) {
        const xovtest::ChipWcs w = m.wcs(1, c);
        // (x, y) of g: on g's bad columns, then on r's.
        std::vector<std::pair<double, double>> placed =
            c == 1 ? std::vector<std::pair<double, double>>{{120.0, 150.0}, {250.0, 330.0}, {120.0 - kDx, 260.0}, {250.0 - kDx, 90.0}}
                   : std::vector<std::pair<double, double>>{{180.0, 120.0}, {180.0, 300.0}, {180.0 - kDx, 210.0}};
        for (const auto& [x, y] : placed) {
            double ra = 0, dec = 0;
            w.sky(x, y, ra, dec);
            m.stars.push_back({ra, dec, 8e4});
        }
        xovtest::scatter_stars(m, c, g, placed, 74, {12.0, kSide - 12.0, 12.0, kSide - 12.0, 16.0, 5e3, 6e5, 5000});
    }
    return m;
}

using Entry = xovtest::Listed;

std::vector<Entry> entries(const TempDir& dir, const std::string& name) { return xovtest::phm_listed(dir, name); }

std::vector<Entry> positions(const TempDir& dir, const std::string& name) { return xovtest::pos_listed(dir, name); }

TEST(PipelineBadColumns, MaskedPixelsTakeNoPartInTheirFilter) {
    TempDir dir;
    const xovtest::Mosaic m = pointing();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    ASSERT_EQ(write_masks(dir.file("MK.fits")), 0);
    // The same field without bad pixels, run without mask files.
    xovtest::Mosaic clean = m;
    clean.pointing = "BD";
    clean.bad_areas.clear();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), clean), 0);
    PipeRun pr(dir);
    const XovRun w = pr.run("pipe 1 2\nBD_g BD_r\nauto\n1 2\nstop\n");
    ASSERT_TRUE(dir.exists("BD^2.pos")) << w.output;
    const XovRun run = pr.run("pipe 1 2\nBC_g BC_r\nMK MK\n1 2\nstop\n");
    for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE("chip " + std::to_string(c));
        const std::string pos = "BC^" + std::to_string(c) + ".pos";
        ASSERT_TRUE(dir.exists(pos)) << run.output;
        const std::vector<Entry> list = positions(dir, pos);
        // The true stars of the chip in g's and r's pixels.
        std::vector<std::pair<double, double>> in_g, in_r;
        for (const xovtest::SkyStar& s : m.stars) {
            double x = 0, y = 0;
            m.wcs(1, c).pixel(s.ra, s.dec, x, y);
            if (x < 1 || x > kSide || y < 1 || y > kSide) continue;
            in_g.emplace_back(x, y);
            m.wcs(2, c).pixel(s.ra, s.dec, x, y);
            in_r.emplace_back(x, y);
        }
        const auto near_star = [&](double x, double y) {
            return std::any_of(in_g.begin(), in_g.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) <= 3.0; });
        };
        // Objects away from the stars on a masked pixel of either filter:
        // about as many as the same field without bad pixels lists there
        // (the search lists faint peaks of the noise everywhere alike; where
        // a filter's pixels are masked the other's noise stands, with other
        // peaks).
        const auto off_star_on_bad = [&](const std::vector<Entry>& v) {
            return static_cast<int>(std::count_if(v.begin(), v.end(), [&](const Entry& e) {
                return (bad(c, e.x, e.y) || bad(c, e.x + kDx, e.y + kDy)) && !near_star(e.x, e.y);
            }));
        };
        const int found = off_star_on_bad(list), clean = off_star_on_bad(positions(dir, "BD^" + std::to_string(c) + ".pos"));
        EXPECT_LE(found, clean + 6) << pos << ": objects on masked pixels, no star's (" << clean << " there without bad pixels)";
        for (int f = 1; f <= 2; ++f) {
            const std::string phm = "BC^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm";
            ASSERT_TRUE(dir.exists(phm)) << run.output;
            const std::vector<Entry> cat = entries(dir, phm);
            EXPECT_EQ(cat.size(), list.size()) << phm << ": every object of the list under its number";
            // No entry measured on a pixel its filter's mask marks.
            for (const Entry& e : cat)
                EXPECT_FALSE(e.mag < 99.0f && bad(c, e.x, e.y)) << phm << ": entry at " << e.x << " " << e.y << " measured on a masked pixel";
            // Each star on a bad column of this filter: listed, not measured
            // here; measured in the other filter at its place.
            const auto& here = f == 1 ? in_g : in_r;
            const auto& there = f == 1 ? in_r : in_g;
            const std::string other = "BC^" + std::to_string(c) + (f == 1 ? "r" : "g") + ".phm";
            const std::vector<Entry> ocat = entries(dir, other);
            for (std::size_t k = 0; k < here.size(); ++k) {
                if (!bad(c, here[k].first, here[k].second)) continue;
                const auto measured = [](const std::vector<Entry>& v, double x, double y) {
                    return std::any_of(v.begin(), v.end(), [&](const Entry& e) { return e.mag < 99.0f && std::hypot(e.x - x, e.y - y) <= 1.5; });
                };
                EXPECT_FALSE(measured(cat, here[k].first, here[k].second)) << phm << ": star on a masked column measured";
                if (!bad(c, there[k].first, there[k].second)) {
                    EXPECT_TRUE(measured(ocat, there[k].first, there[k].second))
                        << other << ": star at " << there[k].first << " " << there[k].second << " not measured where it has data";
                }
            }
        }
    }
}

}  // namespace

