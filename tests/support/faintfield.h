// A frame of faint stars as users take them: 400 x 400 pixels, a sky of
// 1000 with the noise of its counts and a read noise of 5, and on a grid
// 39 pixels apart 100 stars of FWHM 3.5 (Gaussian, sigma 1.5) with 3000
// to 4900 counts (peaks of 200 to 330 ADU, 6 to 10 sky sigmas), with 60
// cosmic-ray hits of 800 to 4800 ADU between them (every third a pair, the
// second pixel beside the first with 0.6 of its charge).  The same pixels
// can be written on any sky (a constant added), so that a sky of 0 or of
// 30000 holds exactly the pixels of the sky of 1000 shifted.  Drawn with
// the test noise of noise.h, so the same on every machine.
#pragma once

#include <fitsio.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace xovtest {

struct FaintField {
    static constexpr int kSide = 400;
    static constexpr double kSky = 1000.0;
    static constexpr double kSigma = 1.5;
    struct Place {
        double x, y, flux;
    };
    std::vector<Place> stars;
    std::vector<std::pair<int, int>> hits;  // the first pixel of each
    std::vector<int> pixels;                 // on the sky of 1000, row after row

    FaintField() {
        std::vector<double> img(static_cast<std::size_t>(kSide) * kSide, kSky);
        auto add = [&](int i, int j, double v) {
            if (i >= 1 && j >= 1 && i <= kSide && j <= kSide) img[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] += v;
        };
        const double k = 1.0 / (kSigma * std::sqrt(2.0));
        auto part = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        Noise place(3);
        for (int gy = 0; gy < 10; ++gy)
            for (int gx = 0; gx < 10; ++gx) {
                const double x = 22 + gx * 39 + place.uniform() - 0.5, y = 22 + gy * 39 + place.uniform() - 0.5;
                const double f = 3000.0 + 1900.0 * place.uniform();
                stars.push_back({x, y, f});
                for (int j = static_cast<int>(y) - 10; j <= static_cast<int>(y) + 10; ++j)
                    for (int i = static_cast<int>(x) - 10; i <= static_cast<int>(x) + 10; ++i)
                        add(i, j, f * part(i - 0.5, i + 0.5, x) * part(j - 0.5, j + 0.5, y));
            }
        // Hits between the stars, at least 13 pixels from every star's
        // centre.
        for (int h = 0; h < 60; ++h) {
            const int i = 41 + (h % 9) * 39 + static_cast<int>(place.uniform() * 13.0) - 6;
            const int j = 41 + (h / 9) * 39 + static_cast<int>(place.uniform() * 13.0) - 6;
            const double a = 800.0 + 4000.0 * place.uniform();
            add(i, j, a);
            if (h % 3 == 0) add(i + 1, j, 0.6 * a);
            hits.emplace_back(i, j);
        }
        Noise nz(5);
        pixels.resize(img.size());
        for (std::size_t p = 0; p < img.size(); ++p) pixels[p] = static_cast<int>(std::lround(img[p] + std::sqrt(img[p] + 25.0) * nz()));
    }

    // The sky's noise per pixel.
    static double noise() { return std::sqrt(kSky + 25.0); }

    int at(int i, int j) const { return pixels[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }

    // name.fits with the pixels on a sky of `sky`.
    void write(const TempDir& dir, const std::string& name, int sky = static_cast<int>(kSky)) const {
        const int shift = sky - static_cast<int>(kSky);
        ASSERT_EQ(write_fits(dir.file(name + ".fits"), {{kSide, kSide, LONG_IMG, {}, [this, shift](int i, int j) { return at(i, j) + shift; }}}), 0);
    }
};

}  // namespace xovtest
