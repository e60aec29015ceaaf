/*
 * Writes values into frame f of the store `p`, for frames 1 to p.kf and 1-based columns i and rows
 * j. A frame number outside that range writes nothing. Each routine first has `cut` trim the area
 * to the frame's nu x nv, then trims its own limits to that area. clear_area is fill_rect over the
 * whole area with 0.
 */
#include "pipeline/maskfill.h"

#include <algorithm>
#include <cmath>

namespace xov {

namespace {

// The area cut to the frame.
void cut(const Pics& p, int& ni, int& nj) {
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);
}

}  // namespace

void clear_area(const Pics& p, int f, int ni, int nj) { fill_rect(p, f, ni, nj, 1, ni, 1, nj, 0); }

void fill_rect(const Pics& p, int f, int ni, int nj, int i1, int i2, int j1, int j2, std::int32_t v) {
    if (f < 1 || f > p.kf) return;
    cut(p, ni, nj);
    i1 = std::max(i1, 1);
    i2 = std::min(i2, ni);
    j1 = std::max(j1, 1);
    j2 = std::min(j2, nj);
    if (i1 > i2) return;
    for (int j = j1; j <= j2; ++j) {
        std::int32_t* row = p.row(j, f).data();
        // Row storage starts at 0, so column i1 sits at row[i1 - 1], and the exclusive end row +
        // i2 still covers column i2; a row range with j1 > j2 skips the loop.
        std::fill(row + (i1 - 1), row + i2, v);
    }
}

void mask_disc(const Pics& p, int f, int ni, int nj, int i0, int j0, float r, std::int32_t v) {
    if (f < 1 || f > p.kf || !(r > 0.0f)) return;
    cut(p, ni, nj);
    const float r2 = r * r;
    // The reach is held as long long so i0 - reach and j0 + reach cannot overflow int before they
    // are clamped. For example, r = 2.5 gives reach 3, and the strict test against 6.25 sets
    // offset (2, 1), at 5, but not (2, 2), at 8.
    const long long reach = static_cast<long long>(std::ceil(r));
    const int j1 = static_cast<int>(std::max<long long>(1, j0 - reach));
    const int j2 = static_cast<int>(std::min<long long>(nj, j0 + reach));
    const int i1 = static_cast<int>(std::max<long long>(1, i0 - reach));
    const int i2 = static_cast<int>(std::min<long long>(ni, i0 + reach));
    for (int j = j1; j <= j2; ++j) {
        std::int32_t* row = p.row(j, f).data();
        const float dj = static_cast<float>(j - j0);
        for (int i = i1; i <= i2; ++i) {
            const float di = static_cast<float>(i - i0);
            if (di * di + dj * dj < r2) row[i - 1] = v;
        }
    }
}

}  // namespace xov
