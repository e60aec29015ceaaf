// The reference star taken by Enter in "xovh" (with one PSF sector and
// without), "auph" and "aucp", the PSF stamps "galf" cuts from it, and the
// stars "aref" keeps: 16-bit frames (SATURATE 65535) whose saturated stars
// bleed along their columns (two share a column, a faint star sits on a
// trail), on a sky of 1000 and of 33,000, and a field without saturation
// whose cosmic-ray hits peak above every star.  Every reference question
// answered with Enter, the reference is a real, unsaturated star: the .phm
// FWHM is the stars' own within 10 %, the stars come out as stars, and the
// PSF stamps hold a star, not a hit; so too with settings that take every
// S/N from the largest aperture or shorten every growth curve (ise 30,
// der1x 0.5, rmaxids 0, itercen 1).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/xovarm.h"
#include "photometry/phmread.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::phm_fwhm;
using xovtest::phm_refs;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 320;
constexpr double kSigma = 1.5;                                 // every star's Gaussian sigma
constexpr double kFwhm = 2.3548200450309493 * kSigma;          // 3.53 px
constexpr double kWell = 65535.0, kReadNoise = 5.0;            // full well (16 bits), read noise
constexpr double kStarArea = 2.0 * std::numbers::pi * kSigma * kSigma;

enum class Kind { star, saturated, galaxy, hit, trailstar };

struct Thing {
    double x, y;
    Kind kind;
    double amount;  // flux (stars, galaxies), energy per pixel (hits)
    int len = 1;    // a hit's pixels, along I or along J
    bool along = false;
};

struct Scene {
    const char* what;
    double sky;
    bool saturated;  // saturated stars with trails
    bool hits;       // cosmic-ray hits
    double pmin, pmax;  // the unsaturated stars' peaks above the sky
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.what; }

// The share of a Gaussian of sigma kSigma centred on c falling on pixel k.
double share(int k, double c) {
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-(u - c) / (kSigma * std::numbers::sqrt2)); };
    return cdf(k + 0.5) - cdf(k - 0.5);
}

// A 6 x 6 grid, 48 px apart, of stars with peaks from pmin to pmax; three
// saturated stars (two in one column, 48 px apart) and a faint star on a
// trail, two exponential galaxies, and six cosmic-ray hits between the
// grid places, of 1 to 3 pixels, the brightest far above every star.
std::vector<Thing> scene_things(const Scene& s) {
    std::vector<Thing> v;
    int nstar = 0;
    for (int k = 0; k < 36; ++k) {
        const double x = 40 + 48 * (k % 6) + 0.37 * std::sin(1.7 * k), y = 40 + 48 * (k / 6) + 0.41 * std::cos(2.3 * k);
        if (s.saturated && (k == 7 || k == 13 || k == 28)) {
            v.push_back({x, y, Kind::saturated, k == 13 ? 6.0e6 : k == 7 ? 4.0e6 : 3.0e6});
            if (k == 28) v.push_back({x + 0.3, y + 13.2, Kind::trailstar, 4000.0 * kStarArea});
            continue;
        }
        if (k == 9 || k == 26) {
            v.push_back({x, y, Kind::galaxy, 3.0e5});
            continue;
        }
        // The peaks in a scrambled order over the grid.
        const double f = static_cast<double>((nstar++ * 11) % 31) / 30.0;
        v.push_back({x, y, Kind::star, s.pmin * std::pow(s.pmax / s.pmin, f) * kStarArea});
    }
    if (s.hits) {
        const double e[] = {26000, 40000, 21000, 17000, 9000, 24000};
        const int len[] = {1, 2, 3, 1, 2, 1};
        const double place[][2] = {{64, 64}, {208, 112}, {112, 208}, {256, 256}, {160, 160}, {256, 64}};
        for (int k = 0; k < 6; ++k) v.push_back({place[k][0], place[k][1], Kind::hit, e[k], len[k], k % 2 == 0});
    }
    return v;
}

// The picture: sky, stars (pixel-integrated Gaussians), galaxies (5 x 5
// points a pixel), the noise of the counts and of the read-out, the hits;
// then every pixel above the full well spends its excess in the column,
// half up and half down, filling the wells it meets; values rounded and
// kept within 0..65535.
std::vector<int> scene_picture(const Scene& s, const std::vector<Thing>& things) {
    std::vector<double> im(static_cast<std::size_t>(kSide * kSide), s.sky);
    const auto at = [&](int i, int j) -> double& { return im[static_cast<std::size_t>((j - 1) * kSide + i - 1)]; };
    for (const Thing& t : things) {
        if (t.kind == Kind::hit) continue;
        const int i0 = static_cast<int>(t.x), j0 = static_cast<int>(t.y);
        if (t.kind == Kind::galaxy) {
            constexpr double h = 2.5;
            const double c0 = t.amount / (2.0 * std::numbers::pi * h * h);
            for (int j = j0 - 30; j <= j0 + 30; ++j)
                for (int i = i0 - 30; i <= i0 + 30; ++i) {
                    double sum = 0.0;
                    for (int q = 0; q < 5; ++q)
                        for (int u = 0; u < 5; ++u) sum += std::exp(-std::hypot(i - 0.5 + (u + 0.5) / 5 - t.x, j - 0.5 + (q + 0.5) / 5 - t.y) / h);
                    at(i, j) += c0 * sum / 25.0;
                }
            continue;
        }
        for (int j = j0 - 20; j <= j0 + 20; ++j)
            for (int i = i0 - 20; i <= i0 + 20; ++i)
                if (i >= 1 && j >= 1 && i <= kSide && j <= kSide) at(i, j) += t.amount * share(i, t.x) * share(j, t.y);
    }
    std::mt19937 gen(123);
    std::normal_distribution<double> g(0.0, 1.0);
    for (double& v : im) v += std::sqrt(v + kReadNoise * kReadNoise) * g(gen);
    for (const Thing& t : things) {
        if (t.kind != Kind::hit) continue;
        for (int m = 0; m < t.len; ++m) at(static_cast<int>(t.x) + (t.along ? m : 0), static_cast<int>(t.y) + (t.along ? 0 : m)) += t.amount;
    }
    for (int i = 1; i <= kSide; ++i)
        for (int j = 1; j <= kSide; ++j) {
            const double ex = at(i, j) - kWell;
            if (ex <= 0.0) continue;
            at(i, j) = kWell;
            double up = 0.5 * ex, down = 0.5 * ex;
            for (int k = j + 1; k <= kSide && up > 0.0; ++k) {
                const double put = std::min(std::max(kWell - at(i, k), 0.0), up);
                at(i, k) += put;
                up -= put;
            }
            for (int k = j - 1; k >= 1 && down > 0.0; --k) {
                const double put = std::min(std::max(kWell - at(i, k), 0.0), down);
                at(i, k) += put;
                down -= put;
            }
        }
    std::vector<int> out(im.size());
    for (std::size_t k = 0; k < im.size(); ++k) out[k] = static_cast<int>(std::lround(std::clamp(im[k], 0.0, kWell)));
    return out;
}

// The frame as name.fits (16-bit unsigned, SATURATE 65535) and every
// thing as name.pos, in J order; returns the things in list order.
std::vector<Thing> write_scene(const TempDir& dir, const Scene& s, const std::string& name, std::vector<int>& pix) {
    std::vector<Thing> things = scene_things(s);
    pix = scene_picture(s, things);
    std::stable_sort(things.begin(), things.end(), [](const Thing& a, const Thing& b) { return std::lround(a.y) < std::lround(b.y); });
    const auto px = [&](int i, int j) { return pix[static_cast<std::size_t>((j - 1) * kSide + i - 1)]; };
    EXPECT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{kSide, kSide, USHORT_IMG, {"SATURATE = 65535"}, px}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const Thing& t : things) {
        const int i = static_cast<int>(std::lround(t.x)), j = static_cast<int>(std::lround(t.y));
        entries.push_back({i, j, 0, px(i, j)});
    }
    std::string heading = s.what;
    heading.resize(60, ' ');
    dir.write(name + ".pos", xovtest::pos_text(heading, entries));
    return things;
}

// The stars a clean frame would class as stars: unsaturated, no
// saturated pixel within 12 px, no hit within 20 px.
std::vector<char> judged(const std::vector<Thing>& things, const std::vector<int>& pix) {
    std::vector<char> v;
    for (const Thing& t : things) {
        bool ok = t.kind == Kind::star;
        const int i0 = static_cast<int>(std::lround(t.x)), j0 = static_cast<int>(std::lround(t.y));
        for (int j = std::max(1, j0 - 12); ok && j <= std::min(kSide, j0 + 12); ++j)
            for (int i = std::max(1, i0 - 12); ok && i <= std::min(kSide, i0 + 12); ++i)
                ok = pix[static_cast<std::size_t>((j - 1) * kSide + i - 1)] < kWell;
        for (const Thing& h : things)
            if (ok && h.kind == Kind::hit) ok = std::hypot(h.x - t.x, h.y - t.y) > 20.0;
        v.push_back(ok ? 1 : 0);
    }
    return v;
}

// What a photometry file of the scene says: its objects, the thing drawn
// nearest each, and its one reference star (0 when the checks failed).
struct Judged {
    xov::PhmLoaded o;
    std::vector<std::size_t> thing;
    int ref = 0;
};

// The photometry file `file`: one reference star, a real unsaturated star,
// the .phm FWHM the stars' own within 10 %, and at least 90 % of the stars
// judged clean in class 3.
Judged judge_file(const TempDir& dir, const std::string& file, const std::vector<Thing>& things, const std::vector<char>& judge,
                  const std::string& output) {
    Judged j;
    EXPECT_TRUE(dir.exists(file)) << output;
    if (!dir.exists(file)) return j;
    const std::string text = dir.read(file);

    // Each object of the file is the thing drawn nearest its centre.
    j.o = xovtest::load_phm(dir, file);
    const xov::PhmLoaded& o = j.o;
    EXPECT_EQ(o.nob, static_cast<int>(things.size()));
    if (o.nob != static_cast<int>(things.size())) return j;
    std::vector<std::size_t>& thing = j.thing;
    thing.assign(things.size(), 0);
    for (std::size_t k = 0; k < things.size(); ++k)
        for (std::size_t m = 0; m < things.size(); ++m)
            if (std::hypot(things[m].x - o.ri[k], things[m].y - o.rj[k]) < std::hypot(things[thing[k]].x - o.ri[k], things[thing[k]].y - o.rj[k]))
                thing[k] = m;

    // One reference star, a real unsaturated star.
    const std::vector<int> refs = phm_refs(text);
    EXPECT_EQ(refs.size(), 1u) << text.substr(0, 240) << output;
    if (refs.size() != 1u) return j;
    const int ref = refs[0];
    EXPECT_TRUE(ref >= 1 && ref <= o.nob) << ref;
    if (!(ref >= 1 && ref <= o.nob)) return j;
    const Thing& star = things[thing[static_cast<std::size_t>(ref - 1)]];
    EXPECT_EQ(star.kind, Kind::star) << "reference " << ref << " at " << star.x << " " << star.y;
    EXPECT_NEAR(phm_fwhm(text), kFwhm, 0.1 * kFwhm) << text.substr(0, 240);

    // The stars come out as stars.
    int n = 0, stars = 0;
    for (std::size_t k = 0; k < things.size(); ++k) {
        if (judge[thing[k]] == 0) continue;
        ++n;
        stars += o.icl[k] == 3;
    }
    EXPECT_GE(n, 20);
    EXPECT_GE(10 * stars, 9 * n) << stars << " of " << n << " stars in class 3";
    j.ref = ref;
    return j;
}

// peak / sum within 6 px of the centre of a 41 x 41 cut-out centred on
// pixel (21, 21): about 0.07 for these stars, 0.3 and more for a hit.
double peak_share(const std::vector<double>& cut) {
    double sum = 0.0, peak = 0.0;
    for (int b = 1; b <= 41; ++b)
        for (int a = 1; a <= 41; ++a) {
            if ((a - 21) * (a - 21) + (b - 21) * (b - 21) > 36) continue;
            const double v = cut[static_cast<std::size_t>((b - 1) * 41 + a - 1)];
            sum += v;
            peak = std::max(peak, v);
        }
    return sum > 0.0 ? peak / sum : 0.0;
}

class ReferenceEnter : public ::testing::TestWithParam<Scene> {};

TEST_P(ReferenceEnter, EnterTakesARealUnsaturatedStar) {
    const Scene& s = GetParam();
    TempDir dir;
    std::vector<int> pix;
    const std::vector<Thing> things = write_scene(dir, s, "fld", pix);
    const std::vector<char> judge = judged(things, pix);
    dir.write_executable("fakegalfit", "#!/bin/sh\necho \"$1\" >> fitter.calls\n");

    struct Run {
        const char* name;
        std::string script;  // the command; Enter at the reference question
    };
    const std::vector<Run> runs = {
        // No re-centring, proceed, Enter, no plot, no change.
        {"xh", "xovh 1 xh c 21\nn\n\n\nn\nn\n"},
        // Without sectors the star-number question takes the place of
        // the sector's reference question.
        {"x0", "set npsfsec 0\nxovh 1 x0 c 21\nn\n\n\nn\nn\nset npsfsec 1\n"},
        // Enter, no plot, no magnitude plot.
        {"au", "auph 1 au c 21\n\nn\nn\n"},
        {"ac", "aucp 1 ac c 21\n\nn\nn\n"},
    };
    std::string script = "rdis 1 fld\n";
    for (const Run& r : runs) script += "rpof 1 fld\n" + r.script;
    script += "gset galfitpath ./fakegalfit\n";
    for (const Run& r : runs) script += "galf 1\n" + std::string(r.name) + "\n";
    const XovRun out = run_xov(dir, script + "stop\n");
    EXPECT_EQ(out.status, 0) << out.output;

    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string file = std::string(r.name) + ".phm";
        const Judged j = judge_file(dir, file, things, judge, out.output);
        if (j.ref == 0) continue;
        const xov::PhmLoaded& o = j.o;
        const int ref = j.ref;
        const Thing& star = things[j.thing[static_cast<std::size_t>(ref - 1)]];

        // The PSF stamps hold that star: the share of its peak is the
        // star's, computed from its drawing around its list place.
        const int i0 = static_cast<int>(std::lround(o.ri[static_cast<std::size_t>(ref - 1)]));
        const int j0 = static_cast<int>(std::lround(o.rj[static_cast<std::size_t>(ref - 1)]));
        std::vector<double> truth(41 * 41);
        for (int b = 1; b <= 41; ++b)
            for (int a = 1; a <= 41; ++a) truth[static_cast<std::size_t>((b - 1) * 41 + a - 1)] = star.amount * share(i0 - 21 + a, star.x) * share(j0 - 21 + b, star.y);
        const double want = peak_share(truth);
        int stamps = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string f = entry.path().filename().string();
            if (!f.starts_with(std::string(r.name) + "_") || !f.ends_with("pf.fits")) continue;
            ++stamps;
            const xovtest::FitsRead st = xovtest::read_fits(entry.path().string());
            ASSERT_EQ(st.status, 0) << f;
            ASSERT_EQ(st.pix.size(), 41u * 41u) << f;
            const std::vector<double> cut(st.pix.begin(), st.pix.end());
            EXPECT_NEAR(peak_share(cut), want, 0.15 * want) << f;
        }
        EXPECT_GE(stamps, 1) << out.output;
    }
}

// "aref" with the offered fraction: the stars it keeps are stars, on the
// bright sky as on the dark (its high limit is the frame's saturation, not
// adusat, which a sky of 33,000 passes), and no cosmic-ray hit.
TEST_P(ReferenceEnter, ArefKeepsStarsOnly) {
    const Scene& s = GetParam();
    TempDir dir;
    std::vector<int> pix;
    const std::vector<Thing> things = write_scene(dir, s, "fld", pix);
    const XovRun out = run_xov(dir, "rdis 1 fld\nrpof 1 fld\naref 1\n\n21\nrf\nstop\n");
    EXPECT_EQ(out.status, 0) << out.output;
    ASSERT_TRUE(dir.exists("rf.ref")) << out.output;
    const std::vector<std::string> lines = split_lines(dir.read("rf.ref"));
    int stars = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int n = 0, i = 0, j = 0;
        ASSERT_TRUE(in >> n >> i >> j) << lines[k];
        std::size_t near = 0;
        for (std::size_t m = 0; m < things.size(); ++m)
            if (std::hypot(things[m].x - i, things[m].y - j) < std::hypot(things[near].x - i, things[near].y - j)) near = m;
        EXPECT_EQ(things[near].kind, Kind::star) << lines[k];
        stars += things[near].kind == Kind::star;
    }
    EXPECT_GE(stars, 15) << out.output;
}

// Settings "set" accepts that take every S/N from the largest aperture
// (ise 30) or shorten every growth curve (der1x 0.5 with large apertures,
// rmaxids 0, itercen 1): Enter at the reference question of "xovh",
// "auph" and "aucp" still takes a real, unsaturated star, and the stars
// come out as stars.
struct Shortened {
    const char* what;
    Scene scene;
    std::string settings;
    int dmax;
};

void PrintTo(const Shortened& s, std::ostream* os) { *os << s.what; }

class ReferenceSettings : public ::testing::TestWithParam<Shortened> {};

TEST_P(ReferenceSettings, EnterStillTakesARealStar) {
    const Shortened& c = GetParam();
    TempDir dir;
    std::vector<int> pix;
    const std::vector<Thing> things = write_scene(dir, c.scene, "fld", pix);
    const std::vector<char> judge = judged(things, pix);
    const std::string d = std::to_string(c.dmax);
    const XovRun out = run_xov(dir, c.settings + "rdis 1 fld\nrpof 1 fld\nxovh 1 xh c " + d + "\nn\n\n\nn\nn\nrpof 1 fld\nauph 1 au c " + d +
                                        "\n\nn\nn\nrpof 1 fld\naucp 1 ac c " + d + "\n\nn\nn\nstop\n");
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* f : {"xh", "au", "ac"}) {
        SCOPED_TRACE(f);
        judge_file(dir, std::string(f) + ".phm", things, judge, out.output);
    }
}

const Scene kBright33000{"BleedingStarsSky33000", 33000.0, true, false, 5000.0, 30000.0};
const Scene kHits{"CosmicRayHits", 1000.0, false, true, 1500.0, 12000.0};

INSTANTIATE_TEST_SUITE_P(Settings, ReferenceSettings,
                         ::testing::Values(Shortened{"Ise30Sky33000", kBright33000, "set ise 30\n", 21},
                                           Shortened{"Der1x05LargeApertures", kHits, "set der1x 0.5\n", 41},
                                           Shortened{"Rmaxids0LargeApertures", kHits, "set rmaxids 0\n", 41},
                                           Shortened{"Itercen1Sky33000", kBright33000, "set itercen 1\n", 21}),
                         xovtest::PrintedCaseName());

INSTANTIATE_TEST_SUITE_P(Frames, ReferenceEnter,
                         ::testing::Values(Scene{"BleedingStarsSky1000", 1000.0, true, false, 3000.0, 40000.0},
                                           Scene{"BleedingStarsSky33000", 33000.0, true, false, 5000.0, 30000.0},
                                           Scene{"CosmicRayHits", 1000.0, false, true, 1500.0, 12000.0}),
                         xovtest::PrintedCaseName());

}  // namespace
