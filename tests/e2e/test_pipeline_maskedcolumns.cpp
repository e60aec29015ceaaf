// The survey pipeline with mask files that mark the detector's hot and
// cold columns, and stars on and beside them (0 to 5 pixels away, on
// either side, in each filter's pixels): a masked pixel's light is not
// known, so a star whose magnitude would take it in is written without
// one, never with a good-looking wrong one; a star that carries a
// magnitude has it right on its chip's zero point, and no entry centred on
// a masked column carries one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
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

// The detector's bad columns, the same pixels in both filters.
const std::vector<xovtest::BadArea> kBad = {
    {1, 120, 120, 1, kSide, 1.0, 3000.0},  // hot column
    {1, 270, 270, 1, kSide, 0.3, 0.0},     // cold column
    {2, 180, 180, 1, kSide, 0.2, 0.0},     // cold column
    {2, 300, 300, 1, kSide, 1.0, 4000.0},  // hot column
};

// The same columns colder (a tenth of their light: 100 on a sky of 1000).
const std::vector<xovtest::BadArea> kColder = {
    {1, 120, 120, 1, kSide, 1.0, 3000.0},
    {1, 270, 270, 1, kSide, 0.1, 0.0},
    {2, 180, 180, 1, kSide, 0.1, 0.0},
    {2, 300, 300, 1, kSide, 1.0, 4000.0},
};

bool bad_column(int chip, int i) {
    return std::any_of(kBad.begin(), kBad.end(), [&](const xovtest::BadArea& b) { return b.chip == chip && i >= b.i1 && i <= b.i2; });
}

// The distance of x from the nearest bad column of the chip.
double from_column(int chip, double x) {
    double d = 1e9;
    for (const xovtest::BadArea& b : kBad)
        if (b.chip == chip) d = std::min(d, std::fabs(x - b.i1));
    return d;
}

// The mask file of the detector: one extension per chip, 1 on a bad pixel.
int write_masks(const std::string& path) {
    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = 2"};
    std::vector<xovtest::FitsUnit> units{prim};
    for (int c = 1; c <= kChips; ++c) {
        xovtest::FitsUnit u;
        u.w = u.h = kSide;
        u.bitpix = SHORT_IMG;
        u.pixel = [c](int i, int) { return bad_column(c, i) ? 1 : 0; };
        units.push_back(u);
    }
    return xovtest::write_fits(path, units);
}

// Offsets from a column of the stars beside it, alternately left and right.
const std::vector<double> kOffsets = {0.0, 0.3, 0.7, 1.0, 1.4, 1.9, 2.5, 3.2, 4.0, 5.0};

// Two chips in g and r: along each bad column ten stars at the offsets
// above in g's pixels and ten in r's (the same detector column lies kDx
// further right on the sky in r), lo to hi counts (2e4 to 2e5); and 45
// stars at random places at least 14 pixels from every column and from
// each other.
xovtest::Mosaic pointing(const std::vector<xovtest::BadArea>& bad = kBad, double lo = 2e4, double hi = 2e5) {
    xovtest::Mosaic m = xovtest::two_filters("MC", kChips, kSide, kSide, kDx, kDy);
    m.sky = 1000.0;
    m.gain = 1.0;
    m.bad_areas = bad;
    std::mt19937 g(9091u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto flux = [&] { return std::exp(std::log(lo) + u(g) * (std::log(hi) - std::log(lo))); };
    for (int c = 1; c <= kChips; ++c) {
        const xovtest::ChipWcs w = m.wcs(1, c);
        std::vector<std::pair<double, double>> placed;
        for (const xovtest::BadArea& b : kBad) {
            if (b.chip != c) continue;
            for (const bool in_r : {false, true})
                for (std::size_t k = 0; k < kOffsets.size(); ++k) {
                    const double d = (k % 2 == 0 ? 1.0 : -1.0) * kOffsets[k];
                    // In r, pixel (x, y) of g stands at (x + kDx, y + kDy).
                    const double x = b.i1 + d - (in_r ? kDx : 0.0), y = 25.0 + 36.0 * static_cast<double>(k) + (in_r ? 18.0 - kDy : 0.0);
                    placed.emplace_back(x, y);
                    double ra = 0, dec = 0;
                    w.sky(x, y, ra, dec);
                    m.stars.push_back({ra, dec, flux()});
                }
        }
        for (int tries = 0, n = 0; n < 45 && tries < 5000; ++tries) {
            const double x = 15.0 + (kSide - 30.0) * u(g), y = 15.0 + (kSide - 30.0) * u(g);
            if (from_column(c, x) < 14.0 || from_column(c, x + kDx) < 14.0) continue;
            if (std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) < 16.0; })) continue;
            placed.emplace_back(x, y);
            double ra = 0, dec = 0;
            w.sky(x, y, ra, dec);
            m.stars.push_back({ra, dec, flux()});
            ++n;
        }
    }
    return m;
}

using Measured = xovtest::PhmPlace;

std::vector<Measured> phm_objects(const TempDir& dir, const std::string& name) { return xovtest::phm_places(dir.read(name)); }

struct Field {
    const char* what;
    std::vector<xovtest::BadArea> bad;
    double lo, hi;
};

void PrintTo(const Field& f, std::ostream* os) { *os << f.what; }

class PipelineMaskedColumns : public ::testing::TestWithParam<Field> {};

TEST_P(PipelineMaskedColumns, StarsBesideMaskedColumnsRightOrUnmeasured) {
    TempDir dir;
    const Field& fld = GetParam();
    const xovtest::Mosaic m = pointing(fld.bad, fld.lo, fld.hi);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    ASSERT_EQ(write_masks(dir.file("MK.fits")), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("pipe 1 2\nMC_g MC_r\nMK MK\n1 2\nstop\n");
    int beside = 0, measured = 0;
    for (int c = 1; c <= kChips; ++c)
        for (int f = 1; f <= 2; ++f) {
            const std::string name = "MC^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm";
            SCOPED_TRACE(name);
            ASSERT_TRUE(dir.exists(name)) << run.output;
            const std::vector<Measured> objs = phm_objects(dir, name);
            struct True {
                double x, y, mag;
            };
            std::vector<True> stars;
            const double share = m.filters[static_cast<std::size_t>(f - 1)].flux;
            for (const xovtest::SkyStar& s : m.stars) {
                double x = 0, y = 0;
                m.wcs(1, c).pixel(s.ra, s.dec, x, y);
                if (x < 1 || x > kSide || y < 1 || y > kSide) continue;
                m.wcs(f, c).pixel(s.ra, s.dec, x, y);
                if (x < 12 || x > kSide - 12 || y < 12 || y > kSide - 12) continue;
                stars.push_back({x, y, -2.5 * std::log10(s.flux * share)});
            }
            const auto entry = [&](const True& s) -> const Measured* {
                for (const Measured& o : objs)
                    if (std::hypot(o.x - s.x, o.y - s.y) <= 1.5) return &o;
                return nullptr;
            };
            // The chip's zero point from the stars far from the columns.
            std::vector<double> off;
            for (const True& s : stars) {
                const Measured* o = entry(s);
                if (from_column(c, s.x) >= 12.0 && o != nullptr && o->exmag < 90.0) off.push_back(o->exmag - s.mag);
            }
            ASSERT_GE(off.size(), 20u);
            std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2), off.end());
            const double zero = off[off.size() / 2];
            for (const True& s : stars) {
                if (from_column(c, s.x) > 5.0) continue;
                ++beside;
                const Measured* o = entry(s);
                // Three pixels and more from the column a star is found.
                if (from_column(c, s.x) >= 3.0) {
                    EXPECT_NE(o, nullptr) << "no entry for the star at " << s.x << " " << s.y;
                }
                if (o == nullptr || !(o->exmag < 90.0)) continue;
                ++measured;
                EXPECT_NEAR(o->exmag - s.mag, zero, 0.1) << "star at " << s.x << " " << s.y << ", " << from_column(c, s.x)
                                                           << " px from a masked column, measured at " << o->x << " " << o->y;
            }
            for (const Measured& o : objs)
                EXPECT_FALSE(o.exmag < 90.0 && bad_column(c, static_cast<int>(std::lround(o.x))))
                    << "entry centred on a masked column at " << o.x << " " << o.y << " with a magnitude";
        }
    EXPECT_GE(beside, 60);
    std::cout << measured << " of " << beside << " stars within 5 pixels of a masked column carry a magnitude\n";
}

INSTANTIATE_TEST_SUITE_P(Fields, PipelineMaskedColumns,
                         ::testing::Values(Field{"StarsOf2e4To2e5", kBad, 2e4, 2e5},
                                           // Bright stars (to 13.8 mag) on columns a tenth as bright as the sky.
                                           Field{"BrightStarsColderColumns", kColder, 1e5, 3e5}),
                         xovtest::PrintedCaseName());

}  // namespace
