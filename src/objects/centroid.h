// The fractional-pixel centroid of the whole system (pcentr): a first
// estimate from the one-aperture measurement, then first moments inside a
// circle whose edge pixels count with the part of them inside it, until
// the estimate stands still, with the settings it is given
// (CentroidRules).  The commands "cent" and "csli": centroid_cmd.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/apert.h"
#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// The 5 x 5 sub-points of a pixel at offset (dx, dy) from a centre (the
// pixel's position less the centre's) that lie within the squared radius
// r2 of it: their count n and the sums sp, sq of their offsets in fifths
// of a pixel.
void centroid_subpoints(float dx, float dy, float r2, int& n, int& sp, int& sq);

// The sub-point offsets of the pixels at offset d from a centre on one
// axis (the pixel's position less the centre's): the five squared offsets
// as centroid_subpoints forms them (squares of d + p/5, p = -2..2; three
// lanes unused), and bounds on them.  The offsets grow with the
// sub-point, so the greatest square is that of the first or the last, and
// the least that of the first when the first is not negative, of the last
// when the last is not positive, and 0 or more otherwise.
struct CentroidAxis {
    std::array<float, 8> e2{};
    float lo = 0.0f, hi = 0.0f;
};
inline CentroidAxis centroid_axis(float d) {
    CentroidAxis a;
    std::array<float, 5> e{};
    for (int p = -2; p <= 2; ++p) {
        e[static_cast<std::size_t>(p + 2)] = d + static_cast<float>(p) / 5.0f;
        a.e2[static_cast<std::size_t>(p + 2)] = e[static_cast<std::size_t>(p + 2)] * e[static_cast<std::size_t>(p + 2)];
    }
    a.hi = std::max(a.e2[0], a.e2[4]);
    a.lo = e[0] >= 0.0f ? a.e2[0] : e[4] <= 0.0f ? a.e2[4] : 0.0f;
    return a;
}

// The count of centroid_subpoints from the axes: the sub-points row by
// row, the five of a row side by side in eight lanes (three of them
// empty), without branches.
inline void centroid_count(const CentroidAxis& x, const CentroidAxis& y, float r2, int& n, int& sp, int& sq) {
    using Real8 = float __attribute__((vector_size(32)));
    using Int8 = std::int32_t __attribute__((vector_size(32)));
    constexpr Int8 kColumn = {-2, -1, 0, 1, 2, 0, 0, 0}, kUsed = {-1, -1, -1, -1, -1, 0, 0, 0};
    Real8 ex2;
    std::memcpy(&ex2, x.e2.data(), sizeof ex2);
    Int8 count = {}, rows = {};
#pragma GCC unroll 5
    for (int q = -2; q <= 2; ++q) {
        const Int8 in = ((ex2 + y.e2[static_cast<std::size_t>(q + 2)]) <= r2) & kUsed;
        count -= in;
        rows += in & q;
    }
    const Int8 offsets = count * kColumn;
    int a = 0, b = 0, c = 0;
    for (int l = 0; l < 5; ++l) {
        a += count[l];
        b += offsets[l];
        c += rows[l];
    }
    n = a;
    sp = b;
    sq = c;
}

// centroid_subpoints of the pixel whose axes are x and y.  A sum of two
// rounded values rounds monotonically in each, so the test of a sub-point
// holds at all 25 when it holds for the two greatest squared offsets, and
// at none when it fails for two values at or below the least: such a
// pixel needs no count.
inline void centroid_subpoints(const CentroidAxis& x, const CentroidAxis& y, float r2, int& n, int& sp, int& sq) {
    if (x.hi + y.hi <= r2) {
        n = 25;
        sp = sq = 0;
    } else if (x.lo + y.lo > r2) {
        n = sp = sq = 0;
    } else {
        centroid_count(x, y, r2, n, sp, sq);
    }
}

// Centres objects 1..nn of frame nfr from their integer starts (ijoi,
// ijoj) into reali, realj and their magnitudes rmag, with the aperture
// tables ap (the shared `apert` for the commands) and the settings rules
// (the first estimate's form ict, the step censtep at which the iteration
// stands, the ring sky's weights); sky receives the sky
// of the last object measured (and skysig, when given, its noise).  robjt
// (centroid diameter) at least 0.01 or iia2 (outer sky diameter) not 0
// rebuilds apertures 1, 2 and the sky aperture of ap first; otherwise
// the current iap1(1) of ap is the diameter.  iconv 1 iterates (at most
// itcen estimates), any other value makes one step.  ipo 1 prints the
// progress lines.  A start outside the picture, or one with no net
// counts, gives the start and 99.0; one whose aperture holds no net light
// clearly above the sky's noise gives the start and its magnitude.  A
// centre is never farther from its start than the aperture's radius, nor
// off the picture: a refinement that would take it there falls back to
// the first estimate (numeric/centreguard.h).
void pcentr(apert_t& ap, const CentroidRules& rules, int nfr, int ipo, const Pics& p, std::span<float> reali, std::span<float> realj, std::span<float> rmag,
            float& sky, std::span<const int> ijoi, std::span<const int> ijoj, int nn, float robjt, int iia2, int iconv,
            int itcen, float* skysig = nullptr);

}  // namespace xov
