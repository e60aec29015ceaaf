// A picture store of its own for unit tests: kf frames of nu x nv words,
// each frame's picture size set to the whole frame, with the fillers the
// tests use.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "numeric/numlib.h"

namespace xovtest {

// Pixels of a frame's corner, row 1 first.
using Rows = std::vector<std::vector<int>>;

// Sets the corner of frame f of p to rows.
inline void set_rows(const xov::Pics& p, int f, const Rows& rows) {
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t i = 0; i < rows[j].size(); ++i)
            p.ix(static_cast<int>(i) + 1, static_cast<int>(j) + 1, f) = rows[j][i];
}

// The ni x nj corner of frame f of p.
inline Rows get_rows(const xov::Pics& p, int f, int ni, int nj) {
    Rows r(static_cast<std::size_t>(nj), std::vector<int>(static_cast<std::size_t>(ni)));
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) r[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = p.ix(i, j, f);
    return r;
}

struct Picture {
    int nu, nv, kf;
    std::vector<std::int32_t> w;
    Picture(int nu_, int nv_, int kf_ = 3) : nu(nu_), nv(nv_), kf(kf_), w(static_cast<std::size_t>(nu_) * nv_ * kf_) {
        for (int f = 1; f <= kf; ++f) {
            xov::pic.nii(f) = nu;
            xov::pic.njj(f) = nv;
        }
    }
    xov::Pics p() { return {w.data(), nu, nv, kf}; }
    std::span<const std::int32_t> frame(int f = 1) { return p().frame(f); }
    std::int32_t& at(int i, int j, int f = 1) { return w[p().word(i, j, f)]; }
    void fill(std::int32_t v, int f = 1) {
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) at(i, j, f) = v;
    }
    // level + slope * row + Gaussian noise of sigma sg.  Every seed starts
    // the generator afresh (a positive one would go on from whatever the
    // tests before it drew), so a picture is the same whichever tests ran
    // first in the process.
    void gradient(double level, double slope, double sg, int seed, int f = 1) {
        seed = seed > 0 ? -seed : (seed == 0 ? -1 : seed);
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i)
                at(i, j, f) = static_cast<std::int32_t>(std::lround(level + slope * j + sg * xov::gasdev(seed)));
    }
    // level + Gaussian noise of sigma sg.
    void noise(double level, double sg, int seed, int f = 1) { gradient(level, 0.0, sg, seed, f); }
    // Adds a Gaussian star of the given peak and sigma at (x0, y0).
    void star(double x0, double y0, double peak, double sg, int f = 1) {
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
                if (r2 < 400) at(i, j, f) += static_cast<std::int32_t>(std::lround(peak * std::exp(-r2 / (2 * sg * sg))));
            }
    }
};

}  // namespace xovtest
