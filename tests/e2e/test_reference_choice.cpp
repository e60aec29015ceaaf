// The reference star that Enter takes in "xovh", "auph" and "aucp" (and
// that "psph" and "aref" choose) on frames made as detectors make them,
// with their truth (support/refscene.h): a list holding five saturated
// stars whose charge bleeds along their columns, among stars too faint to
// pass the candidates' first limits; a field without saturation whose
// cosmic-ray hits outshine every star; skies of 33,000 and 30,000 (adusat
// 55,000 and 60,000) with three stars clipped by the 16-bit range; hot
// column segments that the list's centring pulls entries onto, with hits
// and bleeding stars; the error aperture anywhere from 1 to 30 and the
// largest diameter from 21 to 61 on a field of faint stars; der1x at both
// ends of its range; a crowded field, also with rmaxids 0 and itercen 1;
// frames without any noise (a simulation's); isolated stars among pairs 3
// to 12 pixels apart.  Each time the reference is a true, unsaturated star
// (within 2 pixels of one), the FWHM of the file's header is the stars'
// within 20 %, and at least 85 % of the isolated unsaturated stars of S/N
// 50 and more are classed as stars (on the faint field their magnitudes
// within 0.1 too).  On the real frame the reference stays the star it
// always was.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "photometry/phmread.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/refscene.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameStar;
using xovtest::RefScene;
using xovtest::TempDir;
using xovtest::XovRun;

// Flux of a star whose brightest pixel stands `peak` above the sky (a
// Gaussian of sigma 1.5 centred on a pixel, with the scene's 3 % halo).
double flux_of_peak(double peak) { return peak * 2.0 * std::numbers::pi * 2.25 / 0.97; }

// A grid of 6 x 5 places 56 by 70 pixels apart on a 360 x 360 frame.
std::pair<double, double> grid_place(int k) {
    return {40.0 + 56.0 * (k % 6) + 0.37 * std::sin(1.7 * k), 40.0 + 70.0 * (k / 6) + 0.41 * std::cos(2.3 * k)};
}

// 24 stars with peaks of 600 to 5,100, a galaxy and five stars of 2 to 6
// million counts whose charge bleeds along their columns (a full well of
// 60,000, the SATURATE card), on a sky of `sky`.
RefScene five_saturated(double sky) {
    RefScene s;
    s.sky = sky;
    s.well = 60000.0;
    int n = 0, sat = 0;
    for (int k = 0; k < 30; ++k) {
        const auto [x, y] = grid_place(k);
        if (k == 3 || k == 8 || k == 14 || k == 21 || k == 27) {
            s.stars.push_back({x, y, 2e6 + 1e6 * sat++});
        } else if (k == 17) {
            s.galaxies.push_back({x, y, 2e5, 2.5});
        } else {
            s.stars.push_back({x, y, flux_of_peak(600.0 * std::pow(5102.0 / 600.0, ((n++ * 7) % 24) / 23.0))});
        }
    }
    return s;
}

// No saturation (a 32-bit frame saturating at 400,000): a star of 3.6
// million counts with a faint neighbour 18.6 pixels away, 28 stars of
// peaks 400 to 2,500 and five cosmic-ray hits of 60,000 to 320,000 counts
// a pixel, the brightest above the bright star's peak.
RefScene bright_hits() {
    RefScene s;
    s.well = s.top = 1e9;
    int n = 0;
    for (int k = 0; k < 30; ++k) {
        const auto [x, y] = grid_place(k);
        if (k == 14) {
            s.stars.push_back({x, y, 3.6e6});
            s.stars.push_back({x + 11.0, y + 15.0, 30000.0});
            continue;
        }
        s.stars.push_back({x, y, flux_of_peak(400.0 * std::pow(2500.0 / 400.0, ((n++ * 7) % 28) / 27.0))});
    }
    s.hits = {{68, 75, 1, false, 300000}, {180, 110, 2, true, 280000}, {250, 250, 1, false, 320000}, {120, 300, 3, false, 150000}, {300, 180, 1, false, 60000}};
    return s;
}

// A sky of `sky` (33,000, 30,000) on a 16-bit frame without a SATURATE
// card: 27 stars with peaks of 1,500 to 15,000 and three stars of 1 to 3
// million counts clipped at 65535.
RefScene clipped_bright_sky(double sky) {
    RefScene s;
    s.sky = sky;
    s.well = 1e9;
    int n = 0, c = 0;
    for (int k = 0; k < 30; ++k) {
        const auto [x, y] = grid_place(k);
        if (k == 4 || k == 13 || k == 25)
            s.stars.push_back({x, y, 1e6 * (1 + c++)});
        else
            s.stars.push_back({x, y, flux_of_peak(1500.0 * std::pow(10.0, ((n++ * 7) % 27) / 26.0))});
    }
    return s;
}

// A 400 x 400 frame: 34 stars with peaks of 600 to 3,000, two stars of 5
// million counts bleeding along their columns, four hot column segments of
// 25,000 to 45,000 counts and five hits.
RefScene hot_columns() {
    RefScene s;
    s.ni = s.nj = 400;
    int n = 0;
    for (int k = 0; k < 36; ++k) {
        const double x = 34 + 64 * (k % 6) + 0.37 * std::sin(1.7 * k), y = 34 + 64 * (k / 6) + 0.41 * std::cos(2.3 * k);
        if (k == 8 || k == 22)
            s.stars.push_back({x, y, 5e6});
        else
            s.stars.push_back({x, y, flux_of_peak(600.0 * std::pow(5.0, ((n++ * 7) % 34) / 33.0))});
    }
    s.columns = {{66, 120, 200, 35000}, {230, 20, 90, 45000}, {322, 250, 380, 25000}, {150, 300, 330, 30000}};
    s.hits = {{100, 100, 1, false, 30000}, {260, 150, 2, true, 25000}, {180, 260, 1, false, 40000}, {300, 330, 3, false, 20000}, {50, 350, 1, false, 35000}};
    return s;
}

// A crowded 400 x 400 frame: 520 stars at random places, from 2,000 to 4
// million counts (the brightest bleeding), and 30 galaxies.
RefScene crowded() {
    RefScene s;
    s.ni = s.nj = 400;
    s.seed = 149;
    std::mt19937 g(49);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 520; ++k) {
        const double x = 8 + 384 * u(g), y = 8 + 384 * u(g);
        s.stars.push_back({x, y, 2000.0 * std::pow(2000.0, u(g) * u(g))});
    }
    for (int k = 0; k < 30; ++k) s.galaxies.push_back({10 + 380 * u(g), 10 + 380 * u(g), 20000 + 200000 * u(g), 1.5 + 2.5 * u(g)});
    return s;
}

// A sky of 1000: 28 stars with peaks of 300 to 3,000 (S/N 20 to 200 in
// the error aperture of 7 pixels, far less in one of 35 to 61 pixels) and
// a galaxy.
RefScene faint_stars() {
    RefScene s;
    s.well = 1e9;
    int n = 0;
    for (int k = 0; k < 30; ++k) {
        const auto [x, y] = grid_place(k);
        if (k == 11)
            s.galaxies.push_back({x, y, 1e5, 2.5});
        else if (k != 23)
            s.stars.push_back({x, y, flux_of_peak(300.0 * std::pow(10.0, ((n++ * 7) % 28) / 27.0))});
    }
    return s;
}

// The frame of five_saturated without any noise (a simulation with its
// noise switched off: no halo either, so that every ring is flat), or with
// `read` ADU of read noise alone.
RefScene without_noise(double read) {
    RefScene s = five_saturated(1000.0);
    s.counts_noise = false;
    s.readnoise = read;
    s.halo = 0.0;  // a flat sky in every ring
    return s;
}

// 64 identical stars on a grid 42 pixels apart, without noise.
RefScene identical_grid() {
    RefScene s;
    s.well = 1e9;
    s.counts_noise = false;
    s.readnoise = 0.0;
    s.halo = 0.0;
    for (int k = 0; k < 64; ++k) s.stars.push_back({33.3 + 42.0 * (k % 8), 33.2 + 42.0 * (k / 8), flux_of_peak(4000.0)});
    return s;
}

// A 400 x 400 frame of 16 isolated stars and 24 pairs 3 to 12 pixels
// apart (FWHM 3.5), the companions 0.25 to 4 times the primary.
RefScene pairs_field() {
    RefScene s;
    s.ni = s.nj = 400;
    s.well = 1e9;
    const double seps[] = {3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0, 12.0};
    const double ratios[] = {0.25, 1.0, 4.0};
    for (int k = 0; k < 40; ++k) {
        const double x = 30 + 57 * (k % 7) + 0.31 * std::sin(1.3 * k), y = 30 + 57 * (k / 7) + 0.27 * std::cos(1.9 * k);
        const double f = flux_of_peak(800.0 * std::pow(6.0, ((k * 7) % 40) / 39.0));
        s.stars.push_back({x, y, f});
        if (k >= 24) continue;
        const double sep = seps[k % 8], angle = 0.7 * k;
        s.stars.push_back({x + sep * std::cos(angle), y + sep * std::sin(angle), f * ratios[k / 8]});
    }
    return s;
}

enum class List { truth, beside_columns, finder };

struct Case {
    const char* what;
    std::function<RefScene()> scene;
    int bitpix;
    std::string card;      // the frame's SATURATE card, if any
    std::string settings;  // "set" lines before the commands
    int dmax;
    List list;
    bool psph = false;                      // "psph" too
    std::vector<std::string> lines = {};    // lines the run prints
    bool mags = false;                      // the isolated stars' magnitudes within 0.1 of the truth too
    bool chosen = false;                    // every automatic choice finds its stars without giving up
    std::string answer = "";                // the answer to each reference question ("": Enter)
    int share = 85;                         // per cent of the isolated unsaturated stars classed stars at least
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The frame as f.fits and, unless the finder makes it, its list as f.pos
// in J order: the stars, galaxies and hits; beside_columns adds entries two
// pixels beside each hot column segment, every 22 rows.
void write_case(const TempDir& dir, const Case& c, const RefScene& s, const xovtest::Image& pix) {
    ASSERT_EQ(xovtest::write_fits(dir.file("f.fits"), {{pix.ni, pix.nj, c.bitpix, c.card.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.card},
                                                         [&](int i, int j) { return pix.at(i, j); }}}),
              0);
    if (c.list == List::finder) return;
    std::vector<std::pair<int, int>> places;
    for (const FrameStar& st : s.stars) places.emplace_back(static_cast<int>(std::lround(st.x)), static_cast<int>(std::lround(st.y)));
    for (const xovtest::SceneGalaxy& g : s.galaxies) places.emplace_back(static_cast<int>(std::lround(g.x)), static_cast<int>(std::lround(g.y)));
    for (const xovtest::SceneHit& h : s.hits) places.emplace_back(h.i, h.j);
    if (c.list == List::beside_columns)
        for (const xovtest::SceneColumn& col : s.columns)
            for (int j = col.j1 + 8; j < col.j2; j += 22) places.emplace_back(col.i + 2, j);
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<xovtest::PosEntry> entries;
    for (const auto& [i, j] : places) entries.push_back({i, j, 0, pix.at(i, j)});
    dir.write("f.pos", xovtest::pos_text(std::string(60, ' '), entries));
}

// The script: each command on the list (re-centred first where the list
// was given beside the columns), every reference question answered with
// Enter.
std::string script(const Case& c) {
    const std::string d = std::to_string(c.dmax);
    const bool recentre = c.list == List::beside_columns;
    const std::string list = c.list == List::finder ? "rpof 1 g\n" : "rpof 1 f\n";
    const std::string acen = recentre ? "acen 1\n\n\nn\n" : "";
    std::string s = c.settings + "rdis 1 f\n" + (c.list == List::finder ? "find 1 g c\n0\n" : "");
    const std::string ref = c.answer + "\n";
    s += list + "xovh 1 xh c " + d + "\n" + (recentre ? "y\n\n\n" : "n\n") + "\n" + ref + "n\nn\n";
    s += list + acen + "auph 1 au c " + d + "\n" + ref + "n\nn\n";
    s += list + acen + "aucp 1 ac c " + d + "\n" + ref + "n\nn\n";
    if (c.psph) s += list + "psph 1 ps c " + d + "\n" + (recentre ? "y\n\n\n" : "n\n");
    return s + "stop\n";
}

class ReferenceChoice : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceChoice, EnterTakesAnIsolatedUnsaturatedStar) {
    const Case& c = GetParam();
    TempDir dir;
    const RefScene s = c.scene();
    const xovtest::Image pix = xovtest::draw_scene(s);
    write_case(dir, c, s, pix);
    const XovRun out = xovtest::run_xov(dir, script(c));
    EXPECT_EQ(out.status, 0) << out.output;
    for (const std::string& l : c.lines) EXPECT_GE(xovtest::find_out(out.lines, l), 0) << l << "\n" << out.output;
    if (c.chosen) {
        EXPECT_EQ(xovtest::occurrences(out.lines, "GAVE UP IN FINDING REFERENCE"), 0) << out.output;
    }

    const std::vector<char> clean = xovtest::clean_stars(s, pix);
    const double level = std::min(s.well, s.top);
    std::vector<std::string> files = {"xh", "au", "ac"};
    if (c.psph) files.push_back("ps");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(dir.exists(f + ".phm")) << out.output;
        const std::string text = dir.read(f + ".phm");
        const xov::PhmLoaded o = xovtest::load_phm(dir, f + ".phm");
        // The reference stars: true stars, unsaturated.
        const std::vector<int> refs = xovtest::phm_refs(text);
        ASSERT_FALSE(refs.empty()) << text.substr(0, 300) << out.output;
        for (const int r : refs) {
            ASSERT_TRUE(r >= 1 && r <= o.nob) << r;
            const auto k = static_cast<std::size_t>(r - 1);
            const auto star = std::find_if(s.stars.begin(), s.stars.end(), [&](const FrameStar& st) {
                return std::hypot(st.x - o.ri[k], st.y - o.rj[k]) <= 2.0 && xovtest::star_peak(s, st) + s.sky < level;
            });
            EXPECT_NE(star, s.stars.end()) << "reference " << r << " at " << o.ri[k] << " " << o.rj[k];
        }
        const double fwhm = xovtest::phm_fwhm(text);
        EXPECT_GE(fwhm, 0.8 * s.fwhm()) << text.substr(0, 300);
        EXPECT_LE(fwhm, 1.2 * s.fwhm()) << text.substr(0, 300);
        // The isolated unsaturated stars come out as stars.
        int n = 0, stars = 0;
        for (std::size_t k = 0; k < s.stars.size(); ++k) {
            if (clean[k] == 0) continue;
            ++n;
            for (int m = 0; m < o.nob; ++m)
                if (std::hypot(s.stars[k].x - o.ri[static_cast<std::size_t>(m)], s.stars[k].y - o.rj[static_cast<std::size_t>(m)]) <= 2.0) {
                    stars += o.icl[static_cast<std::size_t>(m)] == 3;
                    break;
                }
        }
        EXPECT_GE(n, 12);
        EXPECT_GE(100 * stars, c.share * n) << stars << " of " << n << " isolated unsaturated stars in class 3";
        if (!c.mags) continue;
        // Their extrapolated magnitudes: within 0.1 of the truth for at
        // least 90 % (the halo's light beyond the largest aperture, a
        // hundredth or two, counts against them).
        int near = 0;
        for (std::size_t k = 0; k < s.stars.size(); ++k) {
            if (clean[k] == 0) continue;
            for (int m = 0; m < o.nob; ++m)
                if (std::hypot(s.stars[k].x - o.ri[static_cast<std::size_t>(m)], s.stars[k].y - o.rj[static_cast<std::size_t>(m)]) <= 2.0) {
                    near += std::fabs(o.rmag[static_cast<std::size_t>(m)] + 2.5 * std::log10(s.stars[k].flux)) <= 0.1;
                    break;
                }
        }
        EXPECT_GE(100 * near, 90 * n) << near << " of " << n << " isolated unsaturated stars within 0.1 mag";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ReferenceChoice,
    ::testing::Values(
        Case{"FiveSaturatedStars", [] { return five_saturated(3000.0); }, USHORT_IMG, "SATURATE = 60000", "", 21, List::truth, true,
             {"  +++ 5 passed over: saturated"}},
        Case{"FiveSaturatedStarsDmax41", [] { return five_saturated(3000.0); }, USHORT_IMG, "SATURATE = 60000", "", 41, List::truth, true},
        Case{"FiveSaturatedStarsSky1000Dmax61", [] { return five_saturated(1000.0); }, USHORT_IMG, "SATURATE = 60000", "", 61, List::truth, true},
        Case{"HitsOutshineTheStars", bright_hits, LONG_IMG, "SATURATE = 400000", "", 21, List::truth},
        Case{"Sky33000ClippedStars", [] { return clipped_bright_sky(33000.0); }, USHORT_IMG, "", "set adusat 55000\n", 21, List::truth},
        Case{"Sky30000ClippedStarsAdusat60000", [] { return clipped_bright_sky(30000.0); }, USHORT_IMG, "", "set adusat 60000\n", 21, List::truth, false, {},
             false, false, "", 93},
        Case{"HotColumnSegmentsAndHits", hot_columns, USHORT_IMG, "SATURATE = 65535", "", 21, List::beside_columns, true},
        Case{"ErrorApertureAt30", [] { return five_saturated(1000.0); }, USHORT_IMG, "SATURATE = 60000", "set ise 30\n", 21, List::truth},
        Case{"CrowdedField", crowded, USHORT_IMG, "SATURATE = 65535", "", 41, List::finder},
        Case{"CrowdedFieldRmaxids0", crowded, USHORT_IMG, "SATURATE = 65535", "set rmaxids 0\n", 41, List::finder},
        Case{"CrowdedFieldItercen1", crowded, USHORT_IMG, "SATURATE = 65535", "set itercen 1\n", 41, List::finder},
        Case{"NoNoiseFiveSaturatedStars", [] { return without_noise(0.0); }, USHORT_IMG, "SATURATE = 60000", "", 21, List::truth, true,
             {"  +++ 5 passed over: saturated"}},
        Case{"NoNoiseIdenticalGrid", identical_grid, LONG_IMG, "", "", 21, List::truth, true},
        // Every curve ends at its light's end, aperture 8 of 20.
        Case{"NoNoiseIdenticalGridDmax41", identical_grid, LONG_IMG, "", "", 41, List::truth, true, {}, true, true},
        Case{"NoNoiseIdenticalGridDmax41Auto", identical_grid, LONG_IMG, "", "", 41, List::truth, false, {}, true, true, "auto"},
        Case{"FaintStarsIse30Dmax61Auto", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 30\n", 61, List::truth, false, {}, true, true, "auto"},
        Case{"PairsField", pairs_field, LONG_IMG, "", "", 21, List::truth, true},
        Case{"PairsFieldFound", pairs_field, LONG_IMG, "", "", 21, List::finder, true},
        Case{"FaintStarsDer1xHalf", faint_stars, USHORT_IMG, "SATURATE = 65535", "set der1x 0.5\n", 21, List::truth},
        Case{"FaintStarsDer1x10", faint_stars, USHORT_IMG, "SATURATE = 65535", "set der1x 10\n", 21, List::truth},
        Case{"FaintStarsRmaxids0Itercen1", faint_stars, USHORT_IMG, "SATURATE = 65535", "set rmaxids 0\nset itercen 1\n", 41, List::truth},
        Case{"FaintStarsIse1Dmax21", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 1\n", 21, List::truth, false, {}, true},
        Case{"FaintStarsIse17Dmax21", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 17\n", 21, List::truth, false, {}, true},
        Case{"FaintStarsIse24Dmax41", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 24\n", 41, List::truth, false, {}, true},
        Case{"FaintStarsIse30Dmax41", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 30\n", 41, List::truth, false, {}, true},
        Case{"FaintStarsIse17Dmax61", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 17\n", 61, List::truth, false, {}, true},
        Case{"FaintStarsIse30Dmax61", faint_stars, USHORT_IMG, "SATURATE = 65535", "set ise 30\n", 61, List::truth, true, {}, true}),
    xovtest::PrintedCaseName());

// "aref" on the frame with hot column segments, its list re-centred onto
// them: the entries it keeps are stars, no column segment nor hit, with the
// offered lower limit (above which only the hits, the column segments and
// the bleeding stars stand) and with one low enough for the stars.
TEST(ReferenceChoiceAref, KeepsNoColumnSegmentNorHit) {
    const Case c{"aref", hot_columns, USHORT_IMG, "SATURATE = 65535", "", 21, List::beside_columns};
    const RefScene s = c.scene();
    const xovtest::Image pix = xovtest::draw_scene(s);
    for (const auto& [fraction, least] : {std::pair<std::string, int>{"", 0}, std::pair<std::string, int>{"0.02", 20}}) {
        SCOPED_TRACE("fraction " + fraction);
        TempDir dir;
        write_case(dir, c, s, pix);
        const XovRun out = xovtest::run_xov(dir, "rdis 1 f\nrpof 1 f\nacen 1\n\n\nn\naref 1\n" + fraction + "\n21\nrf\nstop\n");
        ASSERT_TRUE(dir.exists("rf.ref")) << out.output;
        const std::vector<std::string> lines = xovtest::split_lines(dir.read("rf.ref"));
        int stars = 0;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            std::istringstream in(lines[k]);
            int n = 0, i = 0, j = 0;
            ASSERT_TRUE(in >> n >> i >> j) << lines[k];
            const bool star = std::any_of(s.stars.begin(), s.stars.end(), [&](const FrameStar& st) { return std::hypot(st.x - i, st.y - j) <= 2.0; });
            EXPECT_TRUE(star) << lines[k];
            stars += star;
        }
        EXPECT_GE(stars, least) << out.output;
    }
}

// The frame of five saturated stars without any noise and with 1 ADU of
// read noise: "aref" keeps the same stars, every candidate but the galaxy;
// "xovh", "aupho", "aucp" and "psph" take the same reference stars and give
// every true star the same class.  (A sky without noise once left every
// candidate "not star-shaped": "aref" deleted them all and Enter took no
// reference.)
TEST(ReferenceChoiceNoNoise, AsWithOneAduOfNoise) {
    struct Run {
        std::vector<int> kept;                     // "aref"'s stars
        std::vector<std::vector<int>> refs;        // per command
        std::vector<std::vector<int>> classes;     // per command, per true star (-1: not found)
    };
    const std::vector<std::string> files = {"xh", "au", "ac", "ps"};
    const RefScene plain = without_noise(0.0);
    const auto measure = [&](double read) {
        const RefScene s = without_noise(read);
        const xovtest::Image pix = xovtest::draw_scene(s);
        const Case c{"aref", [&] { return s; }, USHORT_IMG, "SATURATE = 60000", "", 21, List::truth, true};
        TempDir dir;
        write_case(dir, c, s, pix);
        std::string text = script(c);
        text.replace(text.find("auph 1"), 4, "aupho");
        text.insert(text.find("rdis 1 f\n") + 9, "rpof 1 f\naref 1\n\n21\nrf\n");
        const XovRun out = xovtest::run_xov(dir, text);
        Run r;
        EXPECT_TRUE(dir.exists("rf.ref")) << out.output;
        if (!dir.exists("rf.ref")) return r;
        const std::vector<std::string> lines = xovtest::split_lines(dir.read("rf.ref"));
        for (std::size_t k = 1; k < lines.size(); ++k) {
            std::istringstream in(lines[k]);
            int n = 0, i = 0, j = 0;
            if (!(in >> n >> i >> j)) continue;
            r.kept.push_back(n);
            EXPECT_TRUE(std::any_of(s.stars.begin(), s.stars.end(), [&](const FrameStar& st) { return std::hypot(st.x - i, st.y - j) <= 2.0; }))
                << "kept: " << lines[k];
        }
        EXPECT_GE(xovtest::find_out(out.lines, " -- The following objs are set for deletion --"), 0) << out.output;
        for (const std::string& f : files) {
            EXPECT_TRUE(dir.exists(f + ".phm")) << f << out.output;
            if (!dir.exists(f + ".phm")) return r;
            r.refs.push_back(xovtest::phm_refs(dir.read(f + ".phm")));
            const xov::PhmLoaded o = xovtest::load_phm(dir, f + ".phm");
            std::vector<int> cls;
            for (const FrameStar& st : plain.stars) {
                int c3 = -1;
                for (int m = 0; m < o.nob; ++m)
                    if (std::hypot(st.x - o.ri[static_cast<std::size_t>(m)], st.y - o.rj[static_cast<std::size_t>(m)]) <= 2.0) c3 = o.icl[static_cast<std::size_t>(m)];
                cls.push_back(c3);
            }
            r.classes.push_back(cls);
        }
        return r;
    };
    const Run none = measure(0.0), one = measure(1.0);
    // The candidates above the offered lower limit: the six brightest
    // unsaturated stars and the galaxy, which alone goes.
    EXPECT_EQ(none.kept, one.kept);
    EXPECT_GE(none.kept.size(), 5u);
    ASSERT_EQ(none.refs.size(), files.size());
    ASSERT_EQ(one.refs.size(), files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        EXPECT_FALSE(none.refs[f].empty());
        EXPECT_EQ(none.refs[f], one.refs[f]);
        EXPECT_EQ(none.classes[f], one.classes[f]);
    }
}

// A frame of reals whose brightest star has blank pixels (a block of 4 x
// 6) within its apertures: Enter takes another star, and says why the
// brightest was passed over.
TEST(ReferenceChoiceBlanks, TheBrightestStarBesideBlankPixelsIsPassedOver) {
    RefScene s;
    s.well = s.top = 1e9;
    for (int k = 0; k < 30; ++k) {
        const auto [x, y] = grid_place(k);
        s.stars.push_back({x, y, flux_of_peak(800.0 * std::pow(25.0, ((k * 7) % 30) / 29.0))});
    }
    const xovtest::Image pix = xovtest::draw_scene(s);
    const auto top = std::max_element(s.stars.begin(), s.stars.end(), [](const FrameStar& a, const FrameStar& b) { return a.flux < b.flux; });
    const int bi = static_cast<int>(std::lround(top->x)), bj = static_cast<int>(std::lround(top->y));
    TempDir dir;
    xovtest::FitsUnit u;
    u.w = pix.ni;
    u.h = pix.nj;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return i >= bi + 3 && i <= bi + 6 && j >= bj - 2 && j <= bj + 3 ? std::nan("") : static_cast<double>(pix.at(i, j)); };
    ASSERT_EQ(xovtest::write_fits(dir.file("f.fits"), {u}), 0);
    const Case c{"blanks", [&] { return s; }, FLOAT_IMG, "", "", 21, List::truth};
    std::vector<xovtest::PosEntry> entries;
    std::vector<std::pair<int, int>> places;
    for (const FrameStar& st : s.stars) places.emplace_back(static_cast<int>(std::lround(st.x)), static_cast<int>(std::lround(st.y)));
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [i, j] : places) entries.push_back({i, j, 0, pix.at(i, j)});
    dir.write("f.pos", xovtest::pos_text(std::string(60, ' '), entries));
    const XovRun out = xovtest::run_xov(dir, script(c));
    EXPECT_GE(xovtest::occurrences(out.lines, "  +++ 1 passed over: blank pixels in its apertures"), 3) << out.output;
    for (const char* f : {"xh", "au", "ac"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(dir.exists(std::string(f) + ".phm")) << out.output;
        const std::string text = dir.read(std::string(f) + ".phm");
        const xov::PhmLoaded o = xovtest::load_phm(dir, std::string(f) + ".phm");
        const std::vector<int> refs = xovtest::phm_refs(text);
        ASSERT_EQ(refs.size(), 1u) << text.substr(0, 300);
        const auto r = static_cast<std::size_t>(refs[0] - 1);
        ASSERT_LT(r, static_cast<std::size_t>(o.nob));
        EXPECT_GT(std::hypot(o.ri[r] - top->x, o.rj[r] - top->y), 10.0) << "the star beside the blank pixels taken";
        const bool star = std::any_of(s.stars.begin(), s.stars.end(), [&](const FrameStar& st) { return std::hypot(st.x - o.ri[r], st.y - o.rj[r]) <= 2.0; });
        EXPECT_TRUE(star);
        EXPECT_NEAR(xovtest::phm_fwhm(text), s.fwhm(), 0.2 * s.fwhm());
    }
}

// The real frame (IRAF's M51 picture, whose measured objects are mostly
// the galaxy's knots): "find" with its defaults, then Enter at the
// reference question of "xovh", "auph" and "aucp" takes the bright
// isolated star at (347.6, 188.8), as it always has, with the stars' FWHM
// (2.3 to 2.5 pixels), and the isolated stars at (442.0, 409.6) and
// (507.7, 445.7) come out as stars.
TEST(ReferenceChoiceRealFrame, EnterKeepsTheBrightIsolatedStar) {
    TempDir dir;
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
    const XovRun out = xovtest::run_xov(dir, "rdis 1 pix\nfind 1 stars c\n0\nxovh 1 xh c 21\nn\n\n\nn\nn\nrpof 1 stars\nauph 1 au c 21\n\nn\nn\n"
                                             "rpof 1 stars\naucp 1 ac c 21\n\nn\nn\nstop\n");
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* f : {"xh", "au", "ac"}) {
        SCOPED_TRACE(f);
        const std::string name = std::string(f) + ".phm";
        ASSERT_TRUE(dir.exists(name)) << out.output;
        const std::string text = dir.read(name);
        const xov::PhmLoaded o = xovtest::load_phm(dir, name);
        const std::vector<int> refs = xovtest::phm_refs(text);
        ASSERT_EQ(refs.size(), 1u) << text.substr(0, 300);
        const auto r = static_cast<std::size_t>(refs[0] - 1);
        ASSERT_LT(r, static_cast<std::size_t>(o.nob));
        EXPECT_LE(std::hypot(o.ri[r] - 347.6, o.rj[r] - 188.8), 1.0) << o.ri[r] << " " << o.rj[r];
        const double fwhm = xovtest::phm_fwhm(text);
        EXPECT_GE(fwhm, 0.8 * 2.4);
        EXPECT_LE(fwhm, 1.2 * 2.4);
        for (const auto& [x, y] : {std::pair<double, double>{442.0, 409.6}, std::pair<double, double>{507.7, 445.7}}) {
            int cls = -1;
            for (int k = 0; k < o.nob; ++k)
                if (std::hypot(o.ri[static_cast<std::size_t>(k)] - x, o.rj[static_cast<std::size_t>(k)] - y) <= 1.0) cls = o.icl[static_cast<std::size_t>(k)];
            EXPECT_EQ(cls, 3) << "star at " << x << " " << y;
        }
    }
}

}  // namespace
