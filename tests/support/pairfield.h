// Fields of star pairs for the end-to-end photometry tests: pixel-
// integrated Gaussian stars at known sub-pixel places and fluxes on a flat
// sky, with seeded noise, written as a FITS picture; a plain aperture sum
// with exact pixel shares, as an astronomer would measure the same pixels
// with IRAF's phot; and the object lines of the .phm files the photometry
// commands write (object number, centre, magnitude and marks).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace xovtest {

// One star as drawn: its centre (pixel l covers l - 0.5 .. l + 0.5) and
// its light above the sky.
struct PairStar {
    double x = 0.0, y = 0.0, flux = 0.0;
};

// The share of a Gaussian of the given sigma, centred at x, that falls in
// pixel l along one axis.
inline double gauss_share(double x, int l, double sigma) {
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((l + 0.5 - x) * k) - std::erf((l - 0.5 - x) * k));
}

// A picture as doubles, row by row, (i, j) 1-based; blank pixels are NaN.
struct PairFrame {
    int ni = 0, nj = 0;
    std::vector<double> v;
    PairFrame(int w, int h, double level) : ni(w), nj(h), v(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), level) {}
    bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= ni && j <= nj; }
    double& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    double at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    // The values as a 32-bit integer picture holds them.
    void round_values() {
        for (double& p : v) p = std::round(p);
    }
};

// How far (in sigma) a star's drawn light reaches: beyond it lies less
// than 1e-12 of the light.
constexpr double kPairReach = 8.0;

// The light of star s in pixel (i, j), without noise.
inline double star_light(const PairStar& s, int i, int j, double sigma) {
    return s.flux * gauss_share(s.x, i, sigma) * gauss_share(s.y, j, sigma);
}

// The picture: `sky` everywhere, the stars pixel-integrated, then the
// noise: the star light's own (a normal deviate of variance equal to the
// light) and `read` ADU on every pixel, both from the seed.
inline PairFrame draw_pairs(int ni, int nj, double sky, double read, double sigma, const std::vector<PairStar>& stars, unsigned seed) {
    PairFrame f(ni, nj, 0.0);
    const int reach = static_cast<int>(std::ceil(kPairReach * sigma)) + 1;
    for (const PairStar& s : stars) {
        const int ci = static_cast<int>(std::lround(s.x)), cj = static_cast<int>(std::lround(s.y));
        for (int j = cj - reach; j <= cj + reach; ++j)
            for (int i = ci - reach; i <= ci + reach; ++i)
                if (f.inside(i, j)) f.at(i, j) += star_light(s, i, j, sigma);
    }
    Noise noise(seed);
    for (double& p : f.v) p = sky + p + std::sqrt(p) * noise() + read * noise();
    return f;
}

// Writes the picture: 32-bit integers (values rounded) or 32-bit reals
// (NaN stays blank).
inline void write_pair_frame(const std::string& path, const PairFrame& f, bool real) {
    FitsUnit u;
    u.w = f.ni;
    u.h = f.nj;
    if (real) {
        u.bitpix = FLOAT_IMG;
        u.real = [&f](int i, int j) { return f.at(i, j); };
    } else {
        u.bitpix = LONG_IMG;
        u.pixel = [&f](int i, int j) { return static_cast<int>(std::lround(f.at(i, j))); };
    }
    ASSERT_EQ(write_fits(path, {u}), 0) << path;
}

// The share of pixel (i, j) inside the circle of radius r around (x, y),
// from `sub` x `sub` points in the pixel.
inline double circle_share(double x, double y, double r, int i, int j, int sub = 9) {
    int in = 0;
    for (int b = 0; b < sub; ++b)
        for (int a = 0; a < sub; ++a) {
            const double dx = i - 0.5 + (a + 0.5) / sub - x, dy = j - 0.5 + (b + 0.5) / sub - y;
            in += dx * dx + dy * dy <= r * r;
        }
    return in / static_cast<double>(sub * sub);
}

// The plain aperture sum: the light above `sky` in the circle of radius r
// around (x, y), each pixel counted by its share inside.
inline double aperture_light(const PairFrame& f, double x, double y, double r, double sky) {
    double sum = 0.0;
    for (int j = static_cast<int>(std::floor(y - r)) - 1; j <= static_cast<int>(std::ceil(y + r)) + 1; ++j)
        for (int i = static_cast<int>(std::floor(x - r)) - 1; i <= static_cast<int>(std::ceil(x + r)) + 1; ++i)
            if (f.inside(i, j)) sum += circle_share(x, y, r, i, j) * (f.at(i, j) - sky);
    return sum;
}

// The share of an isolated star's light that the same aperture at its
// true centre holds, from the same pixel-integrated model.
inline double aperture_fraction(const PairStar& s, double r, double sigma) {
    double sum = 0.0;
    for (int j = static_cast<int>(std::floor(s.y - r)) - 1; j <= static_cast<int>(std::ceil(s.y + r)) + 1; ++j)
        for (int i = static_cast<int>(std::floor(s.x - r)) - 1; i <= static_cast<int>(std::ceil(s.x + r)) + 1; ++i)
            sum += circle_share(s.x, s.y, r, i, j) * star_light(s, i, j, sigma);
    return sum / s.flux;
}

// Magnitude of counts with the zero point 0; 99 where there is no light.
inline double counts_mag(double counts) { return counts > 0.0 ? -2.5 * std::log10(counts) : 99.0; }

// One object line of a growth-curve photometry file (xovh, psph, aucp):
// object number, centre (columns 6-12, 13-19), extrapolated total
// magnitude (27-33) and the marks after its last field.
struct PhmEntry {
    int n = 0;
    double x = 0.0, y = 0.0, mag = 99.0;
    bool blank = false, blend = false, nocentre = false;
};

// The object lines by object number: the lines phm_rows takes as object
// lines, with their centres and marks.
inline std::map<int, PhmEntry> phm_entries(const std::string& text) {
    const std::map<int, PhmRow> rows = phm_rows(text);
    std::map<int, PhmEntry> m;
    for (const std::string& l : split_lines(text)) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l.substr(0, 5));
        int n = 0;
        if (!(in >> n) || rows.count(n) == 0 || m.count(n) != 0) continue;
        PhmEntry e;
        e.n = n;
        e.x = phm_field(l, 6, 12);
        e.y = phm_field(l, 13, 19);
        e.mag = rows.at(n).mag;
        e.blank = has_mark(l, "+blank");
        e.blend = has_mark(l, "+blend");
        e.nocentre = has_mark(l, "+nocentre");
        m[n] = e;
    }
    return m;
}

// One object line of "phot": object number, place, counts above the sky
// and magnitude (the first five words), and the sky (the last word but
// one).
struct PhotEntry {
    int n = 0;
    double x = 0.0, y = 0.0, counts = 0.0, mag = 99.0, sky = 0.0;
};

inline std::vector<PhotEntry> phot_entries(const std::string& text) {
    std::vector<PhotEntry> v;
    for (const std::string& l : split_lines(text)) {
        std::istringstream in(l);
        PhotEntry e;
        std::string first;
        if (!(in >> first) || first.find_first_not_of("0123456789") != std::string::npos) continue;
        e.n = std::atoi(first.c_str());
        std::string cx, cy, cc, cm;
        if (!(in >> cx >> cy >> cc >> cm)) continue;
        std::vector<std::string> rest;
        for (std::string w; in >> w;) rest.push_back(w);
        if (rest.size() < 2) continue;
        e.sky = std::atof(rest[rest.size() - 2].c_str());
        // Object lines: the place with decimals, the counts in exponent form.
        if (cx.find('.') == std::string::npos || cc.find_first_of("Ee") == std::string::npos) continue;
        e.x = std::atof(cx.c_str());
        e.y = std::atof(cy.c_str());
        e.counts = std::atof(cc.c_str());
        e.mag = std::atof(cm.c_str());
        v.push_back(e);
    }
    return v;
}

// The index of the star nearest to (x, y), and its distance; -1 with no
// stars.
inline int nearest_star(const std::vector<PairStar>& stars, double x, double y, double* dist = nullptr) {
    int best = -1;
    double bd = std::numeric_limits<double>::max();
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const double d = std::hypot(stars[k].x - x, stars[k].y - y);
        if (d < bd) {
            bd = d;
            best = static_cast<int>(k);
        }
    }
    if (dist) *dist = bd;
    return best;
}

// The entry of the map nearest to (x, y) within `within` px, or nullptr.
template <class E>
const E* nearest_entry(const std::map<int, E>& m, double x, double y, double within) {
    const E* best = nullptr;
    double bd = within;
    for (const auto& [n, e] : m) {
        const double d = std::hypot(e.x - x, e.y - y);
        if (d <= bd) {
            bd = d;
            best = &e;
        }
    }
    return best;
}

}  // namespace xovtest
