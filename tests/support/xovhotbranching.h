// The growth-curve engine xovhot as it stood with its sub-point tests
// written as plain loops that branch on every point: the reference that the
// engine's side-by-side tests must equal, bit for bit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/skyratio.h"
#include "photometry/partialpix.h"

namespace xovtest {

namespace branching {

inline constexpr float kHalfDiag = 0.7071068f;  // half a pixel's diagonal

// Offsets of the sub-points of a pixel: -3/7 .. 3/7.
inline const std::array<float, xov::kSubGrid> kOff = [] {
    std::array<float, xov::kSubGrid> a{};
    for (int p = 0; p < xov::kSubGrid; ++p) a[static_cast<std::size_t>(p)] = static_cast<float>(p - xov::kSubGrid / 2) / static_cast<float>(xov::kSubGrid);
    return a;
}();

// The 3 x 3 block around (l, m), off-picture pixels taken from the nearest
// pixel on it, read with the sky at kRatioSky.
inline float branching_lifted(double v, float sky) { return static_cast<float>(v - sky + xov::kRatioSky); }
inline std::array<float, 9> branching_block(const xov::FrameView& f, int l, int m, float sky) {
    std::array<float, 9> b{};
    for (int q = -1; q <= 1; ++q)
        for (int p = -1; p <= 1; ++p) b[static_cast<std::size_t>((q + 1) * 3 + (p + 1))] = branching_lifted(f.nearest(l + p, m + q), sky);
    return b;
}

// The sub-points of an edge pixel inside the circle of squared radius r2,
// from the squared offsets of its sub-columns (ex2, padded to 8 with a
// value no circle reaches) and sub-rows (ey2): their count, and with a
// share table the sum of their shares, point by point.
using SubRow = std::array<float, 8>;
inline int branching_count(const SubRow& ex2, const SubRow& ey2, float r2) {
    int n = 0;
    for (int q = 0; q < xov::kSubGrid; ++q) {
        const float e = ey2[static_cast<std::size_t>(q)];
        for (std::size_t p = 0; p < 8; ++p) n += ex2[p] + e <= r2 ? 1 : 0;
    }
    return n;
}
inline float branching_share(const SubRow& ex2, const SubRow& ey2, float r2, const std::array<float, 100>& share) {
    float fw = 0.0f;
    for (int q = 0; q < xov::kSubGrid; ++q) {
        const float e = ey2[static_cast<std::size_t>(q)];
        for (int p = 0; p < xov::kSubGrid; ++p)
            if (ex2[static_cast<std::size_t>(p)] + e <= r2) fw += share[static_cast<std::size_t>(q * 10 + p)];
    }
    return fw;
}

// Per aperture: the accumulations of one object.
struct ApTotals {
    double usable = 0.0, excluded = 0.0, net = 0.0;
};

}  // namespace branching

inline void branching_xovhot(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const xov::NeighbourMask& mask, int nap,
            std::span<const int> irarr, const xov::FrameView& f, std::span<float> pixn, int iw) {
    nap = std::clamp(nap, 0, std::min({xov::kMaxPhotApertures, static_cast<int>(irarr.size()), static_cast<int>(ri.size()), static_cast<int>(pixn.size()),
                                       static_cast<int>(sp.size()) - 1}));
    if (nap <= 0) return;
    const int ci = xov::nint(reali), cj = xov::nint(realj);
    const int nr3 = xov::nint(static_cast<float>(irarr[static_cast<std::size_t>(nap - 1)] + 1) / 3.0f);

    // Per aperture: radius, limits and the half-size of its square.
    std::array<float, xov::kMaxPhotApertures> lo{}, hi{}, r2{};
    std::array<int, xov::kMaxPhotApertures> half{};
    bool interpolate = false;
    for (int k = 0; k < nap; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        const float r = static_cast<float>(irarr[u]) / 2.0f;
        lo[u] = (r - branching::kHalfDiag) * (r - branching::kHalfDiag);
        hi[u] = (r + branching::kHalfDiag) * (r + branching::kHalfDiag);
        r2[u] = r * r;
        half[u] = (irarr[u] + 1) / 2;
        interpolate = interpolate || irarr[u] <= nr3;
    }
    // The flux shares of the centre pixel's sub-points, for the apertures
    // small enough to interpolate.
    std::array<float, 100> share{};
    if (interpolate) xov::divpix(xov::kSubGrid, branching::branching_block(f, ci, cj, sky), share);

    // One pass over the largest square: a pixel whole in aperture k is
    // whole in every larger one, so its whole contribution is booked at
    // the first aperture that takes it whole and summed upwards; an edge
    // pixel is booked at each aperture whose edge it lies on.
    std::array<branching::ApTotals, xov::kMaxPhotApertures> whole{}, edge{};
    const int hmax = half[static_cast<std::size_t>(nap - 1)];
    branching::SubRow ex2{}, ey2{};
    ex2[7] = ey2[7] = std::numeric_limits<float>::max();
    // The first aperture whose square reaches each distance in pixels.
    std::vector<int> first_k(static_cast<std::size_t>(hmax) + 1, nap);
    for (int t = 0, k = 0; t <= hmax; ++t) {
        while (k < nap && half[static_cast<std::size_t>(k)] < t) ++k;
        first_k[static_cast<std::size_t>(t)] = k;
    }
    for (int m = cj - hmax; m <= cj + hmax; ++m) {
        const float dy = static_cast<float>(m) - realj;
        for (int l = ci - hmax; l <= ci + hmax; ++l) {
            const float dx = static_cast<float>(l) - reali;
            const float d2 = dx * dx + dy * dy;
            const int reach = std::max(std::abs(l - ci), std::abs(m - cj));
            // The first aperture whose square holds the pixel and whose
            // outer limit lies beyond it.
            int k = first_k[static_cast<std::size_t>(reach)];
            while (k < nap && d2 >= hi[static_cast<std::size_t>(k)]) ++k;
            if (k == nap) continue;
            const bool usable = mask.at(l - ci, m - cj) == 0 && f.inside(l, m);
            const float v = usable ? static_cast<float>(f.at(l, m)) : 0.0f;
            bool subs = false;
            for (; k < nap; ++k) {
                const std::size_t u = static_cast<std::size_t>(k);
                if (d2 <= lo[u]) {
                    branching::ApTotals& w = whole[u];
                    if (usable) {
                        w.usable += 1.0;
                        w.net += static_cast<double>(v - sky);
                    } else {
                        w.excluded += 1.0;
                    }
                    break;
                }
                if (!subs) {
                    for (int t = 0; t < xov::kSubGrid; ++t) {
                        const float ex = dx + branching::kOff[static_cast<std::size_t>(t)], ey = dy + branching::kOff[static_cast<std::size_t>(t)];
                        ex2[static_cast<std::size_t>(t)] = ex * ex;
                        ey2[static_cast<std::size_t>(t)] = ey * ey;
                    }
                    subs = true;
                }
                const float aw = static_cast<float>(branching::branching_count(ex2, ey2, r2[u])) / static_cast<float>(xov::kSubGrid * xov::kSubGrid);
                const float fw = irarr[u] <= nr3 ? branching::branching_share(ex2, ey2, r2[u], share) : aw;
                branching::ApTotals& e = edge[u];
                if (usable) {
                    e.usable += aw;
                    e.net += static_cast<double>(branching::branching_lifted(v, sky) * fw - aw * xov::kRatioSky);
                } else {
                    e.excluded += aw;
                }
            }
        }
    }

    // The rings, and the growth curve.
    branching::ApTotals run, prev;
    for (int k = 0; k < nap; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        run.usable += whole[u].usable;
        run.excluded += whole[u].excluded;
        run.net += whole[u].net;
        const double usable = run.usable + edge[u].usable, excluded = run.excluded + edge[u].excluded, net = run.net + edge[u].net;
        pixn[u] = static_cast<float>(usable + excluded);
        const double prev_total = prev.usable + prev.excluded;
        const double ring = usable > prev.usable ? (net - prev.net) * (usable + excluded - prev_total) / (usable - prev.usable) : 0.0;
        sp[u + 1] = static_cast<float>(ring);
        if (iw == 1)
            xov::outln(" ring#" + xov::fmt::I(k + 1, 3) + xov::fmt::F(sp[u + 1], 15, 2) + "    pix in:" + xov::fmt::F(static_cast<float>(usable - prev.usable), 7, 2) +
                  "   pix out:" + xov::fmt::F(static_cast<float>(excluded - prev.excluded), 6, 1));
        prev = {usable, excluded, net};
    }
    ri[0] = sp[1];
    for (int k = 1; k < nap; ++k) ri[static_cast<std::size_t>(k)] = ri[static_cast<std::size_t>(k - 1)] + sp[static_cast<std::size_t>(k + 1)];
    // Means per pixel; a ring of no area has none.
    sp[0] = f.inside(ci, cj) ? static_cast<float>(f.at(ci, cj)) - sky : 0.0f;
    const float a1 = pixn[0] - 1.0f;
    sp[1] = a1 > 0.0f ? (sp[1] - sp[0]) / a1 : 0.0f;
    for (int k = 2; k <= nap; ++k) {
        const float a = pixn[static_cast<std::size_t>(k - 1)] - pixn[static_cast<std::size_t>(k - 2)];
        sp[static_cast<std::size_t>(k)] = a > 0.0f ? sp[static_cast<std::size_t>(k)] / a : 0.0f;
    }
}

}  // namespace xovtest
