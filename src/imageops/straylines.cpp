#include "imageops/straylines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace xov {

namespace {

// The median of v[0..n) (the mean of the two middle values for an even
// count); v is reordered.
double median_in_place(double* v, std::size_t n) {
    const std::size_t mid = n / 2;
    std::nth_element(v, v + mid, v + n);
    const double upper = v[mid];
    if (n % 2 == 1) return upper;
    return 0.5 * (*std::max_element(v, v + mid) + upper);
}

// The level at distance 0 predicted by a straight line through the points
// (x[k], y[k]), k < n: Siegel's repeated median (for each point the median
// of its slopes to the others, then the median of those), which a point
// far off moves no more than a point near the others, then the median of
// y - slope x.
double line_at_zero(const std::array<double, kStraySide>& x, const std::array<double, kStraySide>& y, std::size_t n) {
    std::array<double, kStraySide> own{}, to{};
    for (std::size_t a = 0; a < n; ++a) {
        std::size_t m = 0;
        for (std::size_t b = 0; b < n; ++b)
            if (b != a) to[m++] = (y[b] - y[a]) / (x[b] - x[a]);
        own[a] = median_in_place(to.data(), m);
    }
    const double slope = median_in_place(own.data(), n);
    std::array<double, kStraySide> cut{};
    for (std::size_t k = 0; k < n; ++k) cut[k] = y[k] - slope * x[k];
    return median_in_place(cut.data(), n);
}

}  // namespace

void drop_stray_lines(const std::vector<float>& levels, std::vector<char>& use, float floor) {
    const int n = static_cast<int>(std::min(levels.size(), use.size())) - 1;
    if (n < 1) return;
    auto in_use = [&](int k) { return use[static_cast<std::size_t>(k)] != 0; };
    // Each line's departure from the prediction of either side (NaN where
    // the side has too few lines).
    std::vector<double> dep[2];
    for (auto& d : dep) d.assign(static_cast<std::size_t>(n) + 1, std::nan(""));
    std::array<double, kStraySide> x{}, y{};
    for (int k = 1; k <= n; ++k) {
        if (!in_use(k)) continue;
        for (int side = 0; side < 2; ++side) {
            const int step = side == 0 ? -1 : 1;
            std::size_t got = 0;
            for (int m = k + step; m >= 1 && m <= n && std::abs(m - k) <= kStrayReach && got < x.size(); m += step)
                if (in_use(m)) {
                    x[got] = m - k;
                    y[got] = levels[static_cast<std::size_t>(m)];
                    ++got;
                }
            if (got < static_cast<std::size_t>(kStraySideFewest)) continue;
            dep[side][static_cast<std::size_t>(k)] = levels[static_cast<std::size_t>(k)] - line_at_zero(x, y, got);
        }
    }
    // The scatter of each side's departures about each line, and the lines
    // that depart from every side they have by far more.
    std::vector<char> stray(use.size(), 0);
    std::vector<double> near;
    for (int k = 1; k <= n; ++k) {
        if (!in_use(k)) continue;
        int sides = 0, beyond = 0;
        for (int side = 0; side < 2; ++side) {
            const double d = dep[side][static_cast<std::size_t>(k)];
            if (std::isnan(d)) continue;
            near.clear();
            for (int m = std::max(k - kStrayReach, 1); m <= std::min(k + kStrayReach, n); ++m) {
                const double e = dep[side][static_cast<std::size_t>(m)];
                if (in_use(m) && !std::isnan(e)) near.push_back(std::fabs(e));
            }
            const double scatter = std::max(1.4826 * median_in_place(near.data(), near.size()), static_cast<double>(floor));
            ++sides;
            beyond += std::fabs(d) > kStraySigmas * scatter;
        }
        stray[static_cast<std::size_t>(k)] = sides > 0 && beyond == sides;
    }
    for (int k = 1; k <= n; ++k)
        if (stray[static_cast<std::size_t>(k)]) use[static_cast<std::size_t>(k)] = 0;
}

}  // namespace xov
