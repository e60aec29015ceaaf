// A star frame of wide seeing with its truth, for the tests of first
// apertures and diameter steps made for such frames: 480 x 480 pixels, a
// sky of 1000 with the noise of its counts and a read noise of 5, and on a
// grid 90 pixels apart 25 isolated Gaussian stars of FWHM 8 (sigma 3.4;
// 30000 to 600000 counts, peaks below 9000), with 20 cosmic-ray hits
// between them, none within 25 pixels of a star.  Drawn with the test noise of noise.h, so the same on
// every machine.
#pragma once

#include <fitsio.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/ordinaryframe.h"
#include "support/testsupport.h"

namespace xovtest {

struct WideFrame {
    static constexpr int kSide = 480;
    static constexpr double kSky = 1000.0;
    static constexpr double kStarSigma = 8.0 / 2.3548;
    std::vector<FrameObject> objects;  // grid rows upward: object k + 1 of the list
    std::vector<int> pixels;           // row after row

    WideFrame() {
        std::vector<double> img(static_cast<std::size_t>(kSide) * kSide, kSky);
        auto add = [&](int i, int j, double v) {
            if (i >= 1 && j >= 1 && i <= kSide && j <= kSide) img[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] += v;
        };
        const double k = 1.0 / (kStarSigma * std::sqrt(2.0));
        auto part = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        int n = 0;
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                ++n;
                const double x = 60 + gx * 90 + 0.3 * std::sin(n), y = 60 + gy * 90 + 0.3 * std::cos(n);
                const double f = 30000.0 * std::pow(20.0, ((n * 7) % 25) / 24.0);
                objects.push_back({'s', x, y, f});
                for (int j = static_cast<int>(y) - 30; j <= static_cast<int>(y) + 30; ++j)
                    for (int i = static_cast<int>(x) - 30; i <= static_cast<int>(x) + 30; ++i)
                        add(i, j, f * part(i - 0.5, i + 0.5, x) * part(j - 0.5, j + 0.5, y));
            }
        // Cosmic-ray hits of one pixel, every third with a second beside it,
        // between the stars (none within 25 pixels of one).
        std::mt19937 g(13);
        for (int h = 0; h < 20;) {
            const int i = 20 + static_cast<int>(g() % 440), j = 20 + static_cast<int>(g() % 440);
            const double a = 800.0 + static_cast<double>(g() % 4000);
            bool near = false;
            for (const FrameObject& o : objects) near = near || std::hypot(i - o.x, j - o.y) < 25.0;
            if (near) continue;
            ++h;
            add(i, j, a);
            if (h % 3 == 0) add(i + 1, j, 0.6 * a);
        }
        Noise nz(17);
        pixels.resize(img.size());
        for (std::size_t p = 0; p < img.size(); ++p) pixels[p] = static_cast<int>(std::lround(img[p] + std::sqrt(img[p] + 25.0) * nz()));
    }

    static double noise() { return std::sqrt(kSky + 25.0); }

    int at(int i, int j) const { return pixels[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }

    // name.fits, and name.pos with the stars at their nearest pixels in the
    // order of `objects` (which is J order).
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
