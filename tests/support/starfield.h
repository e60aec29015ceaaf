// Synthetic star fields for the tests and benchmarks of finding, centring
// and photometry: pixel-integrated Gaussian and Moffat stars at sub-pixel
// positions on a flat sky, with seeded noise.  Each star is drawn only
// within its own box, so a full frame of thousands of stars is quick.
#pragma once

#include <cstdint>
#include <vector>

#include "common/store.h"

namespace xovtest {

struct Star {
    double x = 0.0, y = 0.0;  // centre, pixel co-ordinates (pixel l covers l - 0.5 .. l + 0.5)
    double flux = 0.0;        // total counts above the sky
};

enum class Profile { gaussian, moffat };

struct Field {
    int ni = 100, nj = 100;     // picture size
    double sky = 1000.0;        // counts per pixel
    Profile profile = Profile::gaussian;
    double sigma = 1.5;         // Gaussian sigma, pixels
    double alpha = 2.0, beta = 3.0;  // Moffat: (1 + r^2 / alpha^2)^-beta
    int half = 0;               // half-size of each star's box (0: from the profile)
    bool noise = false;         // Gaussian noise of the counts' square root plus the read noise
    double readnoise = 5.0;
    std::uint32_t seed = 1;
};

// Fills frame f's picture (ni x nj, which it sets) with the sky and the
// stars, then the noise; values rounded half away from zero.  Returns the
// stars as drawn.
std::vector<Star> draw_field(const xov::Pics& p, int f, const Field& field, const std::vector<Star>& stars);

// n stars at random sub-pixel positions at least `margin` pixels from the
// edges, fluxes from lo to hi, from the seed.
std::vector<Star> random_stars(int n, int ni, int nj, int margin, double lo, double hi, std::uint32_t seed);

}  // namespace xovtest
