// Saturated stars with bleeding columns through the pipeline's finding:
// a star with its trail is one object of the saturated-star list, listed at
// the star's core, and the chip's final list holds the star there and
// nothing on its trail; two stars whose trails join are two objects, one
// at each core, and stars whose trails run off the chip are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

struct Trailed {
    double x, y;     // the star's centre on the chip
    double flux;
    int up, down;    // rows of the trail above and below the centre (cut at the chip's edges)
    int width;       // columns of the trail
};

// Ten saturated stars of 3e6 to 3e7 counts on a 400 x 400 chip, with
// trails of 20 to 150 rows, most longer on one side than on the other,
// fading over their last 30 rows; one trail runs off the chip's bottom.
const std::vector<Trailed> kStars = {
    {30.3, 200.4, 3e6, 40, 40, 1},    {70.6, 150.2, 6e6, 80, 60, 1},   {110.2, 250.7, 1e7, 120, 150, 2},
    {150.8, 200.1, 3e7, 150, 150, 3}, {190.4, 120.6, 4e6, 60, 20, 1},  {230.1, 280.3, 2e7, 100, 150, 2},
    {270.7, 200.8, 8e6, 150, 90, 1},  {310.3, 160.2, 1.5e7, 130, 130, 2}, {350.5, 240.5, 5e6, 70, 70, 1},
    {256.7, 48.1, 1.2e7, 150, 150, 2},
};

// The saturated stars of chip c, each with its trail.
void add_trailed(xovtest::Mosaic& m, const std::vector<Trailed>& stars, int c = 1) {
    for (const Trailed& t : stars) {
        xovtest::SaturatedStar s;
        m.wcs(1, c).sky(t.x, t.y, s.ra, s.dec);
        s.flux = t.flux;
        s.bleed = t.up;
        s.bleed_down = t.down;
        s.trail_width = t.width;
        s.trail_taper = 30;
        m.saturated.push_back(s);
    }
}

xovtest::Mosaic pointing() {
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 3, 3, 120.0, 120.0);
    add_trailed(m, kStars);
    return m;
}

struct Entry {
    int i, j, value;
};

// The objects of a position file written by the finder or the list writer.
std::vector<Entry> entries(const TempDir& dir, const std::string& name) {
    std::vector<Entry> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].empty() || lines[k][0] == '#') continue;
        std::istringstream s(lines[k]);
        Entry e{};
        int code = 0;
        if (s >> e.i >> e.j >> code >> e.value) v.push_back(e);
    }
    return v;
}

bool near_core(const Entry& e, const Trailed& t) { return std::hypot(e.i - t.x, e.j - t.y) <= 3.0; }

// On star t's footprint (its plateau and its trail, a few pixels around).
bool on_footprint(const Entry& e, const Trailed& t) {
    const int i0 = static_cast<int>(std::lround(t.x)), j0 = static_cast<int>(std::lround(t.y));
    return std::abs(e.i - i0) <= t.width / 2 + 4 && e.j >= j0 - t.down - 3 && e.j <= j0 + t.up + 3;
}

TEST(SaturatedTrails, OneObjectAtEachCore) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    PipeRun pr(dir);
    const XovRun r = pr.run("pipf 0\nD3_g\nauto\n1 0\nstop\n");
    ASSERT_TRUE(dir.exists("D3^1gsat.pos")) << r.output;
    ASSERT_TRUE(dir.exists("D3^1.pos")) << r.output;

    // The saturated-star list: each star once, at its core.
    const std::vector<Entry> sat = entries(dir, "D3^1gsat.pos");
    int cores = 0;
    for (const Trailed& t : kStars) {
        int on = 0;
        for (const Entry& e : sat) on += on_footprint(e, t);
        EXPECT_EQ(on, 1) << "star at " << t.x << ", " << t.y << "\n" << dir.read("D3^1gsat.pos");
        for (const Entry& e : sat) cores += on_footprint(e, t) && near_core(e, t);
    }
    EXPECT_GE(cores, 8) << dir.read("D3^1gsat.pos");

    // The final list: an object within 3 pixels of at least 8 of the 10
    // cores, and none on a saturated pixel of a trail away from its core.
    const std::vector<Entry> fin = entries(dir, "D3^1.pos");
    int found = 0;
    for (const Trailed& t : kStars) {
        bool hit = false;
        for (const Entry& e : fin) {
            hit = hit || near_core(e, t);
            if (on_footprint(e, t) && std::abs(e.j - t.y) > 6.0) {
                EXPECT_LT(e.value, 50000) << "on the trail of the star at " << t.x << ", " << t.y << ": " << e.i << ", "
                                          << e.j;
            }
        }
        found += hit;
    }
    EXPECT_GE(found, 8) << dir.read("D3^1.pos");
}

// Forty saturated stars of 3e6 to 3e7 counts with trails on a 600 x 800
// chip: fourteen pairs on one column (the second star up to 2 columns
// aside) whose trails join, ten stars within 7 rows of the bottom or the
// top whose trails run off the chip, a short stretch of the trail inside,
// and two stars at the left and right edges.  Pair k's stars stand gap0 +
// dgap k rows apart; with pair_flux given, each star of a pair has that
// flux.
struct Scene {
    std::vector<Trailed> stars;
    std::vector<std::pair<std::size_t, std::size_t>> joined;  // pairs on one trail, lower core first
};

Scene forty_stars(double gap0 = 110.0, double dgap = 5.0, double pair_flux = 0.0) {
    Scene sc;
    const double fluxes[] = {3e6, 5e6, 8e6, 1.2e7, 2e7, 3e7};
    std::size_t nf = 0;
    auto flux = [&] { return fluxes[nf++ % 6]; };
    auto paired = [&] {
        const double f = flux();
        return pair_flux > 0.0 ? pair_flux : f;
    };
    // Columns 24 pixels apart.
    for (int k = 0; k < 24; ++k) {
        const double x = 25.3 + 24.0 * k;
        if (k < 14) {
            // Two stars on one column; the trails between them meet.
            const double y1 = 120.4 + 37.0 * (k % 5), gap = gap0 + dgap * k;
            const double dx = 0.8 * (k % 3);
            sc.joined.emplace_back(sc.stars.size(), sc.stars.size() + 1);
            sc.stars.push_back({x, y1, paired(), static_cast<int>(gap * 0.6) + 5, 40 + 5 * (k % 4), 1 + k % 2});
            sc.stars.push_back({x + dx, y1 + gap + 0.3, paired(), 50 + 10 * (k % 3), static_cast<int>(gap * 0.6) + 5, 1 + k % 2});
        } else {
            // Near the bottom or the top: the trail runs off the chip.
            const bool bottom = k % 2 == 0;
            const double d = 1.5 + 1.8 * (k % 4);
            const int in = 40 + 10 * (k % 3), off = 10 + 15 * (k % 4);
            sc.stars.push_back({x, bottom ? d : 800.0 - d, flux(), bottom ? in : off, bottom ? off : in, 1 + k % 3});
        }
    }
    // At the left and right edges.
    sc.stars.push_back({2.4, 300.2, 1e7, 80, 80, 1});
    sc.stars.push_back({598.4, 500.7, 2e7, 100, 60, 2});
    return sc;
}

xovtest::Mosaic trails_pointing(const Scene& sc) {
    xovtest::Mosaic m;
    m.pointing = "T4";
    m.nchips = 1;
    m.ni = 600;
    m.nj = 800;
    add_trailed(m, sc.stars);
    return m;
}

// Forty saturated stars with their trails: an object within 3 pixels of at
// least 90 % of the cores in the chip's final list, and none on the trail
// between the two cores of a joined pair.
TEST(SaturatedTrails, EveryCoreOfAJoinedTrail) {
    TempDir dir;
    const Scene sc = forty_stars();
    ASSERT_EQ(sc.stars.size(), 40u);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), trails_pointing(sc)), 0);
    PipeRun pr(dir);
    // A threshold of 5 sky sigmas: the chip holds nothing but the saturated
    // stars, and the noise peaks found at the usual one sigma would stand
    // everywhere, between the cores too.
    const XovRun r = pr.run("set thresky 5\npipf 0\nT4_g\nauto\n1 0\nstop\n");
    ASSERT_TRUE(dir.exists("T4^1.pos")) << r.output;
    const std::vector<Entry> fin = entries(dir, "T4^1.pos");
    int found = 0;
    for (const Trailed& t : sc.stars) {
        int near = 0;
        for (const Entry& e : fin) near += near_core(e, t);
        found += near > 0;
        EXPECT_LE(near, 1) << "listed twice: the core " << t.x << ", " << t.y;
    }
    EXPECT_GE(found, 36) << dir.read("T4^1.pos");
    for (const auto& [a, b] : sc.joined) {
        const Trailed &lo = sc.stars[a], &hi = sc.stars[b];
        for (const Entry& e : fin) {
            const bool between = e.j > lo.y + 6.0 && e.j < hi.y - 6.0;
            const bool beside = e.i >= std::min(lo.x, hi.x) - 4.0 && e.i <= std::max(lo.x, hi.x) + 4.0;
            EXPECT_FALSE(between && beside) << "between the cores " << lo.x << ", " << lo.y << " and " << hi.x << ", " << hi.y
                                            << ": " << e.i << ", " << e.j << " (" << e.value << ")";
        }
    }
}

struct Place {
    double x, y;
};

using xovtest::Listed;

// A saturated star of 3e6 counts or more, its top cut at the saturation
// level, measures brighter than this (instrumental magnitudes, -2.5 log
// of the counts); the brightest ordinary star of the grid, 435,000 counts,
// measures about -14.1, and a star whose core the photometry has lost
// about -12.5.
constexpr double kSaturatedMag = -15.0;

// A piece of a trail measured as an object holds saturated pixels and
// measures brighter than this; the faint objects a photometry file may
// show beside a trail are noise peaks of the sky there (the chip is
// searched down to its noise everywhere), not pieces of the trail.
constexpr double kTrailPieceMag = -10.0;

// How a file lists the saturated stars of its chip: of the cores that lie
// on the chip in this filter, those with an object within 3 pixels (that
// measures as the star, in a photometry file), those with more than one,
// and the objects on a joined trail between its two cores, away from both
// and from every ordinary star (in a photometry file, those that measure
// as a piece of the trail).
struct Judged {
    int cores = 0, found = 0, placed = 0, twice = 0, between = 0;  // placed: an object within 3 pixels, however measured
    std::string lost;  // the cores not found, and the objects between
};

Judged judge(const std::vector<Listed>& got, const Scene& sc, const std::vector<Place>& core, int ni, int nj,
             const std::vector<Place>& ordinary = {}) {
    Judged r;
    const auto at = [](const Listed& e, const Place& p) { return std::hypot(e.x - p.x, e.y - p.y) <= 3.0; };
    for (const Place& p : core) {
        if (p.x < 0.5 || p.x > ni + 0.5 || p.y < 0.5 || p.y > nj + 0.5) continue;
        ++r.cores;
        int near = 0;
        bool star = false;
        for (const Listed& e : got) {
            if (!at(e, p)) continue;
            ++near;
            star = star || std::isnan(e.mag) || e.mag < kSaturatedMag;
        }
        r.found += star;
        r.placed += near > 0;
        r.twice += near > 1;
        if (near > 1) r.lost += " twice: core " + std::to_string(p.x) + "," + std::to_string(p.y);
        if (!star) r.lost += " core " + std::to_string(p.x) + "," + std::to_string(p.y) + (near > 0 ? " (measured faint)" : "");
    }
    for (const auto& [a, b] : sc.joined) {
        const Place &lo = core[a], &hi = core[b];
        const double half = sc.stars[a].width / 2.0 + 1.5;  // the trail's columns and the pixel beside them
        for (const Listed& e : got) {
            if (at(e, lo) || at(e, hi) || e.y <= lo.y || e.y >= hi.y) continue;
            if (!std::isnan(e.mag) && !(e.mag < kTrailPieceMag)) continue;
            if (e.x < std::min(lo.x, hi.x) - half || e.x > std::max(lo.x, hi.x) + half) continue;
            // An ordinary star that sits on the trail is a star.
            if (std::any_of(ordinary.begin(), ordinary.end(), [&](const Place& q) { return at(e, q); })) continue;
            ++r.between;
            r.lost += " between " + std::to_string(e.x) + "," + std::to_string(e.y);
        }
    }
    return r;
}

// The user's run: "pipe" at its default settings on two chips in g and r
// (r shifted by a few pixels, as dithered filters are, and summed into
// the finding image), each chip holding a grid of ordinary stars and forty
// saturated stars with their trails: on chip 1 the pairs stand 110 to 175
// rows apart, on chip 2 they are stars of 1.6e7 counts 11 to 17.5 rows
// apart.  Each filter's photometry file (in that filter's pixels) and the
// chip's position file list an object within 3 pixels of at least 90 % of
// the cores, measured as the star in the photometry, each core once, and
// nothing on a joined trail between its two cores.
TEST(SaturatedTrails, EveryCoreThroughThePipeline) {
    TempDir dir;
    const std::vector<Scene> scene = {forty_stars(), forty_stars(11.0, 0.5, 1.6e7)};
    xovtest::Mosaic m = xovtest::two_filters("T5", 2, 600, 800, 3.4, -2.3);
    xovtest::add_star_grid(m, 5, 6, 110.0, 120.0);
    for (int c = 1; c <= 2; ++c) add_trailed(m, scene[static_cast<std::size_t>(c - 1)].stars, c);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("pipe 0\nT5_g T5_r\nauto\n1 2\nstop\n");

    struct File {
        std::string name;
        int chip, filter;
    };
    const std::vector<File> files = {{"T5^1.pos", 1, 1}, {"T5^1g.phm", 1, 1}, {"T5^1r.phm", 1, 2},
                                     {"T5^2.pos", 2, 1}, {"T5^2g.phm", 2, 1}, {"T5^2r.phm", 2, 2}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(dir.exists(f.name)) << run.output;
        const Scene& sc = scene[static_cast<std::size_t>(f.chip - 1)];
        // The cores where this filter's chip shows them.
        std::vector<Place> core;
        for (const Trailed& t : sc.stars) {
            double ra = 0, dec = 0;
            Place p{};
            m.wcs(1, f.chip).sky(t.x, t.y, ra, dec);
            m.wcs(f.filter, f.chip).pixel(ra, dec, p.x, p.y);
            core.push_back(p);
        }
        // The grid's ordinary stars in this filter's pixels: one of them
        // sits on a joined trail.
        std::vector<Place> ordinary;
        for (const auto& st : m.stars) {
            Place q{};
            m.wcs(f.filter, f.chip).pixel(st.ra, st.dec, q.x, q.y);
            ordinary.push_back(q);
        }
        const bool phm = f.name.ends_with(".phm");
        const Judged j = judge(phm ? xovtest::phm_listed(dir, f.name) : xovtest::pos_listed(dir, f.name), sc, core, m.ni, m.nj, ordinary);
        EXPECT_GE(10 * j.found, 9 * j.cores)
            << j.found << " of " << j.cores << " cores (" << j.placed << " with an object within 3 pixels):" << j.lost;
        EXPECT_EQ(j.twice, 0) << j.lost;
        EXPECT_EQ(j.between, 0) << j.lost;
    }
}

}  // namespace
