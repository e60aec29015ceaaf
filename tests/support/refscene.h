// Star fields as detectors make them, with their truth, for the tests of
// the reference star: a sky with the noise of its counts (gain 1) and read
// noise; pixel-integrated Gaussian stars with a faint wide halo; a full
// well whose excess charge bleeds along the column (bleedframe.h);
// exponential galaxies; hot column segments (dark charge of 25,000 to 45,000
// counts along part of a column, with its own noise) and dead columns;
// cosmic-ray hits of one to three pixels added after the read-out; values
// clipped to the converter's range.  The truth says which stars a clean
// frame would class as stars and what their FWHM is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/bleedframe.h"
#include "support/image.h"

namespace xovtest {

struct SceneGalaxy {
    double x, y, flux, scale;  // exponential disc of total flux and scale length
};

struct SceneHit {
    int i, j;
    int len = 1;        // pixels, along I or along J
    bool along_i = false;
    double energy = 0;  // counts added to each pixel
};

// A segment of a column, rows j1..j2: hot (dark charge `level` per pixel,
// with its noise) or dead (level 0: the pixels read only the read noise).
struct SceneColumn {
    int i, j1, j2;
    double level;
};

struct RefScene {
    int ni = 360, nj = 360;
    double sky = 1000.0;
    double sigma = 1.5;        // the stars' Gaussian core
    double halo = 0.03, halo_sigma = 6.0;
    double readnoise = 5.0;
    bool counts_noise = true;  // false: no photon noise (a simulation with its noise off; readnoise 0 too for none at all)
    double well = 65535.0;     // full well: charge above it bleeds along the column
    double top = 65535.0;      // the converter's largest value
    std::uint32_t seed = 1;
    std::vector<FrameStar> stars;
    std::vector<SceneGalaxy> galaxies;
    std::vector<SceneHit> hits;
    std::vector<SceneColumn> columns;

    double fwhm() const { return 2.0 * std::sqrt(2.0 * std::log(2.0)) * sigma; }
};

// The picture RefScene s describes.
inline Image draw_scene(const RefScene& s) {
    using bleedframe_detail::add_gaussian;
    const int ni = s.ni, nj = s.nj;
    std::vector<double> im(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), s.sky);
    const auto at = [&](int i, int j) -> double& {
        return im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
    };
    for (const FrameStar& st : s.stars) {
        add_gaussian(im, ni, nj, st.x, st.y, (1.0 - s.halo) * st.flux, s.sigma);
        add_gaussian(im, ni, nj, st.x, st.y, s.halo * st.flux, s.halo_sigma);
    }
    for (const SceneGalaxy& g : s.galaxies) {
        const double i0 = g.flux / (2.0 * std::numbers::pi * g.scale * g.scale);
        const int r = static_cast<int>(10 * g.scale);
        for (int j = std::max(1, static_cast<int>(g.y) - r); j <= std::min(nj, static_cast<int>(g.y) + r); ++j)
            for (int i = std::max(1, static_cast<int>(g.x) - r); i <= std::min(ni, static_cast<int>(g.x) + r); ++i) {
                double sum = 0.0;
                for (int q = 0; q < 5; ++q)
                    for (int u = 0; u < 5; ++u)
                        sum += std::exp(-std::hypot(i - 0.5 + (u + 0.5) / 5.0 - g.x, j - 0.5 + (q + 0.5) / 5.0 - g.y) / g.scale);
                at(i, j) += i0 * sum / 25.0;
            }
    }
    for (const SceneColumn& c : s.columns)
        for (int j = std::max(1, c.j1); j <= std::min(nj, c.j2); ++j) {
            if (c.level > 0.0)
                at(c.i, j) += c.level;
            else
                at(c.i, j) = 0.0;
        }
    std::mt19937_64 gen(s.seed);
    std::normal_distribution<double> rn(0.0, std::max(s.readnoise, 1e-12));
    for (double& v : im) {
        if (s.counts_noise) {
            std::poisson_distribution<long long> ph(std::max(v, 0.0));
            v = static_cast<double>(ph(gen));
        }
        if (s.readnoise > 0.0) v += rn(gen);
    }
    bleed_columns(im, ni, nj, s.well);
    for (const SceneHit& h : s.hits)
        for (int m = 0; m < h.len; ++m) {
            const int a = h.along_i ? h.i + m : h.i, b = h.along_i ? h.j : h.j + m;
            if (a >= 1 && b >= 1 && a <= ni && b <= nj) at(a, b) += h.energy;
        }
    Image out(ni, nj, 0);
    for (std::size_t k = 0; k < im.size(); ++k) out.v[k] = static_cast<int>(std::lround(std::clamp(im[k], 0.0, s.top)));
    return out;
}

// The peak of star st above the sky, as drawn (its brightest pixel).
inline double star_peak(const RefScene& s, const FrameStar& st) {
    using bleedframe_detail::share;
    const int i0 = static_cast<int>(std::lround(st.x)), j0 = static_cast<int>(std::lround(st.y));
    return st.flux * ((1.0 - s.halo) * share(i0, st.x, s.sigma) * share(j0, st.y, s.sigma) +
                      s.halo * share(i0, st.x, s.halo_sigma) * share(j0, st.y, s.halo_sigma));
}

// The stars a clean frame would class as stars: unsaturated (every pixel
// within `clear` pixels below the well and the converter's top), no other
// star, galaxy, hit or hot or dead column within `clear` pixels, and a
// signal-to-noise ratio of at least sn_min in a circle of radius 3.5 (the
// default error aperture).  One flag per star of s.stars.
inline std::vector<char> clean_stars(const RefScene& s, const Image& pix, double clear = 12.0, double sn_min = 50.0) {
    std::vector<char> ok(s.stars.size(), 0);
    const double noise = std::sqrt(s.sky + s.readnoise * s.readnoise);
    const double area = std::numbers::pi * 3.5 * 3.5;
    for (std::size_t k = 0; k < s.stars.size(); ++k) {
        const FrameStar& st = s.stars[k];
        bool good = true;
        const int i0 = static_cast<int>(std::lround(st.x)), j0 = static_cast<int>(std::lround(st.y));
        const int r = static_cast<int>(std::ceil(clear));
        for (int j = std::max(1, j0 - r); good && j <= std::min(pix.nj, j0 + r); ++j)
            for (int i = std::max(1, i0 - r); good && i <= std::min(pix.ni, i0 + r); ++i)
                good = pix.at(i, j) < std::min(s.well, s.top) - 1.0;
        for (std::size_t m = 0; good && m < s.stars.size(); ++m)
            if (m != k) good = std::hypot(s.stars[m].x - st.x, s.stars[m].y - st.y) > clear;
        for (const SceneGalaxy& g : s.galaxies)
            if (good) good = std::hypot(g.x - st.x, g.y - st.y) > clear;
        for (const SceneHit& h : s.hits)
            if (good) good = std::hypot(h.i - st.x, h.j - st.y) > clear + h.len;
        for (const SceneColumn& c : s.columns)
            if (good) good = std::fabs(c.i - st.x) > clear || st.y < c.j1 - clear || st.y > c.j2 + clear;
        const double inside = 1.0 - std::exp(-3.5 * 3.5 / (2.0 * s.sigma * s.sigma));
        if (good) good = (1.0 - s.halo) * st.flux * inside / (std::sqrt(area) * noise) >= sn_min;
        ok[k] = good ? 1 : 0;
    }
    return ok;
}

}  // namespace xovtest
