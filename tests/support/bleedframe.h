// A raw-looking star frame with its truth, for the tests of operations that
// must keep stars and sky: a sky with the noise of its counts (gain 1) and
// read noise, an optional sensitivity pattern over the whole picture,
// pixel-integrated Gaussian stars with a faint wide halo, a full well whose
// excess charge bleeds along the column (each saturated run spends its own
// excess in the wells above and below it, filling them up to the well, so
// trails taper to the side columns and two stars can share a column),
// cosmic-ray hits, and a simple aperture photometry to measure stars with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "support/image.h"

namespace xovtest {

struct FrameStar {
    double x = 0.0, y = 0.0;  // centre, pixel co-ordinates (pixel k covers k - 0.5 .. k + 0.5)
    double flux = 0.0;        // counts above the sky before the sensitivity
};

struct FrameSpec {
    int ni = 400, nj = 400;
    double sky = 1000.0;
    double sigma = 1.3;        // the stars' Gaussian core, pixels
    double halo = 0.03;        // share of the flux in a halo ...
    double halo_sigma = 6.0;   // ... of this sigma
    double readnoise = 5.0;
    double full_well = 60000.0;
    int cosmics = 0;           // single to triple pixel hits, 2000 to 30000 counts
    std::uint32_t seed = 1;
    // The sensitivity at (i, j) (1 everywhere when empty): sky and stars
    // alike are multiplied by it before the noise.
    std::function<double(int i, int j)> gain{};
    std::vector<FrameStar> stars;
};

namespace bleedframe_detail {

// The share of a Gaussian of sigma sg centred on c that falls in pixel k.
inline double share(int k, double c, double sg) {
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-(u - c) / (sg * std::numbers::sqrt2)); };
    return cdf(k + 0.5) - cdf(k - 0.5);
}

inline void add_gaussian(std::vector<double>& im, int ni, int nj, double x, double y, double flux, double sg) {
    if (flux <= 0.0) return;
    const int reach = static_cast<int>(std::ceil(sg * std::sqrt(2.0 * std::log(std::max(flux, 10.0) * 1000.0)))) + 2;
    const int i0 = static_cast<int>(std::lround(x)), j0 = static_cast<int>(std::lround(y));
    std::vector<double> fx;
    for (int i = i0 - reach; i <= i0 + reach; ++i) fx.push_back(share(i, x, sg));
    for (int j = std::max(1, j0 - reach); j <= std::min(nj, j0 + reach); ++j) {
        const double fy = share(j, y, sg) * flux;
        for (int i = std::max(1, i0 - reach); i <= std::min(ni, i0 + reach); ++i)
            im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] +=
                fy * fx[static_cast<std::size_t>(i - (i0 - reach))];
    }
}

}  // namespace bleedframe_detail

// The full well along the columns of a picture of ni x nj values (row by
// row): each run of pixels above the well along a column keeps the well
// and spends its excess, half upward and half downward, filling the pixels
// it meets up to the well.  Charge is conserved except what leaves the
// picture; a trail is as wide as the star's saturated plateau at its core
// and narrows away from it, and two stars on one column share a trail.
inline void bleed_columns(std::vector<double>& im, int ni, int nj, double well) {
    const auto at = [&](int i, int j) -> double& {
        return im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
    };
    for (int i = 1; i <= ni; ++i) {
        int j = 1;
        while (j <= nj) {
            if (at(i, j) <= well) {
                ++j;
                continue;
            }
            const int a = j;
            double excess = 0.0;
            while (j <= nj && at(i, j) > well) {
                excess += at(i, j) - well;
                at(i, j) = well;
                ++j;
            }
            const int b = j - 1;
            double up = 0.5 * excess, down = 0.5 * excess;
            for (int k = b + 1; k <= nj && up > 0.0; ++k) {
                const double put = std::min(std::max(well - at(i, k), 0.0), up);
                at(i, k) += put;
                up -= put;
            }
            for (int k = a - 1; k >= 1 && down > 0.0; --k) {
                const double put = std::min(std::max(well - at(i, k), 0.0), down);
                at(i, k) += put;
                down -= put;
            }
        }
    }
}

// The frame FrameSpec s describes, rounded to whole counts.
inline Image draw_bleed_frame(const FrameSpec& s) {
    using bleedframe_detail::add_gaussian;
    const int ni = s.ni, nj = s.nj;
    std::vector<double> im(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), s.sky);
    for (const FrameStar& st : s.stars) {
        add_gaussian(im, ni, nj, st.x, st.y, (1.0 - s.halo) * st.flux, s.sigma);
        add_gaussian(im, ni, nj, st.x, st.y, s.halo * st.flux, s.halo_sigma);
    }
    const auto at = [&](int i, int j) -> double& {
        return im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
    };
    if (s.gain)
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) at(i, j) *= s.gain(i, j);
    std::mt19937_64 gen(s.seed);
    std::normal_distribution<double> rn(0.0, s.readnoise);
    for (double& v : im) {
        std::poisson_distribution<long long> ph(std::max(v, 0.0));
        v = static_cast<double>(ph(gen)) + rn(gen);
    }
    bleed_columns(im, ni, nj, s.full_well);
    std::mt19937_64 cr(s.seed + 7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < s.cosmics; ++k) {
        const int i = 1 + static_cast<int>(u(cr) * (ni - 1)), j = 1 + static_cast<int>(u(cr) * (nj - 1));
        const int len = 1 + static_cast<int>(u(cr) * 2.999);
        const bool along = u(cr) < 0.5;
        const double e = 2000.0 + 28000.0 * u(cr);
        for (int m = 0; m < len; ++m) {
            const int a = along ? i + m : i, b = along ? j : j + m;
            if (a <= ni && b <= nj) at(a, b) = std::min(at(a, b) + e, s.full_well);
        }
    }
    Image out(ni, nj, 0);
    for (std::size_t k = 0; k < im.size(); ++k) out.v[k] = static_cast<int>(std::lround(im[k]));
    return out;
}

// Aperture photometry: the counts within radius r of (x, y) less the
// median of the ring rin..rout times the pixels counted.  Pixels at or
// above `high` stay out of the ring.
inline double aperture_flux(const Image& p, double x, double y, double r, double rin, double rout, int high) {
    double sum = 0.0;
    int n = 0;
    std::vector<int> ring;
    const int reach = static_cast<int>(std::ceil(rout)) + 1;
    for (int j = std::max(1, static_cast<int>(y) - reach); j <= std::min(p.nj, static_cast<int>(y) + reach); ++j)
        for (int i = std::max(1, static_cast<int>(x) - reach); i <= std::min(p.ni, static_cast<int>(x) + reach); ++i) {
            const double d = std::hypot(i - x, j - y);
            if (d <= r) {
                sum += p.at(i, j);
                ++n;
            } else if (d >= rin && d <= rout && p.at(i, j) < high) {
                ring.push_back(p.at(i, j));
            }
        }
    if (ring.empty()) return sum;
    const auto mid = ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2);
    std::nth_element(ring.begin(), mid, ring.end());
    return sum - n * static_cast<double>(*mid);
}

}  // namespace xovtest
