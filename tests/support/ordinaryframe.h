// An ordinary star frame with its truth, for the tests that judge settings
// by their results: 400 x 400 pixels, a sky of 1000 with the noise of its
// counts and a read noise of 5, and on a grid 48 pixels apart 58 isolated
// stars (Gaussian, sigma 1.5 or FWHM 3.5; 6000 to 250000 counts, peaks
// below 19000) and 6 exponential galaxies (scale length 3, 50000 to 70000
// counts), with 40 cosmic-ray hits between them.  Drawn with the test
// noise of noise.h, so the same on every machine.
#pragma once

#include <fitsio.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace xovtest {

struct FrameObject {
    char kind;        // 's' star, 'g' galaxy
    double x, y;      // centre (pixel l covers l - 0.5 .. l + 0.5)
    double flux;      // counts above the sky
    double mag() const { return -2.5 * std::log10(flux); }
};

struct OrdinaryFrame {
    static constexpr int kSide = 400;
    static constexpr double kSky = 1000.0;
    static constexpr double kStarSigma = 1.5;
    static constexpr double kGalaxyScale = 3.0;
    std::vector<FrameObject> objects;           // grid rows upward: object k + 1 of the list
    std::vector<std::pair<int, int>> hits;      // cosmic-ray pixels (the first of a pair)
    std::vector<int> pixels;                    // row after row

    OrdinaryFrame() {
        std::vector<double> img(static_cast<std::size_t>(kSide) * kSide, kSky);
        auto add = [&](int i, int j, double v) {
            if (i >= 1 && j >= 1 && i <= kSide && j <= kSide) img[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] += v;
        };
        const double k = 1.0 / (kStarSigma * std::sqrt(2.0));
        auto part = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        int n = 0;
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                ++n;
                const double x = 32 + gx * 48 + 0.3 * std::sin(n), y = 32 + gy * 48 + 0.3 * std::cos(n);
                if (n % 11 == 5) {
                    const double f = 50000.0 + 10000.0 * (n % 3);
                    objects.push_back({'g', x, y, f});
                    const double i0 = f / (2.0 * std::numbers::pi * kGalaxyScale * kGalaxyScale);
                    for (int j = static_cast<int>(y) - 30; j <= static_cast<int>(y) + 30; ++j)
                        for (int i = static_cast<int>(x) - 30; i <= static_cast<int>(x) + 30; ++i) {
                            double s = 0.0;
                            for (int q = 0; q < 5; ++q)
                                for (int u = 0; u < 5; ++u) {
                                    const double dx = i - 0.5 + (u + 0.5) / 5.0 - x, dy = j - 0.5 + (q + 0.5) / 5.0 - y;
                                    s += std::exp(-std::sqrt(dx * dx + dy * dy) / kGalaxyScale);
                                }
                            add(i, j, i0 * s / 25.0);
                        }
                } else {
                    const double f = 6000.0 * std::pow(250000.0 / 6000.0, ((n * 37) % 64) / 63.0);
                    objects.push_back({'s', x, y, f});
                    for (int j = static_cast<int>(y) - 12; j <= static_cast<int>(y) + 12; ++j)
                        for (int i = static_cast<int>(x) - 12; i <= static_cast<int>(x) + 12; ++i)
                            add(i, j, f * part(i - 0.5, i + 0.5, x) * part(j - 0.5, j + 0.5, y));
                }
            }
        // Cosmic-ray hits of one pixel, every third with a second beside it.
        std::mt19937 g(11);
        for (int h = 0; h < 40; ++h) {
            const int i = 20 + static_cast<int>(g() % 360), j = 20 + static_cast<int>(g() % 360);
            const double a = 800.0 + static_cast<double>(g() % 4000);
            add(i, j, a);
            if (h % 3 == 0) add(i + 1, j, 0.6 * a);
            hits.emplace_back(i, j);
        }
        Noise nz(7);
        pixels.resize(img.size());
        for (std::size_t p = 0; p < img.size(); ++p) pixels[p] = static_cast<int>(std::lround(img[p] + std::sqrt(img[p] + 25.0) * nz()));
    }

    // The sky's noise per pixel.
    static double noise() { return std::sqrt(kSky + 25.0); }

    int at(int i, int j) const { return pixels[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }

    // name.fits, and name.pos with the objects at their nearest pixels in
    // the order of `objects` (which is J order).
    void write(const TempDir& dir, const std::string& name) const {
        ASSERT_EQ(write_fits(dir.file(name + ".fits"), {{kSide, kSide, LONG_IMG, {}, [this](int i, int j) { return at(i, j); }}}), 0);
        char line[80];
        std::snprintf(line, sizeof line, "%6d truth%55s\n", static_cast<int>(objects.size()), "");
        std::string text = line;
        int num = 0;
        for (const FrameObject& o : objects) {
            const int i = static_cast<int>(std::lround(o.x)), j = static_cast<int>(std::lround(o.y));
            std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", i, j, 0, at(i, j), ++num);
            text += line;
        }
        dir.write(name + ".pos", text);
    }
};

}  // namespace xovtest
