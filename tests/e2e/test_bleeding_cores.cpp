// Saturated stars whose charge bleeds as a detector's full well makes it
// (each saturated run of a column spends its own excess in the wells above
// and below it, so trails taper away from the cores, two stars can share a
// column and a star can sit on another's trail), among ordinary stars
// placed at random, through the real program: "find" then "xovh" on one
// 16-bit frame with SATURATE, and "pipe" on two chips in two filters.  In
// every list at least 95 % of the saturated stars have an entry within 3
// pixels of their core, each star of a pair on one column its own; no core
// is listed twice; nothing bright stands on a trail between two cores; and
// the ordinary stars measure as on the same pixels without the saturated
// stars.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::Listed;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 560, kNj = 700;  // a frame, or a chip
constexpr int kWell = 60000;         // full well, the SATURATE card
constexpr double kDx = 3.4, kDy = -2.3;  // r's pixels from g's

// The groups of saturated stars on a frame: a star alone, or two stars on
// one column, the second `gap` rows above the first and `aside` columns to
// its right.  A flux of 0 is drawn from 3e6 to 3e7 counts (the first star
// of a star-on-trail group from 1.4e7 to 3e7, the star on its trail from
// 3e6 to 8e6), a gap of 0 from 8 to 25 rows (star on trail: 20 to 26), an
// aside below 0 from 0 to 3 columns.
enum class Kind { alone, pair, on_trail };
struct Group {
    const char* what;
    Kind kind;
    double flux1, flux2, gap, aside;
};

const std::vector<Group> kGroups = {
    // The reported cases: a pair given one entry between its cores and
    // neither core; a pair 9 rows apart that loses a star (here in either
    // order); a star on another's trail dropped.
    {"1.5e7 and 1.8e7, 15 rows apart", Kind::pair, 1.5e7, 1.8e7, 15.0, 0.0},
    {"1.3e7 and 4.6e6, 9 rows apart", Kind::pair, 1.3e7, 4.6e6, 9.0, 0.0},
    {"4.6e6 and 1.3e7, 9 rows apart", Kind::pair, 4.6e6, 1.3e7, 9.0, 0.0},
    {"7.1e6 26 rows along the trail of 1.4e7", Kind::on_trail, 1.4e7, 7.1e6, 26.0, 0.0},
    // Drawn.
    {"alone", Kind::alone, 0, 0, 0, 0},       {"alone", Kind::alone, 0, 0, 0, 0},
    {"alone", Kind::alone, 0, 0, 0, 0},       {"alone", Kind::alone, 0, 0, 0, 0},
    {"alone", Kind::alone, 0, 0, 0, 0},       {"alone", Kind::alone, 0, 0, 0, 0},
    {"alone", Kind::alone, 0, 0, 0, 0},       {"alone", Kind::alone, 0, 0, 0, 0},
    {"pair", Kind::pair, 0, 0, 0, -1},        {"pair", Kind::pair, 0, 0, 0, -1},
    {"pair", Kind::pair, 0, 0, 0, -1},        {"pair", Kind::pair, 0, 0, 0, -1},
    {"on a trail", Kind::on_trail, 0, 0, 0, -1}, {"on a trail", Kind::on_trail, 0, 0, 0, -1},
};

constexpr int kOrdinary = 60;  // ordinary stars of a frame, 3e3 to 4e5 counts

struct Place {
    double x, y;
};

struct SatStar {
    double x, y, flux;
    std::size_t group;  // in kGroups
};

// The stars of one frame (or chip, in the first filter's pixels).
struct Scene {
    std::vector<SatStar> sat;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // two stars of a group, lower core first
    std::vector<SatStar> ordinary;
};

// The groups stand in slots 36 columns apart, in two tiers of rows far
// enough apart that the trails of one tier do not reach the other, each
// slot taken by one group at most, in an order drawn from the seed; the
// ordinary stars at random, more than 10 pixels from every saturated core.
Scene scene(std::uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto flux = [&](double lo, double hi) { return std::exp(std::log(lo) + u(g) * (std::log(hi) - std::log(lo))); };
    std::vector<Place> slots;
    for (int tier = 0; tier < 2; ++tier)
        for (int b = 0; 30 + 36 * b <= kNi - 30; ++b) slots.push_back({30.0 + 36.0 * b, tier == 0 ? 0.27 * kNj : 0.70 * kNj});
    std::shuffle(slots.begin(), slots.end(), g);
    Scene sc;
    for (std::size_t k = 0; k < kGroups.size(); ++k) {
        const Group& gr = kGroups[k];
        const Place s = slots.at(k);
        const double x = s.x + 6.0 * u(g) + 0.17, y = s.y + 60.0 * (u(g) - 0.5) - (gr.kind == Kind::alone ? 0.0 : 12.0);
        const bool trail = gr.kind == Kind::on_trail;
        const double f1 = gr.flux1 > 0 ? gr.flux1 : trail ? flux(1.4e7, 3e7) : flux(3e6, 3e7);
        sc.sat.push_back({x, y, f1, k});
        if (gr.kind == Kind::alone) continue;
        const double f2 = gr.flux2 > 0 ? gr.flux2 : trail ? flux(3e6, 8e6) : flux(3e6, 3e7);
        const double gap = gr.gap > 0 ? gr.gap : trail ? 20.0 + 6.0 * u(g) : 8.0 + 17.0 * u(g);
        const double aside = gr.aside >= 0 ? gr.aside : trail ? 0.6 * u(g) : 3.0 * u(g);
        sc.pairs.emplace_back(sc.sat.size() - 1, sc.sat.size());
        sc.sat.push_back({x + aside, y + gap, f2, k});
    }
    while (sc.ordinary.size() < kOrdinary) {
        const double x = 15.0 + (kNi - 30) * u(g), y = 15.0 + (kNj - 30) * u(g), f = flux(3e3, 4e5);
        bool clear = true;
        for (const SatStar& s : sc.sat) clear = clear && std::hypot(x - s.x, y - s.y) > 10.0;
        if (clear) sc.ordinary.push_back({x, y, f, 0});
    }
    return sc;
}

// The stars of chip c of m: the ordinary ones, and the saturated ones too
// when `saturated`.
void add_scene(xovtest::Mosaic& m, int c, const Scene& sc, bool saturated) {
    for (const SatStar& s : sc.ordinary) {
        xovtest::SkyStar t;
        m.wcs(1, c).sky(s.x, s.y, t.ra, t.dec);
        t.flux = s.flux;
        m.stars.push_back(t);
    }
    if (!saturated) return;
    for (const SatStar& s : sc.sat) {
        xovtest::SaturatedStar t;
        m.wcs(1, c).sky(s.x, s.y, t.ra, t.dec);
        t.flux = s.flux;
        m.saturated.push_back(t);
    }
}

// Where a star of chip c (given in the first filter's pixels) stands in
// filter f's pixels.
Place in_filter(const xovtest::Mosaic& m, int f, int c, double x, double y) {
    double ra = 0, dec = 0;
    Place p{};
    m.wcs(1, c).sky(x, y, ra, dec);
    m.wcs(f, c).pixel(ra, dec, p.x, p.y);
    return p;
}

// A frame's pixels, row by row.
struct Pixels {
    int ni, nj;
    std::vector<int> v;
    int at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
};

// The two stars of a group stand on one saturated area: the pixels at the
// well join them along the column (or a column beside it).
bool joined(const Pixels& px, Place lo, Place hi) {
    for (int j = static_cast<int>(std::lround(lo.y)); j <= static_cast<int>(std::lround(hi.y)); ++j) {
        const double x = lo.x + (hi.x - lo.x) * (j - lo.y) / (hi.y - lo.y);
        const int i = static_cast<int>(std::lround(x));
        bool full = false;
        for (int d = -1; d <= 1; ++d) full = full || (i + d >= 1 && i + d <= px.ni && px.at(i + d, j) >= kWell);
        if (!full) return false;
    }
    return true;
}

// A magnitude brighter than this between two cores is a piece of trail
// (instrumental magnitudes, -2.5 log of the counts: 63,000 counts).
constexpr double kTrailMag = -12.0;

// A place as the messages give it.
std::string where(double x, double y) {
    char b[48];
    std::snprintf(b, sizeof b, "%.1f,%.1f", x, y);
    return b;
}

// A flux as the messages give it.
std::string counts(double flux) {
    char b[24];
    std::snprintf(b, sizeof b, "%.2g", flux);
    return b;
}

// How a list holds the saturated stars of its frame (cores in the list's
// pixels): the cores with an entry within 3 pixels, those with more than
// one, the members of pairs without an entry of their own (the cores of a
// pair stand 8 pixels apart or more, so no entry is within 3 pixels of
// both), and the
// entries on a trail between the two cores of a pair, away from both and
// from every star of the frame (measured brighter than kTrailMag in a
// photometry file; any entry in a position file).
struct Judged {
    int cores = 0, found = 0, twice = 0, pair_lost = 0, between = 0;
    std::string said;
};

Judged judge(const std::vector<Listed>& got, const Scene& sc, const std::vector<Place>& core, const std::vector<Place>& others,
             bool phm) {
    Judged r;
    r.cores = static_cast<int>(core.size());
    const auto near = [](const Listed& e, const Place& p, double d) { return std::hypot(e.x - p.x, e.y - p.y) <= d; };
    std::vector<int> n(core.size(), 0);
    for (std::size_t k = 0; k < core.size(); ++k) {
        for (const Listed& e : got) n[k] += near(e, core[k], 3.0);
        r.found += n[k] > 0;
        r.twice += n[k] > 1;
        const SatStar& s = sc.sat[k];
        if (n[k] != 1)
            r.said += "\n  core " + where(core[k].x, core[k].y) + " (" + kGroups[s.group].what + ", star of " + counts(s.flux) +
                      "): " + std::to_string(n[k]) + " entries";
    }
    for (const auto& [a, b] : sc.pairs) {
        r.pair_lost += (n[a] == 0) + (n[b] == 0);
        const Place &lo = core[a], &hi = core[b];
        for (const Listed& e : got) {
            if (near(e, lo, 3.0) || near(e, hi, 3.0) || e.y <= lo.y || e.y >= hi.y) continue;
            if (e.x < std::min(lo.x, hi.x) - 3.0 || e.x > std::max(lo.x, hi.x) + 3.0) continue;
            bool star = false;
            for (const Place& o : others) star = star || near(e, o, 3.0);
            if (star || (phm && !(e.mag < kTrailMag))) continue;
            ++r.between;
            r.said += "\n  between " + where(lo.x, lo.y) + " and " + where(hi.x, hi.y) + ": " + where(e.x, e.y) +
                      (phm ? " mag " + std::to_string(e.mag) : std::string());
        }
    }
    return r;
}

// The checks of the saturated stars on one list.
void expect_cores(const Judged& j) {
    EXPECT_GE(100 * j.found, 95 * j.cores) << j.found << " of " << j.cores << " cores found" << j.said;
    EXPECT_EQ(j.pair_lost, 0) << "stars of pairs without an entry of their own" << j.said;
    EXPECT_EQ(j.twice, 0) << "cores listed twice" << j.said;
    EXPECT_EQ(j.between, 0) << "entries between two cores" << j.said;
}

// The ordinary stars whose pixels, out to 30 pixels from them (the
// largest aperture, 41 pixels across in the pipeline, and the sky around
// it), are the same with and without the saturated stars: those that no
// saturated star's light or trail reaches, and that no ghost disc the
// program masks around a bright star covers.  The noise of the two frames
// is the same, pixel for pixel, so such a star measures the same on both
// but for the frame-wide figures the photometry takes (the FWHM, the
// sky's noise, the growth curves), which the saturated stars may move a
// little: within 3 sigma of its magnitude (from its S/N), and at least
// 0.03 mag (the files give magnitudes to 0.01; the frames of the pipeline
// differ by up to 0.02 today).  Each such star is listed on the frame with
// the saturated stars where it is listed without them.
struct Disc {
    double x, y, r;
};

struct Ordinary {
    int judged = 0, lost = 0, off = 0;
    std::string said;
};

Ordinary compare(const std::vector<Listed>& with, const std::vector<float>& with_sn, const std::vector<Listed>& plain,
                 const std::vector<Place>& stars, const Pixels& pw, const Pixels& pp, const std::vector<Disc>& ghosts) {
    Ordinary r;
    const auto entry = [](const std::vector<Listed>& l, const Place& p) {
        std::ptrdiff_t best = -1;
        for (std::size_t k = 0; k < l.size(); ++k)
            if (std::hypot(l[k].x - p.x, l[k].y - p.y) <= 1.5) best = static_cast<std::ptrdiff_t>(k);
        return best;
    };
    constexpr int kReach = 30;
    for (const Place& s : stars) {
        bool same = true;
        for (const Disc& g : ghosts) same = same && std::hypot(s.x - g.x, s.y - g.y) > g.r + kReach;
        const int i0 = static_cast<int>(std::lround(s.x)), j0 = static_cast<int>(std::lround(s.y));
        for (int j = std::max(1, j0 - kReach); j <= std::min(pw.nj, j0 + kReach) && same; ++j)
            for (int i = std::max(1, i0 - kReach); i <= std::min(pw.ni, i0 + kReach) && same; ++i) same = pw.at(i, j) == pp.at(i, j);
        if (!same) continue;
        const std::ptrdiff_t kp = entry(plain, s);
        if (kp < 0) continue;
        ++r.judged;
        const std::ptrdiff_t kw = entry(with, s);
        if (kw < 0) {
            ++r.lost;
            r.said += "\n  star " + where(s.x, s.y) + " not listed";
            continue;
        }
        const Listed &a = with[static_cast<std::size_t>(kw)], &b = plain[static_cast<std::size_t>(kp)];
        const double sn = with_sn[static_cast<std::size_t>(kw)];
        const double tol = std::max(sn > 0.0 ? 3.0 * 1.0857 / sn : 0.0, 0.03);
        if (!(std::fabs(a.mag - b.mag) <= tol)) {
            ++r.off;
            r.said += "\n  star " + where(s.x, s.y) + ": " + std::to_string(a.mag) + " against " + std::to_string(b.mag) +
                      " (tolerance " + std::to_string(tol) + ")";
        }
    }
    return r;
}

void expect_ordinary(const Ordinary& o) {
    EXPECT_GE(o.judged, 15) << "too few ordinary stars clear of the saturated ones";
    EXPECT_EQ(o.lost, 0) << o.said;
    EXPECT_EQ(o.off, 0) << o.said;
}

// The S/N of each object of a photometry file, in its order.
std::vector<float> phm_sn(const TempDir& dir, const std::string& name) {
    xov::PhmLoaded o = xovtest::load_phm(dir, name);
    o.err.resize(static_cast<std::size_t>(std::max(o.nob, 0)));
    return o.err;
}

// The ghost discs the pipeline masks around the bright stars of chip c,
// as its output gives them (in the first filter's pixels).
std::vector<Disc> ghost_discs(const std::string& output, int c) {
    static const std::regex line(R"(Chip\s+(\d+): adding ghost#\d+ .*ghost center:\s+(-?\d+)\s+(-?\d+)\s+radius\s+([0-9.]+))");
    std::vector<Disc> v;
    for (const std::string& l : xovtest::split_lines(output)) {
        std::smatch m;
        if (std::regex_search(l, m, line) && std::stoi(m[1]) == c) v.push_back({std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return v;
}

// A pointing of nchips chips in the first filter (or g and r), with and
// without the saturated stars; the same seed, so that the pixels the
// saturated stars do not reach are the same in both.
xovtest::Mosaic frames(const std::string& pointing, int nchips, int nfilters, const std::vector<Scene>& sc, bool saturated) {
    xovtest::Mosaic m = nfilters == 2 ? xovtest::two_filters(pointing, nchips, kNi, kNj, kDx, kDy) : xovtest::Mosaic{};
    m.pointing = pointing;
    m.nchips = nchips;
    m.ni = kNi;
    m.nj = kNj;
    m.saturate = kWell;
    m.sky = 1000.0;
    m.well_bleed = true;
    for (int c = 1; c <= nchips; ++c) add_scene(m, c, sc[static_cast<std::size_t>(c - 1)], saturated);
    return m;
}

Pixels pixels(const xovtest::Mosaic& m, int f, int c) { return {m.width(c), m.nj, xovtest::chip_pixels(m, f, c)}; }

// The fixture's own promises: every star on a trail stands on its
// neighbour's saturated area.
void expect_on_trails(const Scene& sc, const Pixels& px, const std::vector<Place>& core) {
    for (const auto& [a, b] : sc.pairs)
        if (kGroups[sc.sat[a].group].kind == Kind::on_trail) {
            EXPECT_TRUE(joined(px, core[a], core[b])) << "star at " << core[b].x << "," << core[b].y << " off the trail";
        }
}

// "find" then "xovh" on one 16-bit frame with SATURATE: the finder's
// position file and the photometry file.
TEST(BleedingCores, FindThenXovhListEachCoreOnce) {
    TempDir dir;
    const std::vector<Scene> sc = {scene(1)};
    const xovtest::Mosaic with = frames("F1", 1, 1, sc, true), plain = frames("F0", 1, 1, sc, false);
    const Pixels pw = pixels(with, 1, 1), pp = pixels(plain, 1, 1);
    for (const auto& [name, px] : {std::pair{"sat", &pw}, std::pair{"plain", &pp}}) {
        const Pixels* p = px;
        ASSERT_EQ(xovtest::write_fits(dir.file(std::string(name) + ".fits"),
                                      {{kNi, kNj, USHORT_IMG, {"SATURATE = 60000.0", "GAIN = 1.6", "RDNOISE = 5.0"},
                                        [p](int i, int j) { return p->at(i, j); }}}),
                  0);
    }
    std::vector<Place> core, others;
    for (const SatStar& s : sc[0].sat) core.push_back({s.x, s.y});
    for (const SatStar& s : sc[0].ordinary) others.push_back({s.x, s.y});
    others.insert(others.end(), core.begin(), core.end());
    expect_on_trails(sc[0], pw, core);

    // The frame's saturation level as adusat; a detection threshold of 5
    // sky sigmas (the noise peaks of the default threshold are no part of
    // what is judged).  "xovh" with the offered answers, no plot.
    const auto script = [](const std::string& f) {
        return "rdis 1 " + f + "\nfind 1 " + f + " c\n0\nxovh 1 " + f + " c 23\n\n\n\n\n\nn\nn\n";
    };
    const XovRun r = xovtest::run_xov(dir, "set adusat 60000\nset thresky 5\n" + script("sat") + script("plain") + "stop\n");
    for (const char* f : {"sat.pos", "sat.phm", "plain.phm"}) ASSERT_TRUE(dir.exists(f)) << f << "\n" << r.output;

    for (const bool phm : {false, true}) {
        SCOPED_TRACE(phm ? "sat.phm" : "sat.pos");
        const std::vector<Listed> got = phm ? xovtest::phm_listed(dir, "sat.phm") : xovtest::pos_listed(dir, "sat.pos");
        expect_cores(judge(got, sc[0], core, others, phm));
    }
    std::vector<Place> ordinary;
    for (const SatStar& s : sc[0].ordinary) ordinary.push_back({s.x, s.y});
    expect_ordinary(compare(xovtest::phm_listed(dir, "sat.phm"), phm_sn(dir, "sat.phm"), xovtest::phm_listed(dir, "plain.phm"),
                            ordinary, pw, pp, {}));
}

// "pipe" on two chips in g and r (r's pixels shifted by a few pixels, as
// dithered filters are), both filters summed for the finding: each chip's
// position file (g's pixels) and each filter's photometry file (that
// filter's pixels) judged as above; the same pointing without the
// saturated stars gives the ordinary stars' magnitudes.
TEST(BleedingCores, PipeListsEachCoreOnce) {
    // Each pointing in a folder of its own (the runs go side by side),
    // both asking the one catalogue stand-in.
    TempDir dir, dir0;
    const std::vector<Scene> sc = {scene(2), scene(3)};
    const xovtest::Mosaic with = frames("B1", 2, 2, sc, true), plain = frames("B0", 2, 2, sc, false);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), with), 0);
    ASSERT_EQ(xovtest::write_mosaic(dir0.path().string(), plain), 0);
    const xovtest::PipeRun pr(dir);
    const std::vector<XovRun> runs = xovtest::run_xov_many({{&dir, "pipe 0\nB1_g B1_r\nauto\n1 2\nstop\n", pr.env()},
                                                            {&dir0, "pipe 0\nB0_g B0_r\nauto\n1 2\nstop\n", pr.env()}},
                                                           2);
    for (int c = 1; c <= 2; ++c)
        for (int f = 1; f <= 2; ++f) {
            const Scene& s = sc[static_cast<std::size_t>(c - 1)];
            std::vector<Place> core, others, ordinary;
            for (const SatStar& t : s.sat) core.push_back(in_filter(with, f, c, t.x, t.y));
            for (const SatStar& t : s.ordinary) ordinary.push_back(in_filter(with, f, c, t.x, t.y));
            others = ordinary;
            others.insert(others.end(), core.begin(), core.end());
            const Pixels pw = pixels(with, f, c), pp = pixels(plain, f, c);
            expect_on_trails(s, pw, core);
            const std::string chip = "^" + std::to_string(c), filt = f == 1 ? "g" : "r";
            std::vector<std::string> names = {"B1" + chip + filt + ".phm"};
            if (f == 1) names.push_back("B1" + chip + ".pos");
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(dir.exists(name)) << runs[0].output;
                const bool phm = name.ends_with(".phm");
                const std::vector<Listed> got = phm ? xovtest::phm_listed(dir, name) : xovtest::pos_listed(dir, name);
                expect_cores(judge(got, s, core, others, phm));
            }
            const std::string pname = "B0" + chip + filt + ".phm", wname = "B1" + chip + filt + ".phm";
            SCOPED_TRACE(wname + " against " + pname);
            ASSERT_TRUE(dir0.exists(pname)) << runs[1].output;
            std::vector<Disc> ghosts;
            for (const Disc& d : ghost_discs(runs[0].output, c)) {
                const Place p = in_filter(with, f, c, d.x, d.y);
                ghosts.push_back({p.x, p.y, d.r});
            }
            expect_ordinary(compare(xovtest::phm_listed(dir, wname), phm_sn(dir, wname), xovtest::phm_listed(dir0, pname), ordinary, pw, pp,
                                    ghosts));
        }
}

}  // namespace
