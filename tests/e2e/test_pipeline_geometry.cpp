// The survey pipeline on pointings of awkward geometry, through the real
// program and judged by its catalogues against the truth of each pointing:
// a second finding filter turned against the first, the repair pass on a
// turned pointing, a filter turned against world coordinates that leave
// the turn out, finding filters given with the position reference
// second or without it, reference stars saturated in the other filter,
// chips narrower or shorter than 400 pixels, and photometry runs whose
// position files are missing, whose control files must name only
// photometry files that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "photometry/phmread.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kPi = 3.14159265358979323846;

// Stars on a grid of `step` pixels over chip c of the first filter, each
// moved at random by up to a quarter step: isolated, bright (150 to 1500
// times the sky noise at their peak) and never near an edge.
void star_grid(xovtest::Mosaic& m, int c, double step, std::uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> jit(-0.25 * step, 0.25 * step), flux(3.0e4, 3.0e5);
    const xovtest::ChipWcs w = m.wcs(1, c);
    for (double y = step; y <= m.nj - step * 0.75; y += step)
        for (double x = step; x <= m.width(c) - step * 0.75; x += step) {
            double ra = 0, dec = 0;
            w.sky(x + jit(g), y + jit(g), ra, dec);
            m.stars.push_back({ra, dec, flux(g)});
        }
}

struct Place {
    double x, y;
};

// Whether p lies at least 12 pixels inside chip c.
bool inside(const xovtest::Mosaic& m, int c, const Place& p) {
    return p.x >= 12 && p.x <= m.width(c) - 12 && p.y >= 12 && p.y <= m.nj - 12;
}

// The truth of chip c in filter f: where each star stands on that chip,
// those at least 12 pixels inside it.
std::vector<Place> truth(const xovtest::Mosaic& m, int f, int c) {
    std::vector<Place> v;
    const xovtest::ChipWcs w = m.wcs(f, c);
    for (const xovtest::SkyStar& s : m.stars) {
        Place p{};
        w.pixel(s.ra, s.dec, p.x, p.y);
        if (inside(m, c, p)) v.push_back(p);
    }
    return v;
}

struct Catalogue {
    std::vector<Place> at;
    std::vector<float> mag;
};

// The objects of a photometry file with their positions as written: the
// whole 7-column fields of x and y (the program's own readers cut them to
// one decimal, to none from 1000 on).
Catalogue read_phm(const TempDir& dir, const std::string& name) {
    Catalogue c;
    std::ifstream in(dir.file(name));
    xov::PhmHead h;
    if (!xov::read_phm_head(in, h, "", 0)) return c;  // the file gives its step
    xov::PhmLoaded o;
    xov::PhmReadRule whole;
    whole.xlast = 12;
    whole.ylast = 19;
    xov::read_phm_objects(in, h, o, 100000, false, whole);
    for (int n = 0; n < o.nob; ++n) {
        c.at.push_back({o.ri[static_cast<std::size_t>(n)], o.rj[static_cast<std::size_t>(n)]});
        c.mag.push_back(o.rmag[static_cast<std::size_t>(n)]);
    }
    return c;
}

// The catalogue entry within 1 pixel of p, or -1.
int entry(const Catalogue& c, const Place& p) {
    for (std::size_t k = 0; k < c.at.size(); ++k)
        if (std::hypot(c.at[k].x - p.x, c.at[k].y - p.y) <= 1.0) return static_cast<int>(k);
    return -1;
}

// The share of the stars found within 1 pixel.
double found(const Catalogue& c, const std::vector<Place>& stars) {
    int n = 0;
    for (const Place& p : stars) n += entry(c, p) >= 0;
    return stars.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(stars.size());
}

// The share of the stars listed once: found within 1 pixel, with no
// second entry within 6 pixels (a copy of the star placed beside it).
double found_once(const Catalogue& c, const std::vector<Place>& stars) {
    int n = 0;
    for (const Place& p : stars) {
        int near = 0;
        for (const Place& q : c.at) near += std::hypot(q.x - p.x, q.y - p.y) <= 6.0;
        n += near == 1 && entry(c, p) >= 0;
    }
    return stars.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(stars.size());
}

using xovtest::named_files;

bool has(const XovRun& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// One working folder and one catalogue stand-in for all the pointings.
class PipelineGeometry : public xovtest::PipeFolderSuite<PipelineGeometry> {};

// The chip report of the pointing: .sta, .sta.check or .sta.CHECK.
std::string statistics(const TempDir& dir, const std::string& pointing) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(pointing + ".sta", 0) == 0 && n.find(".B") == std::string::npos) return dir.read(n);
    }
    return {};
}

// Filter r turned by 0.3 degrees about pixel (0, 0) of g and shifted by
// (3, -2): near the top of the 600 x 800 chip a star's r image stands 3 to
// 5 pixels from where the shift alone puts it.  The finding image adds r
// onto g through the whole transform the shift step measured, so that in
// the top quarter both catalogues list each star once, at its place, with
// one magnitude difference between the filters.
TEST_F(PipelineGeometry, SecondFindingFilterTurned) {
    xovtest::Mosaic m;
    m.pointing = "P4";
    m.nchips = 1;
    m.ni = 600;
    m.nj = 800;
    xovtest::MosaicFilter r;
    r.name = "r";
    const double t = (0.3) * kPi / 180.0, cx = m.ni / 2.0, cy = m.nj / 2.0;
    // The fixture turns about the reference pixel (cx, cy): the shift that
    // makes it a turn about (0, 0) followed by (3, -2).
    r.rot = 0.3;
    r.dx = 3.0 + cx * std::cos(t) - cy * std::sin(t) - cx;
    r.dy = -2.0 + cx * std::sin(t) + cy * std::cos(t) - cy;
    m.filters.push_back(r);
    star_grid(m, 1, 45.0, 11);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);

    const XovRun run = pr.run("pipe 0\nP4_g P4_r\nauto\n1 2\nstop\n");
    ASSERT_TRUE(dir.exists("P4^1g.phm")) << run.output;
    ASSERT_TRUE(dir.exists("P4^1r.phm")) << run.output;
    EXPECT_FALSE(has(run, "is ignored **")) << run.output;

    const Catalogue g = read_phm(dir, "P4^1g.phm"), rc = read_phm(dir, "P4^1r.phm");
    const std::vector<Place> tg = truth(m, 1, 1), tr = truth(m, 2, 1);
    ASSERT_EQ(tg.size(), tr.size());
    std::vector<Place> top_g, top_r;
    for (std::size_t k = 0; k < tg.size(); ++k) {
        if (tg[k].y < 600.0) continue;
        top_g.push_back(tg[k]);
        top_r.push_back(tr[k]);
    }
    ASSERT_GE(top_g.size(), 40u);
    EXPECT_GE(found_once(g, top_g), 0.9);
    EXPECT_GE(found_once(rc, top_r), 0.9);
    // Each star has one flux in both filters: its two magnitudes differ by
    // the same amount everywhere.
    std::vector<double> d;
    for (std::size_t k = 0; k < top_g.size(); ++k) {
        const int a = entry(g, top_g[k]), b = entry(rc, top_r[k]);
        if (a >= 0 && b >= 0) d.push_back(g.mag[static_cast<std::size_t>(a)] - rc.mag[static_cast<std::size_t>(b)]);
    }
    ASSERT_FALSE(d.empty());
    double mean = 0, var = 0;
    for (double v : d) mean += v / static_cast<double>(d.size());
    for (double v : d) var += (v - mean) * (v - mean) / static_cast<double>(d.size());
    EXPECT_LT(std::sqrt(var), 0.05) << mean;
}

// Where one star stands on chip c in the first filter (g) and in filter f.
struct Pair {
    Place g, f;
};

// The stars of chip c at least 12 pixels inside it in both filters.
std::vector<Pair> pairs(const xovtest::Mosaic& m, int f, int c) {
    std::vector<Pair> v;
    const xovtest::ChipWcs wg = m.wcs(1, c), wf = m.wcs(f, c);
    for (const xovtest::SkyStar& s : m.stars) {
        Pair p{};
        wg.pixel(s.ra, s.dec, p.g.x, p.g.y);
        wf.pixel(s.ra, s.dec, p.f.x, p.f.y);
        if (inside(m, c, p.g) && inside(m, c, p.f)) v.push_back(p);
    }
    return v;
}

// The share of the pairs found within 1 pixel in the second catalogue
// alone (both false) or in both.
double found_pairs(const Catalogue& g, const Catalogue& f, const std::vector<Pair>& v, bool both) {
    int n = 0;
    for (const Pair& p : v) n += entry(f, p.f) >= 0 && (!both || entry(g, p.g) >= 0);
    return v.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(v.size());
}

// Shifts found as needed on a pointing whose r is turned by 0.3 degrees:
// chip 2 of r has world coordinates 40 pixels off, its first match fails
// and the repair pass measures it again.  The repair moves the chip's
// lists onto r through the whole match, its rotation included, as the
// photometry stage moves those of the other chips: the repaired chip's
// catalogue lists its stars where r shows them.
TEST_F(PipelineGeometry, RepairPassTurnsTheLists) {
    xovtest::Mosaic m = xovtest::two_filters("P8", 3, 400, 600, 4.0, -3.0, 0.3);
    m.wrong_wcs = {{2, 2, 40.0, 0.0}};
    for (int c = 1; c <= m.nchips; ++c) star_grid(m, c, 60.0, 30u + static_cast<std::uint32_t>(c));
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);

    const XovRun run = pr.run("pset ichipsh 3\npipe 0\nP8_g P8_r\nauto\n1 2\nstop\n");
    EXPECT_TRUE(in_order(run.lines, {"   ***** WCS matching problem for Chip  2 filter  2 skipped, to be re done",
                                     "  #### repeating photometry for chip  2  filter  2"}))
        << run.output;
    EXPECT_FALSE(has(run, "STILL matching problem")) << run.output;
    // The repaired chip 2 as the chips matched at the first attempt.
    for (int c = 1; c <= m.nchips; ++c) {
        SCOPED_TRACE("chip " + std::to_string(c));
        const std::string stem = "P8^" + std::to_string(c);
        ASSERT_TRUE(dir.exists(stem + "r.phm")) << run.output;
        const Catalogue g = read_phm(dir, stem + "g.phm"), rc = read_phm(dir, stem + "r.phm");
        const std::vector<Pair> v = pairs(m, 2, c);
        ASSERT_GE(v.size(), 40u);
        EXPECT_GE(found_pairs(g, rc, v, false), 0.95);
        EXPECT_GE(found_pairs(g, rc, v, true), 0.95);
    }
}

// Shifts found as needed on a pointing whose r is turned by 1.5 degrees
// against g while r's world coordinates leave the turn out: the start
// shift from them is right at each chip's middle only, and on chips of
// 500 x 1800 pixels the turn moves the stars more than about 400 rows from
// the middle out of their search boxes, over 40 % of the reference stars.
// The stars found near the middle give the whole transform; searched
// again through it, the reference stars are found, the match holds and
// every chip is measured in r as in g.
TEST_F(PipelineGeometry, FilterTurnedAgainstUnturnedWorldCoordinates) {
    xovtest::Mosaic m = xovtest::two_filters("P13", 3, 500, 1800, 4.0, -3.0, 1.5);
    m.filters[1].unturned_wcs = true;
    for (int c = 1; c <= m.nchips; ++c) star_grid(m, c, 75.0, 50u + static_cast<std::uint32_t>(c));
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);

    const XovRun run = pr.run("pset ichipsh 3\npipe 0\nP13_g P13_r\nauto\n1 2\nstop\n");
    EXPECT_FALSE(has(run, "matching problem")) << run.output;
    EXPECT_FALSE(has(run, "not measured")) << run.output;
    for (int c = 1; c <= m.nchips; ++c) {
        SCOPED_TRACE("chip " + std::to_string(c));
        const std::string stem = "P13^" + std::to_string(c);
        // The match of r found the stars lost at first where the transform
        // of those found puts them, and holds.
        const std::string log = "P13_r" + std::to_string(c) + ".mat";
        EXPECT_FALSE(dir.exists(log + ".FAILED"));
        EXPECT_TRUE(dir.exists(log) && dir.read(log).find("searching again through it") != std::string::npos);
        ASSERT_TRUE(dir.exists(stem + "g.phm")) << run.output;
        EXPECT_TRUE(dir.exists(stem + "r.phm"));
        const Catalogue g = read_phm(dir, stem + "g.phm"), rc = read_phm(dir, stem + "r.phm");
        const std::vector<Pair> v = pairs(m, 2, c);
        ASSERT_GE(v.size(), 100u);
        EXPECT_GE(found(g, truth(m, 1, c)), 0.9);
        EXPECT_GE(found_pairs(g, rc, v, false), 0.9);
        EXPECT_GE(found_pairs(g, rc, v, true), 0.9);
    }
}

// The share of the stars of filter f found within 1 pixel that have a
// second entry where a copy stands when the two finding filters, g and r,
// are summed without the shift between them: within 1.5 pixels of the
// star's place moved by the difference between its places in r and in g,
// either way.
double copied(const Catalogue& c, const xovtest::Mosaic& m, int f) {
    int n = 0, nstars = 0;
    for (const xovtest::SkyStar& s : m.stars) {
        Place p{}, pg{}, pr{};
        m.wcs(f, 1).pixel(s.ra, s.dec, p.x, p.y);
        if (!inside(m, 1, p)) continue;
        ++nstars;
        if (entry(c, p) < 0) continue;
        m.wcs(1, 1).pixel(s.ra, s.dec, pg.x, pg.y);
        m.wcs(2, 1).pixel(s.ra, s.dec, pr.x, pr.y);
        bool copy = false;
        for (const double sign : {1.0, -1.0})
            for (const Place& e : c.at)
                copy = copy || std::hypot(e.x - (p.x + sign * (pr.x - pg.x)), e.y - (p.y + sign * (pr.y - pg.y))) <= 1.5;
        n += copy;
    }
    return nstars == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(nstars);
}

// The finding filters given with the position reference second ("2 1",
// as a user who puts the deepest filter first gives them): each star is
// found once in every filter's catalogue, at its place there, also when
// every filter is turned by 0.3 degrees more than the one before.
TEST_F(PipelineGeometry, ReferenceFilterSecondInTheFinding) {
    struct Case {
        const char* what;
        std::string pointing;
        double rot;     // degrees per filter
        int nfilters;
    };
    const std::vector<Case> cases = {
        {"shifted", "P9", 0.0, 2},
        {"turned by 0.3 degrees per filter", "P10", 0.3, 3},
    };
    const char* names[] = {"g", "r", "i"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m;
        m.pointing = c.pointing;
        m.nchips = 1;
        m.ni = 500;
        m.nj = 600;
        for (int f = 2; f <= c.nfilters; ++f) {
            xovtest::MosaicFilter b;
            b.name = names[f - 1];
            b.rot = c.rot * (f - 1);
            b.dx = f == 2 ? 5.0 : -4.0;
            b.dy = f == 2 ? -4.0 : 5.0;
            m.filters.push_back(b);
        }
        star_grid(m, 1, 50.0, 40u);
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        std::string images;
        for (int f = 1; f <= c.nfilters; ++f) images += " " + c.pointing + "_" + names[f - 1];
        const XovRun run = pr.run("pipe 0\n" + images + "\nauto\n2 1\nstop\n");
        EXPECT_GE(xovtest::find_end(run.lines, "  ++ the position reference, filter 1, goes first: its chip carries the finding image"), 0)
            << run.output;
        EXPECT_TRUE(in_order(run.lines, {"   ++ object finding using filters  1 2", "  *** summing filter images  1 2  for object finding"}))
            << run.output;
        for (int f = 1; f <= c.nfilters; ++f) {
            SCOPED_TRACE(names[f - 1]);
            const std::string phm = c.pointing + "^1" + names[f - 1] + ".phm";
            ASSERT_TRUE(dir.exists(phm)) << run.output;
            const Catalogue cat = read_phm(dir, phm);
            const std::vector<Place> t = truth(m, f, 1);
            ASSERT_GE(t.size(), 60u);
            EXPECT_GE(found(cat, t), 0.95);
            EXPECT_LE(copied(cat, m, f), 0.02);
        }
    }
}

// Names, sizes and times of the files in a folder, the program's own
// state files (xovdir.dat and the like) left out.
std::vector<std::string> listing(const TempDir& dir) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("xov", 0) != 0)
            v.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()) + " " +
                    std::to_string(e.last_write_time().time_since_epoch().count()));
    std::sort(v.begin(), v.end());
    return v;
}

// Finding filters without the position reference: every later stage
// would take the lists as lying on the reference filter's chip, so the
// pair is asked again before anything is written.
TEST_F(PipelineGeometry, FindingFiltersWithoutTheReferenceAskedAgain) {
    xovtest::Mosaic m;
    m.pointing = "P11";
    m.nchips = 1;
    m.ni = m.nj = 300;
    m.filters.push_back({});
    m.filters.back().name = "r";
    m.filters.push_back({});
    m.filters.back().name = "i";
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const std::vector<std::string> before = listing(dir);
    const XovRun run = pr.run("pipf 0\nP11_g P11_r P11_i\nauto\n2 0\n3 2\n");
    const std::string refused = " *** the position reference, filter 1, must be one of the finding filters ***";
    EXPECT_EQ(xovtest::occurrences(run.lines, refused), 2) << run.output;
    EXPECT_FALSE(has(run, "object finding using filters")) << run.output;
    const std::vector<std::string> after = listing(dir);
    EXPECT_EQ(after, before);
    for (const std::string& f : after)
        if (std::find(before.begin(), before.end(), f) == before.end()) ADD_FAILURE() << "written: " << f;
}

// Stars twice as bright in r as in g, shifts found as needed: of the five
// reference stars chosen on g, the two brightest saturate in r.  Their
// peaks say nothing of the match, so they are left out of its count: the
// other three agree, the match holds, the finding image sums both
// filters and r is measured.
TEST_F(PipelineGeometry, ReferenceStarsSaturatedInTheOtherFilter) {
    xovtest::Mosaic m;
    m.pointing = "P12";
    m.nchips = 1;
    m.ni = m.nj = 420;
    xovtest::MosaicFilter r;
    r.name = "r";
    r.dx = 5.0;
    r.dy = -4.0;
    r.flux = 2.0;
    m.filters.push_back(r);
    // A grid of 7 x 7 stars 55 pixels apart whose peaks stay below the
    // reference stars' lower limit in g, but for five: two that saturate
    // in r and three that do not.
    const xovtest::ChipWcs w = m.wcs(1, 1);
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b) {
            double flux = 3.0e4 + 5.0e3 * ((a * 3 + b) % 9);
            if ((a == 1 && b == 1) || (a == 5 && b == 5)) flux = 6.0e5;
            if ((a == 5 && b == 1) || (a == 3 && b == 3) || (a == 1 && b == 5)) flux = 2.5e5;
            double ra = 0, dec = 0;
            w.sky(45.0 + 55.0 * a + 0.37 * b, 45.0 + 55.0 * b + 0.23 * a, ra, dec);
            m.stars.push_back({ra, dec, flux});
        }
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);

    const XovRun run = pr.run("pset ichipsh 3\npipe 0\nP12_g P12_r\nauto\n1 2\nstop\n");
    const std::string log = dir.read("P12_r1.mat");
    EXPECT_EQ(xovtest::occurrences(xovtest::split_lines(log), " **peak saturated or below sky, not used"), 2) << log;
    EXPECT_EQ(log.find("match failed"), std::string::npos) << log;
    EXPECT_FALSE(has(run, "no shift known")) << run.output;
    EXPECT_FALSE(has(run, " not measured")) << run.output;
    EXPECT_TRUE(in_order(run.lines, {"  *** summing filter images  1 2  for object finding", "  ^^^^ wtav, weighted (unfixed) average "}))
        << run.output;
    ASSERT_TRUE(dir.exists("P12^1r.phm")) << run.output;
    const Catalogue g = read_phm(dir, "P12^1g.phm"), rc = read_phm(dir, "P12^1r.phm");
    const std::vector<Pair> v = pairs(m, 2, 1);
    ASSERT_GE(v.size(), 45u);
    EXPECT_GE(found_pairs(g, rc, v, true), 0.95);
}

// Chips under 400 pixels in one direction: a 280-column chip beside a
// 600-column one, and a pointing of 380-row chips in two filters.  Every
// chip is measured and finds its stars; no sky of -99999 is used or shown
// (the 280-column chip is too narrow for the sky of row strips between
// 50-column margins).
TEST_F(PipelineGeometry, ChipsUnder400Pixels) {
    struct Case {
        const char* what;
        std::string pointing;
        std::vector<int> widths;
        int ni, nj, nfilters;
        std::string finding;
    };
    const std::vector<Case> cases = {
        {"280 columns beside 600", "P5", {280, 600}, 600, 500, 1, "1 0"},
        {"380 rows", "P6", {}, 500, 380, 2, "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Mosaic m;
        m.pointing = c.pointing;
        m.nchips = 2;
        m.widths = c.widths;
        m.ni = c.ni;
        m.nj = c.nj;
        if (c.nfilters == 2) {
            xovtest::MosaicFilter r;
            r.name = "r";
            r.dx = 5.0;
            r.dy = -3.0;
            m.filters.push_back(r);
        }
        for (int chip = 1; chip <= m.nchips; ++chip) star_grid(m, chip, 40.0, 20u + static_cast<std::uint32_t>(chip));
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        std::string images = c.pointing + "_g";
        if (c.nfilters == 2) images += " " + c.pointing + "_r";
        const XovRun run = pr.run("pipe 0\n" + images + "\nauto\n" + c.finding + "\nstop\n");
        EXPECT_FALSE(has(run, "zero check")) << run.output;
        EXPECT_FALSE(has(run, "-99999")) << run.output;
        const std::string sta = statistics(dir, c.pointing);
        EXPECT_FALSE(sta.empty());
        EXPECT_EQ(sta.find("-99999"), std::string::npos) << sta;
        for (int chip = 1; chip <= m.nchips; ++chip) {
            for (int f = 1; f <= c.nfilters; ++f) {
                SCOPED_TRACE("chip " + std::to_string(chip) + " filter " + std::to_string(f));
                const std::string phm = c.pointing + "^" + std::to_string(chip) + (f == 1 ? "g" : "r") + ".phm";
                ASSERT_TRUE(dir.exists(phm)) << run.output;
                EXPECT_EQ(dir.read(phm).find("-99999"), std::string::npos);
                EXPECT_GE(found(read_phm(dir, phm), truth(m, f, chip)), 0.8);
            }
        }
    }
}

// "piph" needs the position files of an earlier finding run.  Without any,
// no photometry file is written and no control file either; with those of
// chip 1 only, chip 1's control file names its two photometry files and
// chip 2 has none; a line says which chips have none.  A filter whose
// photometry file is missing is left out of the control file.
TEST_F(PipelineGeometry, ControlFilesNameOnlyPhotometryThatExists) {
    xovtest::Mosaic m;
    m.pointing = "P7";
    m.nchips = 2;
    m.ni = m.nj = 400;
    xovtest::MosaicFilter r;
    r.name = "r";
    r.dx = 6.0;
    r.dy = -4.0;
    m.filters.push_back(r);
    xovtest::add_star_grid(m, 4, 4, 55.0, 55.0);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    // Every control file names files that exist.
    auto names_existing = [&](const std::string& hdr) {
        const std::vector<std::string> names = named_files(dir.read(hdr));
        EXPECT_FALSE(names.empty()) << hdr;
        for (const std::string& n : names) EXPECT_TRUE(dir.exists(n + ".phm")) << hdr << ": " << n;
        return names;
    };

    XovRun run = pr.run("piph 0\nP7_g P7_r\nauto\nstop\n");
    for (const char* f : {"P7^1g.phm", "P7^1r.phm", "P7_1.hdr", "P7_2.hdr"}) EXPECT_FALSE(dir.exists(f)) << f;
    EXPECT_TRUE(in_order(run.lines, {"  *** chip 1: no photometry file written; no control file",
                                     "  *** chip 2: no photometry file written; no control file",
                                     "  *** no control file for chips: 1 2"}))
        << run.output;

    run = pr.run("pipf 1 0\nP7_g P7_r\nauto\n1 2\npiph 0\nP7_g P7_r\nauto\nstop\n");
    ASSERT_TRUE(dir.exists("P7_1.hdr")) << run.output;
    EXPECT_EQ(names_existing("P7_1.hdr"), (std::vector<std::string>{"P7^1r", "P7^1g"}));
    EXPECT_FALSE(dir.exists("P7_2.hdr"));
    EXPECT_TRUE(in_order(run.lines, {"  *** chip 2: no photometry file written; no control file",
                                     "  *** no control file for chips: 2"}))
        << run.output;

    // r added again to a chip whose g photometry has gone: the control file
    // names r alone.
    std::filesystem::remove(dir.file("P7^1g.phm"));
    run = pr.run("pipa 1 0\nP7_g\nP7_r\n2 1\n2 1\nauto\nstop\n");
    EXPECT_TRUE(in_order(run.lines, {"  +++ chip 1 filter 1 (g): no photometry file, left out of the control file"}))
        << run.output;
    EXPECT_EQ(names_existing("P7_1.hdr"), (std::vector<std::string>{"P7^1r"}));
    const std::vector<std::string> hdr = xovtest::split_lines(dir.read("P7_1.hdr"));
    ASSERT_GE(hdr.size(), 3u);
    EXPECT_EQ(hdr[2].substr(0, 6), " 1  r ") << hdr[2];
}

}  // namespace
