/*
 * Draws synthetic star frames into a picture store and makes random star lists for them.
 * draw_field sets the frame's size and fills a row-major buffer of doubles with the sky level. For
 * each star it then adds the flux times the profile's share of each pixel inside a square box
 * around the star's rounded centre. After all stars are drawn it adds optional seeded noise and
 * writes nint of each value into p.ix. The Gaussian share is separable: one row factor times one
 * column factor, each an exact erf difference. The Moffat share is averaged over 8 x 8 sub-points.
 */
#include "support/starfield.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "common/frames.h"
#include "common/rounding.h"

namespace xovtest {

namespace {

// The part of a unit Gaussian of sigma s (centred at c) on [a, b].
double gauss_part(double a, double b, double c, double s) {
    // With k = 1/(s*sqrt 2), 0.5*erf((b - c)k) is the Gaussian mass between c and b, so the
    // difference is the mass on [a, b]; e.g. c = 0, s = 1, [-1, 1] gives 0.5*(0.6827 + 0.6827) =
    // 0.6827.
    const double k = 1.0 / (s * std::sqrt(2.0));
    return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k));
}

// The Moffat profile normalised to unit flux, integrated over a pixel by
// 8 x 8 sub-points.
double moffat_pixel(int l, int m, double x, double y, double alpha, double beta) {
    // (beta - 1)/(pi alpha^2) makes the profile integrate to 1 over the plane for beta > 1; alpha
    // = 2, beta = 3 gives 2/(4 pi) = 0.159.
    const double norm = (beta - 1.0) / (std::numbers::pi * alpha * alpha);
    double s = 0.0;
    for (int q = 0; q < 8; ++q)
        for (int pp = 0; pp < 8; ++pp) {
            // Sub-points sit at the centres of an 8 x 8 grid over the pixel: pp = 0 is at l -
            // 0.4375, pp = 7 at l + 0.4375.
            const double dx = static_cast<double>(l) - 0.5 + (pp + 0.5) / 8.0 - x;
            const double dy = static_cast<double>(m) - 0.5 + (q + 0.5) / 8.0 - y;
            s += std::pow(1.0 + (dx * dx + dy * dy) / (alpha * alpha), -beta);
        }
    // The mean of the 64 samples times the unit pixel area.
    return norm * s / 64.0;
}

}  // namespace

std::vector<Star> draw_field(const xov::Pics& p, int f, const Field& field, const std::vector<Star>& stars) {
    xov::pic.nii(f) = field.ni;
    xov::pic.njj(f) = field.nj;
    std::vector<double> img(static_cast<std::size_t>(field.ni) * static_cast<std::size_t>(field.nj), field.sky);
    // The default box half-size is ceil(6 sigma) or ceil(6 alpha): sigma = 1.5 gives 9 and alpha =
    // 2 gives 12. Flux beyond the box is not drawn.
    const int half = field.half > 0 ? field.half
                                    : (field.profile == Profile::gaussian ? static_cast<int>(std::ceil(6.0 * field.sigma))
                                                                          : static_cast<int>(std::ceil(6.0 * field.alpha)));
    for (const Star& s : stars) {
        const int ci = static_cast<int>(std::lround(s.x)), cj = static_cast<int>(std::lround(s.y));
        // The box is clipped to pixels 1..ni by 1..nj, so a star near an edge loses the part that
        // falls off the picture.
        for (int m = std::max(cj - half, 1); m <= std::min(cj + half, field.nj); ++m) {
            // The row factor is computed once per row; for Moffat it is unused.
            const double gy = field.profile == Profile::gaussian ? gauss_part(m - 0.5, m + 0.5, s.y, field.sigma) : 0.0;
            for (int l = std::max(ci - half, 1); l <= std::min(ci + half, field.ni); ++l) {
                const double part = field.profile == Profile::gaussian ? gy * gauss_part(l - 0.5, l + 0.5, s.x, field.sigma)
                                                                       : moffat_pixel(l, m, s.x, s.y, field.alpha, field.beta);
                img[static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(field.ni) + static_cast<std::size_t>(l - 1)] +=
                    s.flux * part;
            }
        }
    }
    // Noise comes from one generator seeded with field.seed and drawn pixel by pixel in raster
    // order, so the same field and stars give the same frame.
    std::mt19937 gen(field.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int m = 1; m <= field.nj; ++m)
        for (int l = 1; l <= field.ni; ++l) {
            double v = img[static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(field.ni) + static_cast<std::size_t>(l - 1)];
            // The sigma is sqrt(counts + readnoise^2), with negative counts taken as 0; e.g. 1000
            // counts with read noise 5 give sqrt(1025), about 32.
            if (field.noise) v += normal(gen) * std::sqrt(std::max(v, 0.0) + field.readnoise * field.readnoise);
            p.ix(l, m, f) = xov::nint(v);
        }
    // The input list is returned as given.
    return stars;
}

std::vector<Star> random_stars(int n, int ni, int nj, int margin, double lo, double hi, std::uint32_t seed) {
    std::mt19937 gen(seed);
    // x is uniform on [margin, ni + 1 - margin); with ni = 100 and margin 5 that is [5, 96).
    std::uniform_real_distribution<double> ux(margin, ni + 1 - margin), uy(margin, nj + 1 - margin), uf(lo, hi);
    std::vector<Star> v(static_cast<std::size_t>(n));
    // x, y and flux are drawn in turn for each star, so the list depends on n and the seed
    // together.
    for (Star& s : v) {
        s.x = ux(gen);
        s.y = uy(gen);
        s.flux = uf(gen);
    }
    return v;
}

}  // namespace xovtest
