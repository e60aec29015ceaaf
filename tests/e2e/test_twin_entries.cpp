// One star listed twice, through the real program, judged against the
// stars drawn: a night frame at sky 100 with Poisson noise and isolated
// stars.  A list written with exact duplicates and near-duplicates within
// a pixel (one star listed three times), and the finder's own list of a
// frame of faint stars: "phot", "auph", "aucp" and "xovh" measure each
// star once, at its magnitude within its noise, and keep one entry of
// their files per list entry, the second entry of a star written without
// a magnitude; two stars five pixels apart stay two.  "find" lists each
// faint star once, where its noise peaks two or three pixels apart gave
// it two entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/image.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using xovtest::Image;
using xovtest::joined;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kSky = 100.0;
constexpr double kSigma = 1.5;  // the stars' Gaussian sigma, pixels
constexpr double kNoMag = 99.0;

struct Star {
    double x, y, flux;
};

// The stars drawn on a sky of 100, each pixel the integral of the star
// over it, then Poisson noise (Gaussian of the square root of the value).
Image night_frame(int ni, int nj, const std::vector<Star>& stars, unsigned seed) {
    std::vector<double> v(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), kSky);
    const auto share = [](double a, double b) { return 0.5 * (std::erf(b / (kSigma * std::sqrt(2.0))) - std::erf(a / (kSigma * std::sqrt(2.0)))); };
    for (const Star& s : stars)
        for (int j = std::max(1, static_cast<int>(s.y) - 10); j <= std::min(nj, static_cast<int>(s.y) + 10); ++j)
            for (int i = std::max(1, static_cast<int>(s.x) - 10); i <= std::min(ni, static_cast<int>(s.x) + 10); ++i)
                v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] +=
                    s.flux * share(i - 0.5 - s.x, i + 0.5 - s.x) * share(j - 0.5 - s.y, j + 0.5 - s.y);
    xovtest::Noise noise(seed);
    Image im(ni, nj, 0);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const double x = v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
            im.at(i, j) = static_cast<int>(std::lround(x + std::sqrt(x) * noise()));
        }
    return im;
}

// The magnitude of a star of `flux` counts, and its noise in an aperture of
// `diam` pixels on the sky of 100 taken from a ring of `ring` pixels: the
// photons of star and sky, and the sky's own error (a mode's error is
// about twice a mean's) over the aperture.
double true_mag(double flux) { return -2.5 * std::log10(flux); }
double mag_noise(double flux, int diam, double ring) {
    const double npix = 3.14159265 * diam * diam / 4.0;
    const double skyerr = 2.0 * std::sqrt(kSky / ring);
    return 1.0857 * std::sqrt(npix * kSky + flux + npix * npix * skyerr * skyerr) / flux;
}

// The aperture and sky ring of each word: "phot" 10 and 24 to 30 pixels,
// the growth curves 21 and from it to 52.
double noise_of(double flux, bool growth) {
    return growth ? mag_noise(flux, 21, 3.14159265 / 4.0 * (52.0 * 52.0 - 21.0 * 21.0)) : mag_noise(flux, 10, 3.14159265 / 4.0 * (30.0 * 30.0 - 24.0 * 24.0));
}

// One entry of a photometry file: its number, place and magnitude.
struct Entry {
    int num;
    double x, y, mag;
};

double field(const std::string& line, int k) {
    std::istringstream in(line);
    std::string w;
    for (int n = 0; n <= k; ++n) in >> w;
    return std::stod(w);
}

// "phot": one line per entry, the magnitude its fifth value.
std::vector<Entry> phot_entries(const std::vector<std::string>& lines) {
    std::vector<Entry> v;
    for (const std::string& l : lines) v.push_back({static_cast<int>(field(l, 0)), field(l, 1), field(l, 2), field(l, 4)});
    return v;
}

// A file's lines but its section lines ("#secinfo", "#posinfo": xovh
// copies those of its list).
std::vector<std::string> without_sections(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines)
        if (l.empty() || l[0] != '#') v.push_back(l);
    return v;
}

// "auph", "aucp", "xovh": two header lines, then three lines per entry,
// the extrapolated magnitude the fifth value of the first.
std::vector<Entry> growth_entries(const std::vector<std::string>& lines) {
    std::vector<Entry> v;
    for (std::size_t k = 2; k < lines.size(); k += 3)
        v.push_back({static_cast<int>(field(lines[k], 0)), field(lines[k], 1), field(lines[k], 2), field(lines[k], 4)});
    return v;
}

struct Word {
    const char* name;
    const char* script;  // after "rdis 1 night\nrpof 1 <list>\n"
    const char* file;
    bool growth;
};

const std::vector<Word>& words() {
    static const std::vector<Word> w = {
        {"phot", "phot 1 ph c 10 30\n", "ph.phm", false},
        {"auph", "auph 1 au c 21\n\nn\nn\n", "au.phm", true},
        {"aucp", "aucp 1 ac c 21\n\nn\nn\n", "ac.phm", true},
        {"xovh", "xovh 1 xo c 21\nn\n\nauto\nn\nn\n", "xo.phm", true},
    };
    return w;
}

// The list file: the entries in J order (as the store keeps them), with
// their pixel values.  Returns the entries in the file's order.
std::vector<std::pair<int, int>> write_list(const TempDir& dir, const std::string& name, const Image& im, std::vector<std::pair<int, int>> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<xovtest::PosEntry> pe;
    for (const auto& [i, j] : entries) pe.push_back({i, j, 0, im.at(i, j)});
    dir.write(name + ".pos", xovtest::pos_text("twins" + std::string(55, ' '), pe));
    return entries;
}

// A list written with a star's second and third entries: on its pixel,
// or a pixel beside it (within one pixel on both axes).  Each word
// measures every star once, within its noise, and writes one entry per
// list entry; the second entries of a star carry no magnitude.  Two
// stars five pixels apart keep a magnitude each.
TEST(TwinEntries, EveryPhotometryMeasuresAStarListedTwiceOnce) {
    TempDir dir;
    std::vector<Star> stars;
    xovtest::Noise place(31);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            stars.push_back({50.0 + 60.0 * c + place.uniform(), 50.0 + 70.0 * r + place.uniform(), 3000.0 * (1 + (r * 4 + c) % 5)});
    // Two stars of their own, five pixels apart.
    const std::size_t kAlone = stars.size();
    stars.push_back({120.3, 250.6, 8000.0});
    stars.push_back({125.2, 250.4, 6000.0});
    const Image im = night_frame(300, 290, stars, 5);
    im.write(dir.file("night.fits"));
    // Offsets of the further entries of star k from its pixel: exact
    // duplicates, one pixel beside, diagonal, and three entries of one.
    const std::vector<std::vector<std::pair<int, int>>> extra = {{{0, 0}}, {}, {{1, 0}}, {{0, -1}}, {}, {{1, 1}}, {{0, 0}, {-1, 0}}, {},
                                                                 {{-1, 1}}, {}, {{0, 1}}, {{0, 0}}, {}, {}};
    std::vector<std::pair<int, int>> entries;
        for (std::size_t k = 0; k < stars.size(); ++k) {
        const int i = static_cast<int>(std::lround(stars[k].x)), j = static_cast<int>(std::lround(stars[k].y));
        entries.emplace_back(i, j);
        for (const auto& [di, dj] : extra[k]) entries.emplace_back(i + di, j + dj);
    }
    const std::vector<std::pair<int, int>> listed = write_list(dir, "dup", im, entries);
    std::string script = "rdis 1 night\nrpof 1 dup\n";
    for (const Word& w : words()) script += w.script;
    const XovRun r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t n = entries.size();
    const auto star_of = [&](const std::pair<int, int>& e) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < stars.size(); ++k)
            if (std::hypot(stars[k].x - e.first, stars[k].y - e.second) < std::hypot(stars[best].x - e.first, stars[best].y - e.second)) best = k;
        return best;
    };
    for (const Word& w : words()) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> lines = without_sections(split_lines(dir.read(w.file)));
        // One entry of the file per list entry, numbered as the list.
        ASSERT_EQ(lines.size(), w.growth ? 2 + 3 * n : n) << joined(lines);
        const std::vector<Entry> got = w.growth ? growth_entries(lines) : phot_entries(lines);
        std::vector<int> measured(stars.size(), 0);
        for (std::size_t e = 0; e < n; ++e) {
            EXPECT_EQ(got[e].num, static_cast<int>(e) + 1);
            const std::size_t k = star_of(listed[e]);
            if (got[e].mag == kNoMag) continue;
            ++measured[k];
            // The two stars five pixels apart share their apertures' light.
            if (k >= kAlone) continue;
            // Within three sigmas of its noise in the largest aperture used.
            EXPECT_NEAR(got[e].mag, true_mag(stars[k].flux), 3.0 * noise_of(stars[k].flux, w.growth) + 0.03)
                << "entry " << e + 1 << " at " << listed[e].first << " " << listed[e].second;
        }
        for (std::size_t k = 0; k < stars.size(); ++k)
            EXPECT_EQ(measured[k], 1) << "star " << k + 1 << " at " << stars[k].x << " " << stars[k].y << "\n" << joined(lines);
    }
    // phot, auph and aucp say how many entries they kept without a
    // measurement (xovh as before).
    EXPECT_EQ(xovtest::occurrences(r.lines, "   +++ 9 objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 4)
        << r.output;
}

// The finder on a night frame of faint isolated stars at sky 100: each star
// is listed once (a faint star's noise can peak on two pixels two or three
// apart), and every photometry of its list measures each star once, within
// its noise.
TEST(TwinEntries, TheFinderListsAFaintStarOnceAndEveryPhotometryMeasuresItOnce) {
    TempDir dir;
    std::vector<Star> stars;
    xovtest::Noise place(77);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            stars.push_back({25.0 + 35.0 * c + 4.0 * place.uniform(), 25.0 + 35.0 * r + 4.0 * place.uniform(), 500.0 + 2500.0 * place.uniform()});
    const Image im = night_frame(370, 370, stars, 9);
    im.write(dir.file("night.fits"));
    std::string script = "set thresky 3\nrdis 1 night\nfind 1 found c\n0\n0\nrpof 1 found\n";
    for (const Word& w : words()) script += w.script;
    const XovRun r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::pair<int, int>> listed = xovtest::pos_places(dir, "found.pos");
    // The entries within three pixels of each star.
    const auto on = [&](const Star& s, double x, double y) { return std::hypot(s.x - x, s.y - y) <= 3.0; };
    int found = 0;
    for (const Star& s : stars) {
        int k = 0;
        for (const auto& [i, j] : listed) k += on(s, i, j) ? 1 : 0;
        EXPECT_LE(k, 1) << "star at " << s.x << " " << s.y << " flux " << s.flux;
        found += k > 0 ? 1 : 0;
    }
    // The finder still finds the stars.
    EXPECT_GE(found, 90);
    for (const Word& w : words()) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> lines = without_sections(split_lines(dir.read(w.file)));
        ASSERT_EQ(lines.size(), w.growth ? 2 + 3 * listed.size() : listed.size());
        const std::vector<Entry> got = w.growth ? growth_entries(lines) : phot_entries(lines);
        for (const Star& s : stars) {
            int measured = 0;
            for (std::size_t e = 0; e < got.size(); ++e) {
                if (!on(s, listed[e].first, listed[e].second) || got[e].mag == kNoMag) continue;
                ++measured;
                // An aperture on a pixel away from the star misses some of
                // its light: the magnitude is judged where it stands on it.
                if (std::hypot(s.x - listed[e].first, s.y - listed[e].second) > 1.0) continue;
                EXPECT_NEAR(got[e].mag, true_mag(s.flux), 3.0 * noise_of(s.flux, w.growth) + 0.05)
                    << "entry " << e + 1 << " at " << listed[e].first << " " << listed[e].second << " star at " << s.x << " " << s.y << " flux " << s.flux << "\n"
                    << lines[w.growth ? 2 + 3 * e : e];
            }
            EXPECT_LE(measured, 1) << "star at " << s.x << " " << s.y;
        }
    }
}

}  // namespace
