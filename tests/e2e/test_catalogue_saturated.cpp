// Saturated stars that the catalogue service serves too, through the real
// program with the stand-in service: stars placed at random on two chips in
// two filters, bleeding along their columns as a detector's full well makes
// them (trails taper away from the cores; a pair on one column shares its
// trail; a star sits on another's trail).  "get*" lists each star of the
// answer once with its magnitude; "pipe" lists each saturated star once,
// at its core, in the saturated-star list, the chip's position file and
// each filter's photometry file (measured there), and object k is the same
// star in every photometry file of a chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"
#include "support/tychoanswer.h"

namespace {

using xovtest::Listed;
using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kChips = 2;
constexpr int kNi = 500, kNj = 600;
constexpr double kDx = 3.4, kDy = -2.3;  // r's pixels from g's

struct SatStar {
    double x, y;  // the core on the g chip
    double flux;
    double mag;   // the catalogue's magnitude (Tycho VT = BT, m = VT + 0.14)
};

// A saturated star of 3e6 to 3e7 counts measures brighter than this
// (instrumental magnitudes): its top is cut at the well, and its charge
// spilt along the column is measured with it only in part.
constexpr double kSaturatedMag = -14.0;

// The saturated stars of one chip, placed at random from the seed: six
// isolated stars on columns of their own, a pair on one column 8 to 25
// rows apart (the second up to 3 columns aside), and a star 20 to 30 rows
// along the trail of a star of 1.4e7 counts.
std::vector<SatStar> scene(std::uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto flux = [&](double lo, double hi) { return std::exp(std::log(lo) + u(g) * (std::log(hi) - std::log(lo))); };
    std::vector<SatStar> v;
    // Eight columns 50 pixels apart, in a shuffled order; each star or
    // group takes one, 0 to 10 columns right of it.
    std::vector<int> cols = {1, 2, 3, 4, 5, 6, 7, 8};
    std::shuffle(cols.begin(), cols.end(), g);
    const auto column = [&](std::size_t k) { return 50.0 * cols[k] + 10.0 * u(g) + 0.3; };
    for (std::size_t k = 0; k < 6; ++k) v.push_back({column(k), 120.0 + 360.0 * u(g), flux(3e6, 3e7), 0.0});
    const double xp = column(6), yp = 150.0 + 250.0 * u(g), gap = 8.0 + 17.0 * u(g);
    v.push_back({xp, yp, flux(3e6, 3e7), 0.0});
    v.push_back({xp + std::floor(4.0 * u(g)) + 0.2, yp + gap, flux(3e6, 3e7), 0.0});
    const double xt = column(7), yt = 150.0 + 250.0 * u(g);
    v.push_back({xt, yt, 1.4e7, 0.0});
    v.push_back({xt + 0.4, yt + 20.0 + 10.0 * u(g), flux(3e6, 8e6), 0.0});
    // Catalogue magnitudes: 9.2 at 3e7 counts, fainter by the flux ratio.
    for (SatStar& s : v) s.mag = 9.2 + 2.5 * std::log10(3e7 / s.flux);
    return v;
}

struct Pointing {
    xovtest::Mosaic m;
    std::vector<std::vector<SatStar>> stars;  // per chip
};

Pointing pointing(const std::string& name) {
    Pointing p;
    p.m = xovtest::two_filters(name, kChips, kNi, kNj, kDx, kDy);
    // Chips far enough apart that no chip's catalogue stars are within the
    // 300 pixels of another chip that a chip's search keeps.
    p.m.gap = 400;
    p.m.well_bleed = true;
    xovtest::add_star_grid(p.m, 4, 5, 110.0, 110.0);
    for (int c = 1; c <= kChips; ++c) {
        p.stars.push_back(scene(1000u + static_cast<std::uint32_t>(c)));
        for (const SatStar& s : p.stars.back()) {
            xovtest::SaturatedStar t;
            p.m.wcs(1, c).sky(s.x, s.y, t.ra, t.dec);
            t.flux = s.flux;
            p.m.saturated.push_back(t);
        }
    }
    return p;
}

// The Tycho-2 answer holding every saturated star of the pointing (each
// given by its place in the first chip's pixels).
std::string answer(const Pointing& p) {
    std::vector<xovtest::TycStar> cat;
    const xovtest::ChipWcs w1 = p.m.wcs(1, 1);
    for (int c = 1; c <= kChips; ++c)
        for (const SatStar& s : p.stars[static_cast<std::size_t>(c - 1)]) {
            double ra = 0, dec = 0, x = 0, y = 0;
            p.m.wcs(1, c).sky(s.x, s.y, ra, dec);
            w1.pixel(ra, dec, x, y);
            const double vt = s.mag - 0.14;
            cat.push_back({x, y, vt, vt});
        }
    return xovtest::tycho_answer(w1, cat);
}

// How a file lists the saturated stars of its chip: the entries within 3
// pixels of each core, and the cores whose entries do not measure as a
// saturated star (photometry files).
struct Count {
    int once = 0, twice = 0, none = 0, faint = 0;
    std::string said;
};

Count count(const std::vector<Listed>& got, const std::vector<SatStar>& stars, double dx, double dy, bool phm) {
    Count r;
    for (const SatStar& s : stars) {
        const double x = s.x + dx, y = s.y + dy;
        int near = 0;
        bool measured = false;
        std::string what;
        for (const Listed& e : got) {
            if (std::hypot(e.x - x, e.y - y) > 3.0) continue;
            ++near;
            measured = measured || e.mag < kSaturatedMag;
            what += " (" + std::to_string(e.x) + "," + std::to_string(e.y) + " mag " + std::to_string(e.mag) + ")";
        }
        r.once += near == 1;
        r.twice += near > 1;
        r.none += near == 0;
        if (phm && near > 0 && !measured) ++r.faint;
        if (near != 1 || (phm && !measured))
            r.said += "\n  core " + std::to_string(x) + "," + std::to_string(y) + ":" + (near == 0 ? " none" : what);
    }
    return r;
}

// "get*" on the first chip of g: the answer's stars of this chip each once
// in the list of stars on the chip, with its magnitude and its place.
TEST(CatalogueSaturated, GetStarListsEachStarOnce) {
    TempDir dir;
    const Pointing p = pointing("K1");
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), p.m), 0);
    const PipeRun pr(dir, {answer(p), "", false});
    const XovRun r = pr.run("pset igetstar 1\nset bsmag2 12\nrdis 1 K1_g^1\nget* 1\nstop\n");
    const int head = xovtest::find_out(r.lines, " #     RA         Dec      mag      Ipix    Jpix qkmask rad");
    ASSERT_GE(head, 0) << r.output;
    // The listed stars: number, RA, Dec, magnitude, I, J, radius.
    std::vector<Listed> listed;
    for (std::size_t k = static_cast<std::size_t>(head) + 1; k < r.lines.size(); ++k) {
        std::istringstream in(r.lines[k]);
        int n = 0;
        double ra = 0, dec = 0, mag = 0, x = 0, y = 0, rad = 0;
        if (!(in >> n >> ra >> dec >> mag >> x >> y >> rad) || n < 1) continue;
        listed.push_back({x, y, mag});
    }
    const std::vector<SatStar>& stars = p.stars[0];
    EXPECT_EQ(listed.size(), stars.size()) << r.output;
    for (const SatStar& s : stars) {
        int near = 0;
        for (const Listed& e : listed)
            if (std::hypot(e.x - s.x, e.y - s.y) <= 0.2) {
                ++near;
                EXPECT_NEAR(e.mag, s.mag, 0.011);
            }
        EXPECT_EQ(near, 1) << "star " << s.x << ", " << s.y << "\n" << r.output;
    }
}

// "pipe" on two chips in g and r, g alone for the finding, the catalogue
// serving every saturated star: each star once, at its core, in every list
// of its chip, measured in each photometry file; both photometry files of
// a chip hold the same objects in the same order.
TEST(CatalogueSaturated, PipeListsEachSaturatedStarOnce) {
    TempDir dir;
    const Pointing p = pointing("K2");
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), p.m), 0);
    const PipeRun pr(dir, {answer(p), "", false});
    const XovRun run = pr.run("pset igetstar 1\nset bsmag2 12\npipe 0\nK2_g K2_r\nauto\n1 0\nstop\n");
    for (int c = 1; c <= kChips; ++c) {
        SCOPED_TRACE("chip " + std::to_string(c));
        const std::vector<SatStar>& stars = p.stars[static_cast<std::size_t>(c - 1)];
        const std::string chip = "K2^" + std::to_string(c);
        // The catalogue stars came from the service, and the chip's ten
        // joined the saturated-star search.
        EXPECT_NE(run.output.find("  20 bright stars between mags   3.00 and  12.00"), std::string::npos) << run.output;
        EXPECT_GE(xovtest::find_out(run.lines, "  ++ 10 USNO/Tycho bright stars added, "), 0) << run.output;

        struct File {
            std::string name;
            double dx, dy;
            bool phm;
        };
        const std::vector<File> files = {{chip + "gsat.pos", 0.0, 0.0, false},
                                         {chip + ".pos", 0.0, 0.0, false},
                                         {chip + "g.phm", 0.0, 0.0, true},
                                         {chip + "r.phm", kDx, kDy, true}};
        for (const File& f : files) {
            SCOPED_TRACE(f.name);
            ASSERT_TRUE(dir.exists(f.name)) << run.output;
            const std::vector<Listed> got = f.phm ? xovtest::phm_listed(dir, f.name) : xovtest::pos_listed(dir, f.name);
            const Count n = count(got, stars, f.dx, f.dy, f.phm);
            EXPECT_EQ(n.twice, 0) << n.said;
            EXPECT_EQ(n.none, 0) << n.said;
            EXPECT_EQ(n.once, static_cast<int>(stars.size())) << n.said;
            EXPECT_EQ(n.faint, 0) << n.said;
        }

        // Object k is one object in both photometry files: each saturated
        // star, and each ordinary star of the chip that g lists (the
        // bright stars' discs hide many of them from the finding), has the
        // same number in g and in r.  The faint objects, noise peaks among
        // them, are centred afresh in each filter and are not judged here.
        const std::vector<Listed> g = xovtest::phm_listed(dir, chip + "g.phm"), r = xovtest::phm_listed(dir, chip + "r.phm");
        ASSERT_EQ(g.size(), r.size());
        const auto number = [](const std::vector<Listed>& l, double x, double y) {
            for (std::size_t k = 0; k < l.size(); ++k)
                if (std::hypot(l[k].x - x, l[k].y - y) <= 3.0) return static_cast<int>(k) + 1;
            return 0;
        };
        std::vector<std::pair<double, double>> truth;
        for (const SatStar& s : stars) truth.emplace_back(s.x, s.y);
        for (const xovtest::SkyStar& s : p.m.stars) {
            double x = 0, y = 0;
            p.m.wcs(1, c).pixel(s.ra, s.dec, x, y);
            if (x > 10 && x < kNi - 10 && y > 10 && y < kNj - 10 && number(g, x, y) > 0) truth.emplace_back(x, y);
        }
        std::string said;
        for (const auto& [x, y] : truth) {
            const int kg = number(g, x, y), kr = number(r, x + kDx, y + kDy);
            if (kg != kr) said += "\n  star " + std::to_string(x) + "," + std::to_string(y) + ": g #" + std::to_string(kg) +
                                  ", r #" + std::to_string(kr);
        }
        EXPECT_GT(truth.size(), stars.size());
        EXPECT_TRUE(said.empty()) << said;
    }
}

}  // namespace
