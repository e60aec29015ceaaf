// The real frame of the tests (tests/e2e/data/pix.fits, IRAF's M51 field)
// as doubles, and the plain measures an astronomer takes of it: a ring's
// median and the light in a circle with each pixel counted by its share
// inside.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "support/fitsfixture.h"

namespace xovtest {

struct PixFrame {
    int ni = 0, nj = 0;
    std::vector<double> v;
    double at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    double& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
};

inline PixFrame read_pix() {
    const FitsRead f = read_fits(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits");
    PixFrame fr;
    fr.ni = static_cast<int>(f.n1);
    fr.nj = static_cast<int>(f.n2);
    fr.v.assign(f.pix.begin(), f.pix.end());
    return fr;
}

// The median of the pixels whose centres lie between r1 and r2 (inclusive)
// from (x, y).
inline double ring_median(const PixFrame& f, double x, double y, double r1, double r2) {
    std::vector<double> v;
    for (int j = std::max(1, static_cast<int>(y - r2) - 1); j <= std::min(f.nj, static_cast<int>(y + r2) + 1); ++j)
        for (int i = std::max(1, static_cast<int>(x - r2) - 1); i <= std::min(f.ni, static_cast<int>(x + r2) + 1); ++i) {
            const double d = std::hypot(i - x, j - y);
            if (d >= r1 && d <= r2) v.push_back(f.at(i, j));
        }
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The light above `sky` in the circle of diameter d around (x, y), each
// pixel counted by the share of it inside the circle (20 x 20 points).
inline double aperture_sum(const PixFrame& f, double x, double y, double d, double sky) {
    const double r = d / 2.0;
    constexpr int kSub = 20;
    double sum = 0.0;
    for (int j = static_cast<int>(std::floor(y - r)) - 1; j <= static_cast<int>(std::ceil(y + r)) + 1; ++j)
        for (int i = static_cast<int>(std::floor(x - r)) - 1; i <= static_cast<int>(std::ceil(x + r)) + 1; ++i) {
            if (i < 1 || j < 1 || i > f.ni || j > f.nj) continue;
            int in = 0;
            for (int b = 0; b < kSub; ++b)
                for (int a = 0; a < kSub; ++a) {
                    const double dx = i - 0.5 + (a + 0.5) / kSub - x, dy = j - 0.5 + (b + 0.5) / kSub - y;
                    in += dx * dx + dy * dy <= r * r;
                }
            sum += in / static_cast<double>(kSub * kSub) * (f.at(i, j) - sky);
        }
    return sum;
}

}  // namespace xovtest
