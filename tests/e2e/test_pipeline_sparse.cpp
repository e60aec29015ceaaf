// The survey pipeline on a sparse field: a few stars a chip, too few for
// the matches between filters to be trusted.  Every filter's objects stand
// within a pixel of their stars and carry their magnitudes: a filter whose
// match is refused is placed by its world coordinates, never by a
// transform fitted to one or two stars nor by another chip's; a line says
// which chip's match was refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kChips = 3;
constexpr int kSide = 400, kTall = 1200;

// Three chips of 400 x 1200 in g and r (r shifted by (6, -3) pixels, its
// world coordinates right), each with n stars at random places no two
// within 40 pixels, of lo to hi counts.
xovtest::Mosaic sparse(const std::string& name, int n, std::uint32_t seed, double lo, double hi) {
    xovtest::Mosaic m = xovtest::two_filters(name, kChips, kSide, kTall, 6.0, -3.0);
    m.sky = 1000.0;
    m.gain = 1.0;
    std::mt19937 g(seed);
    for (int c = 1; c <= kChips; ++c) {
        std::vector<std::pair<double, double>> placed;
        xovtest::scatter_stars(m, c, g, placed, static_cast<std::size_t>(n), {25.0, kSide - 25.0, 25.0, kTall - 25.0, 40.0, lo, hi, 1000});
    }
    return m;
}

using Entry = xovtest::Listed;

// The measured entries of a photometry file.
std::vector<Entry> measured(const TempDir& dir, const std::string& name) {
    std::vector<Entry> v = xovtest::phm_listed(dir, name);
    std::erase_if(v, [](const Entry& e) { return e.mag >= 99.0; });
    return v;
}

// Judges filter f's photometry of chip c against the truth: every star is
// measured within a pixel of where this filter shows it, at its magnitude
// within its noise (after the file's zero point, the median offset), and
// no measured entry stands away from every star.
void judge(const TempDir& dir, const xovtest::Mosaic& m, int f, int c, const XovRun& run) {
    const std::string name = m.pointing + "^" + std::to_string(c) + m.filters[static_cast<std::size_t>(f - 1)].name + ".phm";
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.exists(name)) << run.output;
    const std::vector<Entry> cat = measured(dir, name);
    const xovtest::ChipWcs w1 = m.wcs(1, c), wf = m.wcs(f, c);
    struct Hit {
        double flux, mag;
    };
    std::vector<Hit> hits;
    std::vector<std::pair<double, double>> places;
    int stars = 0;
    for (const xovtest::SkyStar& s : m.stars) {
        double x = 0, y = 0;
        w1.pixel(s.ra, s.dec, x, y);
        if (x < 1 || x > m.ni || y < 1 || y > m.nj) continue;  // another chip's star
        wf.pixel(s.ra, s.dec, x, y);
        places.emplace_back(x, y);
        if (x < 12 || x > m.ni - 12 || y < 12 || y > m.nj - 12) continue;
        ++stars;
        const auto at = std::find_if(cat.begin(), cat.end(), [&](const Entry& e) { return std::hypot(e.x - x, e.y - y) <= 1.0; });
        EXPECT_NE(at, cat.end()) << "star at " << x << " " << y << " not measured within a pixel\n" << run.output;
        if (at != cat.end()) hits.push_back({s.flux, at->mag});
    }
    ASSERT_GE(stars, 4);
    ASSERT_GE(hits.size(), 3u);
    std::vector<double> off;
    for (const Hit& h : hits) off.push_back(h.mag + 2.5 * std::log10(h.flux));
    std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2), off.end());
    const double zero = off[off.size() / 2];
    // No bright entry (of 10,000 counts or more; the stars have 30,000 and
    // more) away from every star: a star measured at another's place.
    for (const Entry& e : cat) {
        if (e.mag > zero - 2.5 * std::log10(1e4)) continue;
        const bool near = std::any_of(places.begin(), places.end(), [&](const auto& p) { return std::hypot(e.x - p.first, e.y - p.second) <= 3.0; });
        EXPECT_TRUE(near) << "entry at " << e.x << " " << e.y << " (" << e.mag << ") is no star's";
    }
    for (const Hit& h : hits) {
        // The noise of an aperture of about 300 pixels on a sky of 1000 at a
        // gain of 1 (5 e- read noise).
        const double sigma = 1.0857 * std::sqrt(h.flux + 300.0 * 1025.0) / h.flux;
        EXPECT_NEAR(h.mag + 2.5 * std::log10(h.flux), zero, std::max(0.05, 4.0 * sigma)) << "star of " << h.flux << " counts";
    }
}

// Sparse fields of 5 and 8 stars a chip, on which the matches between
// the filters fail or rest on a few stars: "pipe" finding in both filters
// and in g alone, with the shifts found before the finding and as they are
// needed.
TEST(PipelineSparse, FewStarsPlacedByWorldCoordinates) {
    struct Case {
        const char* what;
        std::string pointing;
        int stars;
        double lo, hi;       // the stars' counts
        std::string script;  // the run
        bool placed;         // some chip's match is refused: a line says so
        int filters = 2;     // 3: i added by "pipa"
    };
    const std::vector<Case> cases = {
        {"8 stars a chip, pipe", "S1", 8, 5e3, 1e5, "pipe 0\nS1_g S1_r\nauto\n1 2\n", false},
        {"5 stars a chip, pipe", "S2", 5, 2e3, 3e4, "pipe 0\nS2_g S2_r\nauto\n1 2\n", true},
        {"8 stars a chip, pipe finding in g alone", "S3", 8, 5e3, 1e5, "pipe 0\nS3_g S3_r\nauto\n1 0\n", false},
        {"8 stars a chip, shifts found as needed", "S4", 8, 5e3, 1e5, "pset ichipsh 3\npipe 0\nS4_g S4_r\nauto\n1 2\n", true},
        {"5 stars a chip, pipe, then i added by pipa", "S5", 5, 2e3, 3e4,
         "pipe 0\nS5_g S5_r\nauto\n1 2\npipa 0\nS5_g S5_r\nS5_i\n2 1 3\n2 1 2\nauto\n", true, 3},
    };
    TempDir dir;
    PipeRun pr(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m = sparse(c.pointing, c.stars, 901u, c.lo, c.hi);
        if (c.filters == 3) {
            xovtest::MosaicFilter i;
            i.name = "i";
            i.dx = -5.0;
            i.dy = 4.0;
            m.filters.push_back(i);
        }
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const XovRun run = pr.run(c.script + "stop\n");
        for (int ch = 1; ch <= kChips; ++ch)
            for (int f = 1; f <= c.filters; ++f) judge(dir, m, f, ch, run);
        if (c.placed) {
            EXPECT_GE(xovtest::occurrences(run.lines, "placed by its world coordinates"), 1) << run.output;
        }
    }
}

}  // namespace
