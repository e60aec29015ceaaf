// The survey pipeline on pointings with 40 saturated stars a chip whose
// charge bleeds along their columns as a detector's full well makes it, r
// brighter than g, so that r's trails run longer than g's: the chip's list
// (found on both filters together, g alone on r's trails) holds faint
// entries of g's sky where r has its trails.  Such an entry is kept under
// its number without a magnitude in r, never measured there as a bright
// star; each filter lists each core once, the two stars of a close pair on
// one column each their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::Listed;
using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 600, kNj = 1400;  // a chip
constexpr int kChips = 2;
constexpr double kDx = 3.4, kDy = -2.3;  // r's pixels from g's
constexpr double kRedder = 2.2;          // r's light over g's
// A magnitude brighter than this (63,000 counts) away from every star is
// a piece of trail measured as a star.
constexpr double kTrailMag = -12.0;

struct Star {
    double x, y, flux;  // in g's pixels; flux in g
};

struct Scene {
    std::vector<Star> sat, ordinary;
};

// 40 saturated stars: two close pairs on one column, 9 rows apart (1.25e7
// and 4.6e6 counts, in either order), two pairs 10 to 25 rows apart and
// 32 stars alone (2e6 to 1.5e7 counts), each group in a slot of its own,
// 32 columns apart in two tiers of rows; 150 ordinary stars of 2e3 to
// 3e5 counts more than 12 pixels from every core.
Scene scene(std::uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto flux = [&](double lo, double hi) { return std::exp(std::log(lo) + u(g) * (std::log(hi) - std::log(lo))); };
    std::vector<std::pair<double, double>> slots;
    for (const double y : {350.0, 1050.0})
        for (double x = 24.0; x <= kNi - 24.0; x += 32.0) slots.emplace_back(x, y);
    std::shuffle(slots.begin(), slots.end(), g);
    Scene sc;
    std::size_t k = 0;
    const auto slot = [&] {
        const auto s = slots.at(k++);
        return std::make_pair(s.first + 5.0 * u(g) + 0.17, s.second + 60.0 * (u(g) - 0.5));
    };
    for (const bool bright_first : {true, false}) {
        const auto [x, y] = slot();
        sc.sat.push_back({x, y, bright_first ? 1.25e7 : 4.6e6});
        sc.sat.push_back({x, y + 9.0, bright_first ? 4.6e6 : 1.25e7});
    }
    for (int n = 0; n < 2; ++n) {
        const auto [x, y] = slot();
        sc.sat.push_back({x, y, flux(2e6, 6e6)});
        sc.sat.push_back({x + 2.0 * u(g), y + 10.0 + 15.0 * u(g), flux(2e6, 6e6)});
    }
    while (sc.sat.size() < 40) {
        const auto [x, y] = slot();
        sc.sat.push_back({x, y, flux(2e6, 1.5e7)});
    }
    while (sc.ordinary.size() < 150) {
        const double x = 15.0 + (kNi - 30) * u(g), y = 15.0 + (kNj - 30) * u(g);
        bool clear = true;
        for (const Star& s : sc.sat) clear = clear && std::hypot(x - s.x, y - s.y) > 12.0;
        if (clear) sc.ordinary.push_back({x, y, flux(2e3, 3e5)});
    }
    return sc;
}

xovtest::Mosaic pointing(const std::vector<Scene>& sc) {
    xovtest::Mosaic m = xovtest::two_filters("OT", kChips, kNi, kNj, kDx, kDy);
    m.sky = 1000.0;
    m.saturate = 60000.0;
    m.well_bleed = true;
    m.filters[1].flux = kRedder;
    for (int c = 1; c <= kChips; ++c) {
        const xovtest::ChipWcs w = m.wcs(1, c);
        for (const Star& s : sc[static_cast<std::size_t>(c - 1)].ordinary) {
            xovtest::SkyStar t;
            w.sky(s.x, s.y, t.ra, t.dec);
            t.flux = s.flux;
            m.stars.push_back(t);
        }
        for (const Star& s : sc[static_cast<std::size_t>(c - 1)].sat) {
            xovtest::SaturatedStar t;
            w.sky(s.x, s.y, t.ra, t.dec);
            t.flux = s.flux;
            m.saturated.push_back(t);
        }
    }
    return m;
}

struct Place {
    double x, y;
};

// Where a place of chip c in g's pixels stands in filter f's.
Place in_filter(const xovtest::Mosaic& m, int f, int c, double x, double y) {
    double ra = 0, dec = 0;
    Place p{};
    m.wcs(1, c).sky(x, y, ra, dec);
    m.wcs(f, c).pixel(ra, dec, p.x, p.y);
    return p;
}

class PipelineOtherTrails : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {};

TEST_P(PipelineOtherTrails, NoPhantomStarsOnTheOtherFiltersTrails) {
    TempDir dir;
    const std::vector<Scene> sc = {scene(GetParam().first), scene(GetParam().second)};
    const xovtest::Mosaic m = pointing(sc);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("pipe 0\nOT_g OT_r\nauto\n1 2\nstop\n");
    int phantoms = 0;
    std::string said;
    for (int f = 1; f <= 2; ++f) {
        int cores = 0, found = 0, twice = 0, pairs = 0;
        std::string lost, parted;
        for (int c = 1; c <= kChips; ++c) {
            const std::string name = "OT^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm";
            ASSERT_TRUE(dir.exists(name)) << run.output;
            const std::vector<Listed> got = xovtest::phm_listed(dir, name);
            const Scene& s = sc[static_cast<std::size_t>(c - 1)];
            std::vector<Place> core, stars;
            for (const Star& t : s.sat) core.push_back(in_filter(m, f, c, t.x, t.y));
            for (const Star& t : s.ordinary) stars.push_back(in_filter(m, f, c, t.x, t.y));
            stars.insert(stars.end(), core.begin(), core.end());
            const auto near = [](const Listed& e, const Place& p) { return std::hypot(e.x - p.x, e.y - p.y) <= 3.0; };
            // The two close pairs on one column (the first four cores): each
            // star its own entry.
            for (std::size_t q = 0; q < 4 && q < core.size(); ++q) {
                const Place& p = core[q];
                const bool listed = std::any_of(got.begin(), got.end(), [&](const Listed& e) { return std::hypot(e.x - p.x, e.y - p.y) <= 2.5; });
                pairs += listed;
                if (!listed) parted += "\n  " + name + ": the pair's star at " + std::to_string(p.x) + " " + std::to_string(p.y) + " not listed";
            }
            for (const Place& p : core) {
                const long n = std::count_if(got.begin(), got.end(), [&](const Listed& e) { return near(e, p); });
                ++cores;
                found += n > 0;
                twice += n > 1;
                if (n != 1) lost += "\n  " + name + ": core at " + std::to_string(p.x) + " " + std::to_string(p.y) + ": " + std::to_string(n) + " entries";
            }
            for (const Listed& e : got) {
                if (!(e.mag < kTrailMag)) continue;
                if (std::any_of(stars.begin(), stars.end(), [&](const Place& p) { return near(e, p); })) continue;
                ++phantoms;
                said += "\n  " + name + ": " + std::to_string(e.x) + " " + std::to_string(e.y) + " mag " + std::to_string(e.mag);
            }
        }
        SCOPED_TRACE(f == 1 ? "g" : "r");
        EXPECT_GE(100 * found, 92 * cores) << found << " of " << cores << " cores listed" << lost;
        EXPECT_EQ(twice, 0) << lost;
        EXPECT_EQ(pairs, 4 * kChips) << parted;
    }
    EXPECT_LE(phantoms, 2) << "entries brighter than " << kTrailMag << " with no star within 3 pixels:" << said;
}

INSTANTIATE_TEST_SUITE_P(Seeds, PipelineOtherTrails,
                         ::testing::Values(std::pair<std::uint32_t, std::uint32_t>{11, 12}, std::pair<std::uint32_t, std::uint32_t>{47, 48}),
                         [](const ::testing::TestParamInfo<std::pair<std::uint32_t, std::uint32_t>>& i) {
                             return "Seeds" + std::to_string(i.param.first) + "And" + std::to_string(i.param.second);
                         });

}  // namespace
