// Valued pixels around a point or a pixel of a picture: blank pixels are
// no data, not values.
#pragma once

#include <cmath>

#include "common/blankpix.h"
#include "common/store.h"

namespace xov {

// Valued neighbours of 8 that give a blank pixel its light; a blank pixel
// with fewer lies in a wider area without data (a block, a wide bad
// column), where only an object's own profile can give it.
inline constexpr int kMinNeighbours = 5;

// The number of the 8 neighbours of pixel (i, j) for which valued(i, j)
// holds.
template <typename Valued>
int valued_neighbours(const Valued& valued, int i, int j) {
    int n = 0;
    for (int q = j - 1; q <= j + 1; ++q)
        for (int u = i - 1; u <= i + 1; ++u) n += (u != i || q != j) && valued(u, q) ? 1 : 0;
    return n;
}

// Whether pixel (i, j), which holds no data, lies in a wider area without
// data (fewer than kMinNeighbours of its neighbours valued).
template <typename Valued>
bool in_blank_area(const Valued& valued, int i, int j) {
    return valued_neighbours(valued, i, j) < kMinNeighbours;
}

// The bilinear value at (x, y) of frame nfr of p, within its ni x nj
// picture, from the valued ones of the four pixels around the point with
// their weights renormalised; false when those hold less than half of the
// weight, or the four pixels do not all lie on the picture.
inline bool valued_point(const Pics& p, int nfr, int ni, int nj, float x, float y, float& v) {
    const int i0 = static_cast<int>(std::floor(x)), j0 = static_cast<int>(std::floor(y));
    if (i0 < 1 || j0 < 1 || i0 + 1 > ni || j0 + 1 > nj) return false;
    const float fx = x - static_cast<float>(i0), fy = y - static_cast<float>(j0);
    float sum = 0.0f, weight = 0.0f;
    for (int q = 0; q <= 1; ++q)
        for (int r = 0; r <= 1; ++r) {
            const std::int32_t u = p.ix(i0 + r, j0 + q, nfr);
            if (is_blank(u)) continue;
            const float w = (r == 0 ? 1.0f - fx : fx) * (q == 0 ? 1.0f - fy : fy);
            sum += w * static_cast<float>(u);
            weight += w;
        }
    if (weight < 0.5f) return false;
    v = sum / weight;
    return true;
}

}  // namespace xov
