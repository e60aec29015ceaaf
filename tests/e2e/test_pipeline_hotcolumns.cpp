// The survey pipeline without mask files on chips whose detector has hot
// columns (25,000 to 45,000 counts along the whole column or part of it)
// and cold columns, with bright stars bleeding along their columns,
// finding in g alone: the list's entries for stars that stand, in r, on a
// hot column (the same detector column, the dither's shift away on the
// sky) are pulled onto it in r, and are no reference star.  Every chip
// and filter's reference is a star, its FWHM the stars', and every chip
// and filter has one zero point (the magnitudes less the true ones agree
// within 0.05 mag between them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr int kChips = 2;
constexpr double kDx = 6.0, kDy = -3.0;  // r's pixels from g's
constexpr double kFwhm = 2.3548200450309493 * 1.5;

// The detector's bad columns, the same pixels in both filters: hot ones
// (dark charge added along the column, more in some parts, or along a part
// of it) and cold ones.
const std::vector<xovtest::BadArea> kBad = {
    {1, 150, 150, 1, 100, 1.0, 25000.0},   {1, 150, 150, 101, 200, 1.0, 32000.0}, {1, 150, 150, 201, 300, 1.0, 38000.0},
    {1, 150, 150, 301, 400, 1.0, 45000.0}, {1, 301, 301, 220, 390, 1.0, 45000.0}, {1, 60, 60, 1, kSide, 0.2, 0.0},
    {2, 90, 90, 1, 200, 1.0, 25000.0},     {2, 90, 90, 201, 400, 1.0, 40000.0},   {2, 240, 240, 20, 150, 1.0, 38000.0},
    {2, 330, 330, 1, kSide, 0.0, 0.0},
};

// Two chips of 400 x 400 in g and r (r shifted by (6, -3) pixels, with
// 60 % of g's light), 50 stars a chip at random places no two within 18
// pixels and none near a bad column, faint stars on the hot segments (in
// g's pixels and in r's), and two stars a chip whose charge bleeds along
// their columns.
xovtest::Mosaic pointing() {
    xovtest::Mosaic m = xovtest::two_filters("HC", kChips, kSide, kSide, kDx, kDy);
    m.sky = 1000.0;
    m.gain = 1.0;
    m.saturate = 60000.0;
    m.well_bleed = true;
    m.filters[1].flux = 0.6;
    m.bad_areas = kBad;
    std::mt19937 g(2718u);
    for (int c = 1; c <= kChips; ++c) {
        const xovtest::ChipWcs w = m.wcs(1, c);
        std::vector<std::pair<double, double>> placed;
        // On the hot segments, in g's pixels and in r's (the same detector
        // columns, the dither's shift apart on the sky): their entries
        // stand on the column in that filter.
        for (const xovtest::BadArea& b : kBad) {
            if (b.chip != c || b.add <= 0.0) continue;
            for (int j = b.j1 + 20; j < b.j2 - 10; j += 45) {
                for (const bool in_r : {false, true}) {
                    const double x = b.i1 + 0.3 - (in_r ? kDx : 0.0), y = j + 22.0 * in_r - (in_r ? kDy : 0.0);
                    placed.emplace_back(x, y);
                    double ra = 0, dec = 0;
                    w.sky(x, y, ra, dec);
                    m.stars.push_back({ra, dec, 8000.0});
                }
            }
        }
        // Bleeding stars.
        for (const auto& [x, y] : {std::pair<double, double>{200.0, 120.0}, std::pair<double, double>{110.0, 330.0}}) {
            placed.emplace_back(x, y);
            double ra = 0, dec = 0;
            w.sky(x, y, ra, dec);
            m.saturated.push_back({ra, dec, 4.0e6, 0});
        }
        // The isolated stars: 50 places no two within 18 pixels, none within
        // 14 columns of a bad column (in either filter).
        std::uniform_real_distribution<double> place(20.0, kSide - 20.0), counts(std::log(2e4), std::log(4e5));
        for (int tries = 0, n = 0; n < 50 && tries < 5000; ++tries) {
            const double x = place(g), y = place(g);
            if (std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) < 18.0; })) continue;
            if (std::any_of(kBad.begin(), kBad.end(), [&](const xovtest::BadArea& b) { return b.chip == c && std::fabs(x - b.i1) < 8.0 + kDx; }))
                continue;
            placed.emplace_back(x, y);
            double ra = 0, dec = 0;
            w.sky(x, y, ra, dec);
            m.stars.push_back({ra, dec, std::exp(counts(g))});
            ++n;
        }
    }
    return m;
}

using Measured = xovtest::PhmPlace;

std::vector<Measured> phm_objects(const TempDir& dir, const std::string& name) { return xovtest::phm_places(dir.read(name)); }

// The reference stars chosen automatically (one PSF sector) and read from
// the pipeline's own reference-star file (no sectors).
class PipelineHotColumns : public ::testing::TestWithParam<int> {};

TEST_P(PipelineHotColumns, EveryChipAndFilterHasAStarAsReference) {
    TempDir dir;
    const xovtest::Mosaic m = pointing();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("set npsfsec " + std::to_string(GetParam()) + "\npipe 1 2\nHC_g HC_r\nauto\n1 0\nstop\n");
    std::vector<double> zeros;
    std::vector<std::string> names;
    for (int c = 1; c <= kChips; ++c)
        for (int f = 1; f <= 2; ++f) {
            const std::string name = "HC^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm";
            SCOPED_TRACE(name);
            ASSERT_TRUE(dir.exists(name)) << run.output;
            const std::string text = dir.read(name);
            // The true stars in this filter's pixels, and which are clean:
            // unsaturated, away from the bad columns and the other stars.
            struct True {
                double x, y, flux;
                bool clean;
            };
            std::vector<True> stars;
            const double share = m.filters[static_cast<std::size_t>(f - 1)].flux;
            for (const xovtest::SkyStar& s : m.stars) {
                double x = 0, y = 0;
                m.wcs(1, c).pixel(s.ra, s.dec, x, y);
                if (x < 1 || x > kSide || y < 1 || y > kSide) continue;
                m.wcs(f, c).pixel(s.ra, s.dec, x, y);
                stars.push_back({x, y, s.flux * share, true});
            }
            for (True& s : stars) {
                for (const xovtest::BadArea& b : kBad)
                    if (b.chip == c && std::fabs(s.x - b.i1) < 8.0) s.clean = false;
                for (const True& o : stars)
                    if (&o != &s && std::hypot(o.x - s.x, o.y - s.y) < 14.0) s.clean = false;
                for (const xovtest::SaturatedStar& b : m.saturated) {
                    double x = 0, y = 0;
                    m.wcs(f, c).pixel(b.ra, b.dec, x, y);
                    if (std::fabs(s.x - x) < 12.0) s.clean = false;
                }
                if (s.x < 15 || s.x > kSide - 15 || s.y < 15 || s.y > kSide - 15) s.clean = false;
            }
            // The reference stars are stars, and the FWHM is theirs.
            const std::vector<int> refs = xovtest::phm_refs(text);
            const std::vector<Measured> objs = phm_objects(dir, name);
            ASSERT_FALSE(refs.empty()) << text.substr(0, 300);
            for (const int r : refs) {
                ASSERT_TRUE(r >= 1 && r <= static_cast<int>(objs.size())) << r;
                const Measured& o = objs[static_cast<std::size_t>(r - 1)];
                const bool star = std::any_of(stars.begin(), stars.end(), [&](const True& s) { return std::hypot(s.x - o.x, s.y - o.y) <= 2.0; });
                EXPECT_TRUE(star) << "reference " << r << " at " << o.x << " " << o.y;
            }
            const double fwhm = xovtest::phm_fwhm(text);
            EXPECT_GE(fwhm, 0.8 * kFwhm) << text.substr(0, 300);
            EXPECT_LE(fwhm, 1.3 * kFwhm) << text.substr(0, 300);
            // The zero point: the median of the clean stars' magnitudes less
            // their true ones.
            std::vector<double> off;
            for (const True& s : stars) {
                if (!s.clean) continue;
                for (const Measured& o : objs)
                    if (std::hypot(s.x - o.x, s.y - o.y) <= 1.5 && o.exmag < 90.0) off.push_back(o.exmag + 2.5 * std::log10(s.flux));
            }
            ASSERT_GE(off.size(), 20u);
            std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2), off.end());
            zeros.push_back(off[off.size() / 2]);
            names.push_back(name);
        }
    const double mid = [&] {
        std::vector<double> z = zeros;
        std::sort(z.begin(), z.end());
        return 0.5 * (z[(z.size() - 1) / 2] + z[z.size() / 2]);
    }();
    for (std::size_t k = 0; k < zeros.size(); ++k) EXPECT_NEAR(zeros[k], mid, 0.05) << names[k];
}

INSTANTIATE_TEST_SUITE_P(Sectors, PipelineHotColumns, ::testing::Values(1, 0), [](const ::testing::TestParamInfo<int>& i) {
    return i.param == 1 ? std::string("OneSector") : std::string("ReferenceStarFile");
});

}  // namespace
