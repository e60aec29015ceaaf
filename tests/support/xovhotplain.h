// The aperture photometry of one object written out as its loops, for
// comparison with the engine: each aperture scans its own square, rows
// outer and columns inner; an edge pixel counts the 7 x 7 sub-points
// inside the circle; the small apertures take the interpolated flux of
// the 3 x 3 block around the centre pixel through divpix for each edge
// pixel, the frame read with its sky at kRatioSky.  Sums in single
// precision.
#pragma once

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "common/rounding.h"
#include "numeric/skyratio.h"
#include "photometry/partialpix.h"

namespace xovtest {

// Results per aperture: ri is the cumulative net flux, pixn the aperture's area in pixels, and sp
// the per-pixel flux of each ring, with sp[0] holding the centre pixel.
struct PlainPhot {
    std::vector<float> ri, sp, pixn;
};

inline PlainPhot plain_xovhot(float reali, float realj, float sky, const xov::NeighbourMask& mask, std::span<const int> irarr, const xov::FrameView& f) {
    const int nap = static_cast<int>(irarr.size());
    PlainPhot r;
    r.ri.assign(static_cast<std::size_t>(nap), 0.0f);
    // One more slot than apertures, because sp[0] holds the centre pixel.
    r.sp.assign(static_cast<std::size_t>(nap) + 1, 0.0f);
    r.pixn.assign(static_cast<std::size_t>(nap), 0.0f);
    const int ci = xov::nint(reali), cj = xov::nint(realj);
    // Apertures with diameter at most nr3 interpolate edge pixels; for a largest diameter of 14,
    // (14 + 1) / 3 = 5, so diameters up to 5 qualify.
    const int nr3 = xov::nint(static_cast<float>(irarr[static_cast<std::size_t>(nap - 1)] + 1) / 3.0f);
    std::array<float, 7> off{};
    // Sub-point centres sit at -3/7 to 3/7 of a pixel, one per seventh across it.
    for (int p = 0; p < 7; ++p) off[static_cast<std::size_t>(p)] = static_cast<float>(p - 3) / 7.0f;
    // Usable area, excluded area and net flux of the previous aperture, kept to form ring
    // differences.
    float pu = 0.0f, pe = 0.0f, pn = 0.0f;
    for (int k = 1; k <= nap; ++k) {
        const float rad = static_cast<float>(irarr[static_cast<std::size_t>(k - 1)]) / 2.0f;
        // 0.7071068 is half a pixel's diagonal: a centre farther than rad plus it lies wholly
        // outside, and one nearer than rad minus it lies wholly inside.
        const float lo = (rad - 0.7071068f) * (rad - 0.7071068f), hi = (rad + 0.7071068f) * (rad + 0.7071068f), r2 = rad * rad;
        // Half-width of the scanned square; diameter 5 gives h = 3, a 7 x 7 square.
        const int h = (irarr[static_cast<std::size_t>(k - 1)] + 1) / 2;
        float usable = 0.0f, excluded = 0.0f, net = 0.0f;
        for (int m = cj - h; m <= cj + h; ++m)
            for (int l = ci - h; l <= ci + h; ++l) {
                const float dx = static_cast<float>(l) - reali, dy = static_cast<float>(m) - realj;
                const float d2 = dx * dx + dy * dy;
                float fw = 1.0f, aw = 1.0f;
                if (d2 >= hi) continue;
                if (d2 > lo) {
                    int n = 0;
                    // Read at q * 10 + p; it stays zero without interpolation, where sum goes
                    // unused.
                    std::array<float, 100> share{};
                    const bool interp = irarr[static_cast<std::size_t>(k - 1)] <= nr3;
                    if (interp) {
                        std::array<float, 9> b{};
                        for (int q = -1; q <= 1; ++q)
                            for (int p = -1; p <= 1; ++p)
                                b[static_cast<std::size_t>((q + 1) * 3 + p + 1)] = static_cast<float>(f.nearest(ci + p, cj + q) - static_cast<double>(sky) + xov::kRatioSky);
                        xov::divpix(7, b, share);
                    }
                    float sum = 0.0f;
                    for (int q = 0; q < 7; ++q)
                        for (int p = 0; p < 7; ++p) {
                            const float ex = dx + off[static_cast<std::size_t>(p)], ey = dy + off[static_cast<std::size_t>(q)];
                            if (ex * ex + ey * ey <= r2) {
                                ++n;
                                sum += share[static_cast<std::size_t>(q * 10 + p)];
                            }
                        }
                    // Area fraction inside the circle; 20 of 49 points gives about 0.408.
                    aw = static_cast<float>(n) / 49.0f;
                    fw = interp ? sum : aw;
                }
                // Masked or off-frame pixels add only to the excluded area, never to the flux.
                if (mask.at(l - ci, m - cj) != 0 || !f.inside(l, m)) {
                    excluded += aw;
                } else {
                    usable += aw;
                    // kRatioSky is added before weighting and aw times it is taken off, so it
                    // cancels whenever fw equals aw.
                    net += static_cast<float>(f.at(l, m) - static_cast<double>(sky) + xov::kRatioSky) * fw - aw * xov::kRatioSky;
                }
            }
        r.pixn[static_cast<std::size_t>(k - 1)] = usable + excluded;
        // Scales the ring's net flux from its usable area to its whole area; a ring with no new
        // usable area gets zero.
        const float ring = usable > pu ? (net - pn) * (usable + excluded - (pu + pe)) / (usable - pu) : 0.0f;
        r.sp[static_cast<std::size_t>(k)] = ring;
        pu = usable;
        pe = excluded;
        pn = net;
    }
    r.ri[0] = r.sp[1];
    for (int k = 2; k <= nap; ++k) r.ri[static_cast<std::size_t>(k - 1)] = r.ri[static_cast<std::size_t>(k - 2)] + r.sp[static_cast<std::size_t>(k)];
    r.sp[0] = f.inside(ci, cj) ? static_cast<float>(f.at(ci, cj)) - sky : 0.0f;
    // Mean per pixel of the first aperture, leaving out the centre pixel.
    r.sp[1] = (r.sp[1] - r.sp[0]) / (r.pixn[0] - 1.0f);
    for (int k = 2; k <= nap; ++k)
        r.sp[static_cast<std::size_t>(k)] /= r.pixn[static_cast<std::size_t>(k - 1)] - r.pixn[static_cast<std::size_t>(k - 2)];
    return r;
}

}  // namespace xovtest
