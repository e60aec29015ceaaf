// The growth-curve engine xovhot as it stood with every edge pixel's
// sub-points counted in lanes, the centroid pcentr1 with its sub-points
// counted point by point, and photcen reading its window pixel by pixel:
// the references that the engines must equal, bit for bit, on every
// picture, centre, mask and blank pixel.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/skyratio.h"
#include "photometry/blanklight.h"
#include "photometry/partialpix.h"
#include "support/centroidplain.h"

namespace xovtest {

namespace lanes {

using namespace xov;

inline constexpr float kHalfDiag = 0.7071068f;   // half a pixel's diagonal

// Offsets of the sub-points of a pixel: -3/7 .. 3/7.
inline const std::array<float, kSubGrid> kOff = [] {
    std::array<float, kSubGrid> a{};
    for (int p = 0; p < kSubGrid; ++p) a[static_cast<std::size_t>(p)] = static_cast<float>(p - kSubGrid / 2) / static_cast<float>(kSubGrid);
    return a;
}();

// A pixel value read as if the sky stood at kRatioSky.
inline float lifted(double v, float sky) { return static_cast<float>(v - sky + kRatioSky); }

// The 3 x 3 block around (l, m), off-picture pixels taken from the nearest
// pixel on it.  A blank pixel is no data: a blank neighbour takes the
// middle's value, and a blank middle gives a flat block (even shares).
// The values are read with the sky at kRatioSky (see xovhot).
inline std::array<float, 9> block(const FrameView& f, int l, int m, float sky) {
    std::array<float, 9> b{};
    const std::int32_t mid = f.nearest(l, m);
    if (is_blank(mid)) {
        b.fill(kRatioSky);
        return b;
    }
    for (int q = -1; q <= 1; ++q)
        for (int p = -1; p <= 1; ++p) {
            const std::int32_t v = f.nearest(l + p, m + q);
            b[static_cast<std::size_t>((q + 1) * 3 + (p + 1))] = lifted(is_blank(v) ? mid : v, sky);
        }
    return b;
}

// The sub-points of an edge pixel inside the circle of squared radius r2,
// from the squared offsets of its sub-columns (ex2, padded to 8 with a
// value no circle reaches) and sub-rows (ey2): their count, and with a
// share table the sum of their shares.  A sub-row's points are tested side
// by side, without branches; the shares are added in the plain order, row
// by row and point by point, so that the sum rounds as it always has.
using SubRow = std::array<float, 8>;
using SubLanes = float __attribute__((vector_size(sizeof(SubRow))));
using SubFlags = std::int32_t __attribute__((vector_size(sizeof(SubRow))));
inline int subpoint_count(const SubLanes& ex2, const SubRow& ey2, float r2) {
    SubFlags in = {};
    for (int q = 0; q < kSubGrid; ++q) in -= (ex2 + ey2[static_cast<std::size_t>(q)]) <= r2;
    int n = 0;
    for (int p = 0; p < 8; ++p) n += in[p];
    return n;
}
inline float subpoint_share(const SubLanes& ex2, const SubRow& ey2, float r2, const std::array<float, 100>& share) {
    float fw = 0.0f;
    for (int q = 0; q < kSubGrid; ++q) {
        const SubFlags in = (ex2 + ey2[static_cast<std::size_t>(q)]) <= r2;
        // The points inside, in order; those outside add nothing.
        unsigned bits = 0;
        for (int p = 0; p < kSubGrid; ++p) bits |= static_cast<unsigned>(in[p] & 1) << p;
        for (; bits != 0; bits &= bits - 1) fw += share[static_cast<std::size_t>(q * 10 + std::countr_zero(bits))];
    }
    return fw;
}
// The sub-point offsets of a row in lanes, the eighth lane empty; and the
// area of n sub-points in pixels.
inline const SubLanes kOffLanes = {kOff[0], kOff[1], kOff[2], kOff[3], kOff[4], kOff[5], kOff[6], 0.0f};
inline constexpr SubFlags kPadLane = {0, 0, 0, 0, 0, 0, 0, -1};
inline const std::array<float, kSubGrid * kSubGrid + 1> kSubArea = [] {
    std::array<float, kSubGrid * kSubGrid + 1> a{};
    for (int n = 0; n <= kSubGrid * kSubGrid; ++n) a[static_cast<std::size_t>(n)] = static_cast<float>(n) / static_cast<float>(kSubGrid * kSubGrid);
    return a;
}();

struct ApTotals {
    double usable = 0.0, excluded = 0.0, net = 0.0;
};

inline void lanes_xovhot(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap,
            std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank) {
    if (nblank != nullptr) *nblank = 0;
    nap = std::clamp(nap, 0, std::min({kMaxPhotApertures, static_cast<int>(irarr.size()), static_cast<int>(ri.size()), static_cast<int>(pixn.size()),
                                       static_cast<int>(sp.size()) - 1}));
    if (nap <= 0) return;
    const int ci = nint(reali), cj = nint(realj);
    const int nr3 = nint(static_cast<float>(irarr[static_cast<std::size_t>(nap - 1)] + 1) / 3.0f);

    // Per aperture: radius, limits and the half-size of its square.
    std::array<float, kMaxPhotApertures> lo{}, hi{}, r2{};
    std::array<int, kMaxPhotApertures> half{};
    bool interpolate = false;
    for (int k = 0; k < nap; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        const float r = static_cast<float>(irarr[u]) / 2.0f;
        lo[u] = (r - kHalfDiag) * (r - kHalfDiag);
        hi[u] = (r + kHalfDiag) * (r + kHalfDiag);
        r2[u] = r * r;
        half[u] = (irarr[u] + 1) / 2;
        interpolate = interpolate || irarr[u] <= nr3;
    }
    // The flux shares of the centre pixel's sub-points, for the apertures
    // small enough to interpolate.
    std::array<float, 100> share{};
    // The shares, and the sky an edge pixel's flux weight takes away, are
    // those of the frame read with its sky at kRatioSky: the same pixels
    // on any sky give the same sums, and a sky near kRatioSky what it
    // always gave.  Taken from the values as they stand, a sky of 0 or
    // below gave shares of a sum near 0 or of mixed signs, and a bright
    // sky even shares (at -2000 a star 0.2 mag off).
    if (interpolate) divpix(kSubGrid, block(f, ci, cj, sky), share);

    // One pass over the largest square: a pixel whole in aperture k is
    // whole in every larger one, so its whole contribution is booked at
    // the first aperture that takes it whole and summed upwards; an edge
    // pixel is booked at each aperture whose edge it lies on.
    std::array<ApTotals, kMaxPhotApertures> whole{}, edge{};
    const int hmax = half[static_cast<std::size_t>(nap - 1)];
    // The squared offsets of an edge pixel's sub-columns (the eighth lane
    // padded with a value no circle reaches) and sub-rows.
    SubLanes ex2 = {};
    SubRow ey2{};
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
            // A blank pixel is no data: left out as a masked one.
            const bool on = f.inside(l, m);
            const bool blank = on && is_blank(f.at(l, m));
            if (blank && nblank != nullptr) ++*nblank;
            const bool usable = mask.at(l - ci, m - cj) == 0 && on && !blank;
            const float v = usable ? static_cast<float>(f.at(l, m)) : 0.0f;
            bool subs = false;
            for (; k < nap; ++k) {
                const std::size_t u = static_cast<std::size_t>(k);
                if (d2 <= lo[u]) {
                    ApTotals& w = whole[u];
                    if (usable) {
                        w.usable += 1.0;
                        w.net += static_cast<double>(v - sky);
                    } else {
                        w.excluded += 1.0;
                    }
                    break;
                }
                if (!subs) {
                    const SubLanes ex = dx + kOffLanes, ey = dy + kOffLanes;
                    const SubLanes far = SubLanes{} + std::numeric_limits<float>::max();
                    ex2 = kPadLane != 0 ? far : ex * ex;
                    const SubLanes eyy = ey * ey;
                    std::memcpy(ey2.data(), &eyy, sizeof eyy);
                    subs = true;
                }
                const float aw = kSubArea[static_cast<std::size_t>(subpoint_count(ex2, ey2, r2[u]))];
                const float fw = irarr[u] <= nr3 ? subpoint_share(ex2, ey2, r2[u], share) : aw;
                ApTotals& e = edge[u];
                if (usable) {
                    e.usable += aw;
                    e.net += static_cast<double>(lifted(v, sky) * fw - aw * kRatioSky);
                } else {
                    e.excluded += aw;
                }
            }
        }
    }

    // The rings, and the growth curve.
    ApTotals run, prev;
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
            outln(" ring#" + fmt::I(k + 1, 3) + fmt::F(sp[u + 1], 15, 2) + "    pix in:" + fmt::F(static_cast<float>(usable - prev.usable), 7, 2) +
                  "   pix out:" + fmt::F(static_cast<float>(excluded - prev.excluded), 6, 1));
        prev = {usable, excluded, net};
    }
    ri[0] = sp[1];
    for (int k = 1; k < nap; ++k) ri[static_cast<std::size_t>(k)] = ri[static_cast<std::size_t>(k - 1)] + sp[static_cast<std::size_t>(k + 1)];
    // Means per pixel; a ring of no area has none.
    sp[0] = f.inside(ci, cj) && !is_blank(f.at(ci, cj)) ? static_cast<float>(f.at(ci, cj)) - sky : 0.0f;
    const float a1 = pixn[0] - 1.0f;
    sp[1] = a1 > 0.0f ? (sp[1] - sp[0]) / a1 : 0.0f;
    for (int k = 2; k <= nap; ++k) {
        const float a = pixn[static_cast<std::size_t>(k - 1)] - pixn[static_cast<std::size_t>(k - 2)];
        sp[static_cast<std::size_t>(k)] = a > 0.0f ? sp[static_cast<std::size_t>(k)] / a : 0.0f;
    }
}

inline void plain_pcentr1(const std::array<std::int32_t, kCentroidWindow * kCentroidWindow>& win, float robj, float sky, int itcen, float censtep,
             float& reali, float& realj, int& iconv, int iw) {
    const float d = robj, r = d / 2.0f;
    const float lo = (r - 0.707f) * (r - 0.707f), hi = (r + 0.707f) * (r + 0.707f), r2 = r * r;
    const int h = trunc_int((d + 1.5f) / 2.0f);
    float x = static_cast<float>(11), y = static_cast<float>(11);
    int count = 0;
    for (;;) {
        if (iw == 1) outln(" .... Estimate # " + fmt::I(count, 2) + "  : " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4));
        const int ci = nint(x), cj = nint(y);
        float s = 0.0f, sx = 0.0f, sy = 0.0f;
        for (int m = std::max(cj - h, 1); m <= std::min(cj + h, kCentroidWindow); ++m)
            for (int l = std::max(ci - h, 1); l <= std::min(ci + h, kCentroidWindow); ++l) {
                const float dx = static_cast<float>(l) - x, dy = static_cast<float>(m) - y;
                const float d2 = dx * dx + dy * dy;
                if (d2 >= hi) continue;
                const float w = static_cast<float>(win[static_cast<std::size_t>((m - 1) * kCentroidWindow + (l - 1))]) - sky;
                if (d2 <= lo) {
                    s += w;
                    sx += w * static_cast<float>(l);
                    sy += w * static_cast<float>(m);
                    continue;
                }
                int n = 0, sp = 0, sq = 0;
                xovtest::plain_centroid_subpoints(dx, dy, r2, n, sp, sq);
                if (n == 0) continue;
                const float wn = w * static_cast<float>(n) / 25.0f;
                s += wn;
                sx += wn * (static_cast<float>(l) + static_cast<float>(sp) / (5.0f * static_cast<float>(n)));
                sy += wn * (static_cast<float>(m) + static_cast<float>(sq) / (5.0f * static_cast<float>(n)));
            }
        const float px = x, py = y;
        if (std::fabs(s) > 0.00001f) {
            x = sx / s;
            y = sy / s;
        }
        ++count;
        if (count > itcen) {
            if (iw == 1) outln("   +++ Non-converging centroid +++   ");
            iconv = 0;
            break;
        }
        if (std::fabs(x - px) > censtep || std::fabs(y - py) > censtep) continue;
        if (iw == 1) outln("  Final CONVERGED centroid: " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4));
        iconv = 1;
        break;
    }
    reali = x;
    realj = y;
}

inline void plain_photcen(int ii, int jj, float& reali, float& realj, float sky, const NeighbourMask& mask, float cdiam, const FrameView& f,
             float censtep, int itcen, int iw) {
    const int idm = trunc_int(cdiam) + 1;
    const float rr = static_cast<float>(idm * idm) / 4.0f;
    bool neighbour = false;
    for (int dm = -idm; dm <= idm && !neighbour; ++dm)
        for (int dl = -idm; dl <= idm; ++dl)
            if (mask.at(dl, dm) == 1 && static_cast<float>(dl * dl + dm * dm) <= rr) {
                neighbour = true;
                break;
            }
    // The window: off-picture and blank pixels hold the sky, with no
    // weight.
    const std::int32_t skyv = nint(sky);
    std::array<std::int32_t, kCentroidWindow * kCentroidWindow> win{};
    // A blank pixel holds the sky and the light of its valued neighbours
    // or of the object's profile at its distance.
    const auto pixel = [&](int l, int m) {
        if (!f.inside(l, m)) return skyv;
        if (!is_blank(f.at(l, m))) return f.at(l, m);
        std::vector<float> work;
        float light = 0.0f;
        if (!pixel_light(KnownPixels{f}, l, m, static_cast<float>(ii), static_cast<float>(jj), sky, light, work)) light = 0.0f;
        return nint(sky + light);
    };
    if (!neighbour) {
        for (int b = 1; b <= kCentroidWindow; ++b)
            for (int a = 1; a <= kCentroidWindow; ++a)
                win[static_cast<std::size_t>((b - 1) * kCentroidWindow + (a - 1))] = pixel(ii + a - 11, jj + b - 11);
    } else {
        // The object's own profile, in rings of half a pixel from 1 pixel.
        const int naper = std::min(idm + 4, kMaxPhotApertures);
        std::array<int, kMaxPhotApertures> diam{};
        for (int k = 0; k < naper; ++k) diam[static_cast<std::size_t>(k)] = k + 2;
        std::array<float, kMaxPhotApertures> ri{}, pixn{};
        std::array<float, kMaxPhotApertures + 1> sp{};
        lanes_xovhot(ri, sp, static_cast<float>(ii), static_cast<float>(jj), sky, mask, naper, diam, f, pixn, 0, nullptr);
        for (int k = 1; k <= naper; ++k) sp[static_cast<std::size_t>(k)] += sky;
        for (int b = 1; b <= kCentroidWindow; ++b)
            for (int a = 1; a <= kCentroidWindow; ++a) {
                const int dl = a - 11, dm = b - 11;
                std::int32_t v = pixel(ii + dl, jj + dm);
                if (mask.at(dl, dm) == 1) {
                    const float rho = std::sqrt(static_cast<float>(dl * dl + dm * dm));
                    const int n = trunc_int(2.0f * (rho - 0.75f)) + 1;
                    if (n <= naper - 1) {
                        const float spn = sp[static_cast<std::size_t>(n)], spn1 = sp[static_cast<std::size_t>(n + 1)];
                        v = nint(spn + 2.0f * (spn - spn1) * (static_cast<float>(n - 1) / 2.0f + 0.75f - rho));
                    }
                }
                win[static_cast<std::size_t>((b - 1) * kCentroidWindow + (a - 1))] = v;
            }
    }
    float x = 0.0f, y = 0.0f;
    int iconv = 0;
    plain_pcentr1(win, cdiam, sky, itcen, censtep, x, y, iconv, iw);
    reali = static_cast<float>(ii) + x - static_cast<float>(11);
    realj = static_cast<float>(jj) + y - static_cast<float>(11);
    const float di = std::fabs(reali - static_cast<float>(ii)), dj = std::fabs(realj - static_cast<float>(jj));
    // A centre whose nearest pixel is off the picture is no centre either.
    const bool on = reali >= 0.5f && realj >= 0.5f && reali < static_cast<float>(f.ni) + 0.5f && realj < static_cast<float>(f.nj) + 0.5f;
    if (on && ((di <= 0.5f && dj <= 0.5f) || (iconv == 1 && di <= 1.5f && dj <= 1.5f))) return;
    reali = static_cast<float>(ii);
    realj = static_cast<float>(jj);
}

}  // namespace lanes

using lanes::lanes_xovhot;
using lanes::plain_pcentr1;
using lanes::plain_photcen;

}  // namespace xovtest
