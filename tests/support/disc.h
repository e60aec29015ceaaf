// Exponential discs (galaxies) added to a test picture.
#pragma once

#include <cmath>
#include <numbers>

#include "support/picture.h"

namespace xovtest {

// Adds an exponential disc of total flux `flux` and scale length h,
// integrated over 5 x 5 points per pixel.
inline void add_disc(Picture& pict, double x0, double y0, double flux, double h) {
    const double i0 = flux / (2.0 * std::numbers::pi * h * h);
    const int r = static_cast<int>(12 * h);
    for (int j = static_cast<int>(y0) - r; j <= static_cast<int>(y0) + r; ++j)
        for (int i = static_cast<int>(x0) - r; i <= static_cast<int>(x0) + r; ++i) {
            if (i < 1 || j < 1 || i > pict.nu || j > pict.nv) continue;
            double s = 0.0;
            for (int q = 0; q < 5; ++q)
                for (int u = 0; u < 5; ++u) {
                    const double dx = i - 0.5 + (u + 0.5) / 5.0 - x0, dy = j - 0.5 + (q + 0.5) / 5.0 - y0;
                    s += std::exp(-std::sqrt(dx * dx + dy * dy) / h);
                }
            pict.at(i, j) += static_cast<int>(std::lround(i0 * s / 25.0));
        }
}

}  // namespace xovtest
