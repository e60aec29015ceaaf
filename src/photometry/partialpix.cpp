#include "photometry/partialpix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/gausscentre.h"
#include "numeric/skyratio.h"
#include "objects/centroid.h"
#include "photometry/blanklight.h"

namespace xov {

namespace {

constexpr float kHalfDiag = 0.7071068f;   // half a pixel's diagonal
constexpr float kHalfDiagC = 0.707f;      // the same in the centroid
constexpr int kMostSide = 61;             // the widest centroid window

// Offsets of the sub-points of a pixel: -3/7 .. 3/7.
const std::array<float, kSubGrid> kOff = [] {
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
std::array<float, 9> block(const FrameView& f, int l, int m, float sky) {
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
using SubLanes = float __attribute__((vector_size(8 * sizeof(float))));
using SubFlags = std::int32_t __attribute__((vector_size(8 * sizeof(float))));
using HalfLanes = float __attribute__((vector_size(4 * sizeof(float))));
inline int subpoint_count(const std::array<float, 8>& ex2s, const std::array<float, 8>& ey2, float r2) {
    SubLanes ex2;
    std::memcpy(&ex2, ex2s.data(), sizeof ex2);
    SubFlags in = {};
#pragma GCC unroll 7
    for (int q = 0; q < kSubGrid; ++q) in -= (ex2 + ey2[static_cast<std::size_t>(q)]) <= r2;
    int n = 0;
    for (int p = 0; p < 8; ++p) n += in[p];
    return n;
}
// The lanes of a sub-row whose points lie inside, as bits 0..7.
inline unsigned inside_bits(const SubLanes& e2, float r2) {
    const SubFlags in = e2 <= r2;
    const HalfLanes lo = std::bit_cast<HalfLanes>(__builtin_shufflevector(in, in, 0, 1, 2, 3)),
                    hi = std::bit_cast<HalfLanes>(__builtin_shufflevector(in, in, 4, 5, 6, 7));
    return static_cast<unsigned>(_mm_movemask_ps(lo)) | static_cast<unsigned>(_mm_movemask_ps(hi)) << 4;
}
inline float subpoint_share(const std::array<float, 8>& ex2s, const std::array<float, 8>& ey2, float r2, const std::array<float, 100>& share, int& n) {
    SubLanes ex2;
    std::memcpy(&ex2, ex2s.data(), sizeof ex2);
    float fw = 0.0f;
    n = 0;
    for (int q = 0; q < kSubGrid; ++q) {
        // The points inside, in order; those outside add nothing.
        const unsigned in = inside_bits(ex2 + ey2[static_cast<std::size_t>(q)], r2);
        n += std::popcount(in);
        for (unsigned bits = in & 0x7fu; bits != 0; bits &= bits - 1) fw += share[static_cast<std::size_t>(q * 10 + std::countr_zero(bits))];
    }
    return fw;
}
// The sub-point offsets of a row in lanes, the eighth lane empty; and the
// area of n sub-points in pixels.
const SubLanes kOffLanes = {kOff[0], kOff[1], kOff[2], kOff[3], kOff[4], kOff[5], kOff[6], 0.0f};
constexpr SubFlags kPadLane = {0, 0, 0, 0, 0, 0, 0, -1};
const std::array<float, kSubGrid * kSubGrid + 1> kSubArea = [] {
    std::array<float, kSubGrid * kSubGrid + 1> a{};
    for (int n = 0; n <= kSubGrid * kSubGrid; ++n) a[static_cast<std::size_t>(n)] = static_cast<float>(n) / static_cast<float>(kSubGrid * kSubGrid);
    return a;
}();

// The squared offsets of the sub-columns (or sub-rows) of the pixels at
// offset d from the centre on one axis, the eighth lane padded with a
// value no circle reaches, and the greatest and least of the seven.  The
// sum of two rounded values rounds monotonically in each of them, so the
// sub-point test ex2 + ey2 <= r2 holds at all 49 points when it holds for
// the two greatest (such an edge pixel's count is 49 and its shares need
// no sum), and at none when it fails for the two least (the pixel adds
// nothing to the aperture).
struct SubAxis {
    std::array<float, 8> e2;
    float hi, lo;
};
inline SubAxis sub_axis(float d) {
    const SubLanes e = d + kOffLanes;
    const SubLanes sq = e * e;
    SubAxis a;
    const SubLanes padded = kPadLane != 0 ? SubLanes{} + std::numeric_limits<float>::max() : sq;
    std::memcpy(a.e2.data(), &padded, sizeof padded);
    a.hi = sq[0];
    a.lo = sq[0];
    for (int p = 1; p < kSubGrid; ++p) {
        a.hi = std::max(a.hi, sq[p]);
        a.lo = std::min(a.lo, sq[p]);
    }
    return a;
}

// Work tables of one object, their buffers kept for the next so that no
// object allocates: the first aperture whose square reaches each distance,
// the apertures passed at each squared distance, and the sub-point offsets
// of the square's columns.
struct HotScratch {
    std::vector<int> first_k, first_out;
    std::vector<SubAxis> cols;
};
thread_local HotScratch hot_scratch;

// Per aperture: the accumulations of one object.
struct ApTotals {
    double usable = 0.0, excluded = 0.0, net = 0.0;
};

}  // namespace

std::int32_t FrameView::nearest(int l, int m) const {
    const int li = std::clamp(l, 1, std::max(std::min(ni, nu), 1)), mi = std::clamp(m, 1, std::max(std::min(nj, nv), 1));
    return at(li, mi);
}

void divpix(int nar, const std::array<float, 9>& ix0, std::array<float, 100>& array) {
    nar = std::clamp(nar, 1, 10);
    const auto px = [&](int a, int b) { return ix0[static_cast<std::size_t>((b - 1) * 3 + (a - 1))]; };
    const float s = 0.5f / static_cast<float>(nar);
    float sum = 0.0f;
    for (int b = 1; b <= nar; ++b)
        for (int a = 1; a <= nar; ++a) {
            const float dx = static_cast<float>(2 * a - 1 - nar) * s, dy = static_cast<float>(2 * b - 1 - nar) * s;
            const int sx = dx >= 0.0f ? 1 : -1, sy = dy >= 0.0f ? 1 : -1;
            const float ax = std::fabs(dx), ay = std::fabs(dy);
            const float v = px(2, 2) * (1.0f - ax) * (1.0f - ay) + px(2 + sx, 2) * ax * (1.0f - ay) + px(2, 2 + sy) * (1.0f - ax) * ay +
                            px(2 + sx, 2 + sy) * ax * ay;
            array[static_cast<std::size_t>((b - 1) * 10 + (a - 1))] = v;
            sum += v;
        }
    if (std::fabs(sum) <= 1.0e-6f) return;
    for (int b = 1; b <= nar; ++b)
        for (int a = 1; a <= nar; ++a) array[static_cast<std::size_t>((b - 1) * 10 + (a - 1))] /= sum;
}

namespace {

// The interpolation limit of a series whose largest diameter is dmax: the
// apertures of diameter up to it count their edge pixels by the centre
// pixel's interpolated flux.
int interpolation_limit(int dmax) { return nint(static_cast<float>(dmax + 1) / 3.0f); }

// The part of xovhot after its checks: the first nap apertures of a series
// whose interpolation limit is nr3.  Each aperture's sums take the same
// pixels in the same order however many larger apertures follow it, so
// the first apertures of a series come out as in the whole series.
void hot_apertures(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap, int nr3,
                   std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank, bool show_mask);

}  // namespace

void xovhot(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap,
            std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank, bool show_mask) {
    if (nblank != nullptr) *nblank = 0;
    nap = std::clamp(nap, 0, std::min({kMaxPhotApertures, static_cast<int>(irarr.size()), static_cast<int>(ri.size()), static_cast<int>(pixn.size()),
                                       static_cast<int>(sp.size()) - 1}));
    if (nap <= 0) return;
    hot_apertures(ri, sp, reali, realj, sky, mask, nap, interpolation_limit(irarr[static_cast<std::size_t>(nap - 1)]), irarr, f, pixn, iw, nblank, show_mask);
}

namespace {

// The neighbour mask around the centre, one line per column offset, as
// the diagnostic print shows it.
void print_mask(const NeighbourMask& mask) {
    for (int dl = -11; dl <= 11; ++dl) {
        std::string line = " ";
        for (int dm = 11; dm >= -11; --dm) line += fmt::I(mask.at(dl, dm), 2);
        outln(line);
    }
}

// The geometry of one object's apertures: per aperture its radius
// squared, the squared limits within which a pixel lies whole inside (lo)
// or on its edge (below hi), and the half-size of its square; the tables
// of the scan over the largest square.
struct HotGeometry {
    int nap = 0, nr3 = 0;
    std::span<const int> irarr;
    std::array<float, kMaxPhotApertures> lo{}, hi{}, r2{};
    std::array<int, kMaxPhotApertures> half{};
    bool interpolate = false;  // some aperture counts by the interpolated flux
    int hmax = 0;              // half-size of the largest square
    float hi_all = 0.0f;       // the greatest outer limit
    bool growing = false;      // the outer limits grow with the apertures
    HotGeometry(int n, int limit, std::span<const int> diam) : nap(n), nr3(limit), irarr(diam) {
        for (int k = 0; k < nap; ++k) {
            const std::size_t u = static_cast<std::size_t>(k);
            const float r = static_cast<float>(irarr[u]) / 2.0f;
            lo[u] = (r - kHalfDiag) * (r - kHalfDiag);
            hi[u] = (r + kHalfDiag) * (r + kHalfDiag);
            r2[u] = r * r;
            half[u] = (irarr[u] + 1) / 2;
            interpolate = interpolate || irarr[u] <= nr3;
        }
        hmax = std::max(half[static_cast<std::size_t>(nap - 1)], 0);
        hi_all = *std::max_element(hi.begin(), hi.begin() + nap);
        growing = std::is_sorted(hi.begin(), hi.begin() + nap) && hi_all < 1.0e6f;
    }
    bool interpolated(std::size_t u) const { return irarr[u] <= nr3; }
};

// The scratch of one object's square: the first aperture whose square
// reaches each distance in pixels (first_k), the sub-point offsets of the
// square's columns (cols) and, where the outer limits grow with the
// apertures, the number of apertures whose outer limit lies at or within
// each whole squared distance (first_out).
inline HotScratch& square_scratch(const HotGeometry& g, float reali, int ci) {
    const int nap = g.nap, hmax = g.hmax;
    HotScratch& w = hot_scratch;
    w.first_k.assign(static_cast<std::size_t>(hmax) + 1, nap);
    for (int t = 0, k = 0; t <= hmax; ++t) {
        while (k < nap && g.half[static_cast<std::size_t>(k)] < t) ++k;
        w.first_k[static_cast<std::size_t>(t)] = k;
    }
    w.cols.resize(static_cast<std::size_t>(2 * hmax + 1));
    for (int l = ci - hmax; l <= ci + hmax; ++l) w.cols[static_cast<std::size_t>(l - ci + hmax)] = sub_axis(static_cast<float>(l) - reali);
    w.first_out.assign(g.growing ? static_cast<std::size_t>(g.hi_all) + 1 : 0, 0);
    for (std::size_t t = 0, k = 0; t < w.first_out.size(); ++t) {
        while (k < static_cast<std::size_t>(nap) && g.hi[k] <= static_cast<float>(t)) ++k;
        w.first_out[t] = static_cast<int>(k);
    }
    return w;
}

// Calls visit(l, m, k, d2, ex, ey) for each pixel of the largest square
// around (reali, realj) (the pixel nearest it at (ci, cj)) that some
// aperture takes, row by row, with k its first such aperture, d2 its
// squared distance and ex, ey the squared offsets of its sub-points.  One
// pass over the largest square: a pixel whole in aperture k is whole in
// every larger one, so its whole contribution is booked at the first
// aperture that takes it whole and summed upwards; an edge pixel is booked
// at each aperture whose edge it lies on (book_pixel).
template <class Visit>
__attribute__((always_inline)) inline void walk_square(const HotGeometry& g, float reali, float realj, int ci, int cj, Visit&& visit) {
    const int nap = g.nap, hmax = g.hmax;
    const float hi_all = g.hi_all;
    HotScratch& w = square_scratch(g, reali, ci);
    // No pixel at or beyond the greatest outer limit is booked: a row
    // whose own offset reaches it is passed over, and the others are
    // scanned only where it can lie beyond the pixel, with a pixel to
    // spare for the rounding.
    const bool bounded = std::fabs(reali) < 1.0e7f && std::fabs(realj) < 1.0e7f;
    // Where the outer limits grow with the apertures, the number of
    // apertures whose outer limit lies at or within each whole squared
    // distance: a pixel at a squared distance d2 lies at or beyond the
    // outer limits of the first first_out[floor(d2)] of them, and the
    // search for its first aperture starts past those.
    for (int m = cj - hmax; m <= cj + hmax; ++m) {
        const float dy = static_cast<float>(m) - realj;
        const float dy2 = dy * dy;
        if (dy2 >= hi_all) continue;
        int l1 = ci - hmax, l2 = ci + hmax;
        if (bounded) {
            const double span = std::sqrt(static_cast<double>(hi_all) - static_cast<double>(dy2));
            l1 = std::max(l1, static_cast<int>(std::floor(static_cast<double>(reali) - span)) - 1);
            l2 = std::min(l2, static_cast<int>(std::ceil(static_cast<double>(reali) + span)) + 1);
        }
        const SubAxis ey = sub_axis(dy);
        const int reach_m = std::abs(m - cj);
        for (int l = l1; l <= l2; ++l) {
            const SubAxis& ex = w.cols[static_cast<std::size_t>(l - ci + hmax)];
            const float dx = static_cast<float>(l) - reali;
            const float d2 = dx * dx + dy2;
            const int reach = std::max(std::abs(l - ci), reach_m);
            // The first aperture whose square holds the pixel and whose
            // outer limit lies beyond it.
            int k = w.first_k[static_cast<std::size_t>(reach)];
            if (g.growing && d2 < hi_all) k = std::max(k, w.first_out[static_cast<std::size_t>(d2)]);
            while (k < nap && d2 >= g.hi[static_cast<std::size_t>(k)]) ++k;
            if (k == nap) continue;
            visit(l, m, k, d2, ex, ey);
        }
    }
}

// The bookings of a pixel from its first aperture k: whole(u) where it
// lies whole inside aperture u (the last), else edge(u, all_in, none_in)
// for each aperture on whose edge it lies, all_in when all its sub-points
// lie inside, none_in when none does.
template <class Whole, class Edge>
__attribute__((always_inline)) inline void book_pixel(const HotGeometry& g, int k, float d2, const SubAxis& ex, const SubAxis& ey, Whole&& whole, Edge&& edge) {
    const float all_in = ex.hi + ey.hi, none_in = ex.lo + ey.lo;
    for (; k < g.nap; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        if (d2 <= g.lo[u]) {
            whole(u);
            return;
        }
        edge(u, all_in <= g.r2[u], none_in > g.r2[u]);
    }
}

// The bookings of every pixel of the apertures around an integer centre,
// which are the same for every object: kept once per series (ShapePlan),
// an object's sums are only its pixels' values booked as planned.
struct PlannedEdge {
    std::uint8_t u = 0;       // the aperture
    std::uint8_t whole = 0;   // 1: whole inside it
    std::uint8_t all = 0;     // 1: all its sub-points inside, an interpolated aperture (all the shares)
    std::uint8_t none = 0;    // 1: none of its sub-points inside
    std::uint8_t interp = 0;  // 1: an interpolated aperture
    std::uint8_t nidx = 0;    // sub-points inside, by their shares (interp, not all)
    float aw = 0.0f;          // the area inside in pixels
    std::uint32_t idx = 0;    // first of its share places
};
struct PlannedPixel {
    int dl = 0, dm = 0;
    std::uint32_t first = 0, count = 0;  // its bookings
};
struct ShapePlan {
    int nap = 0, nr3 = 0;
    std::array<int, kMaxPhotApertures> diam{};
    std::vector<PlannedPixel> pixels;
    std::vector<PlannedEdge> books;
    std::vector<std::uint8_t> places;  // share places q * 10 + p, in the order they are summed
};

const ShapePlan& shape_plan(const HotGeometry& g) {
    thread_local std::vector<ShapePlan> plans;
    for (const ShapePlan& p : plans)
        if (p.nap == g.nap && p.nr3 == g.nr3 && std::equal(g.irarr.begin(), g.irarr.begin() + g.nap, p.diam.begin())) return p;
    constexpr std::size_t kPlansKept = 16;
    if (plans.size() >= kPlansKept) plans.erase(plans.begin());
    ShapePlan& p = plans.emplace_back();
    p.nap = g.nap;
    p.nr3 = g.nr3;
    std::copy(g.irarr.begin(), g.irarr.begin() + g.nap, p.diam.begin());
    walk_square(g, 0.0f, 0.0f, 0, 0, [&](int l, int m, int k, float d2, const SubAxis& ex, const SubAxis& ey) {
        PlannedPixel px;
        px.dl = l;
        px.dm = m;
        px.first = static_cast<std::uint32_t>(p.books.size());
        book_pixel(
            g, k, d2, ex, ey,
            [&](std::size_t u) {
                PlannedEdge b;
                b.u = static_cast<std::uint8_t>(u);
                b.whole = 1;
                p.books.push_back(b);
            },
            [&](std::size_t u, bool all_in, bool none_in) {
                PlannedEdge b;
                b.u = static_cast<std::uint8_t>(u);
                b.none = none_in ? 1 : 0;
                b.interp = g.interpolated(u) ? 1 : 0;
                int n = 0;
                if (all_in) {
                    n = kSubGrid * kSubGrid;
                    b.all = b.interp;
                } else if (!b.interp) {
                    n = subpoint_count(ex.e2, ey.e2, g.r2[u]);
                } else {
                    // The sub-points inside, in the order subpoint_share
                    // adds their shares.
                    SubLanes ex2;
                    std::memcpy(&ex2, ex.e2.data(), sizeof ex2);
                    b.idx = static_cast<std::uint32_t>(p.places.size());
                    for (int q = 0; q < kSubGrid; ++q) {
                        const unsigned in = inside_bits(ex2 + ey.e2[static_cast<std::size_t>(q)], g.r2[u]);
                        n += std::popcount(in);
                        for (unsigned bits = in & 0x7fu; bits != 0; bits &= bits - 1)
                            p.places.push_back(static_cast<std::uint8_t>(q * 10 + std::countr_zero(bits)));
                    }
                    b.nidx = static_cast<std::uint8_t>(p.places.size() - b.idx);
                }
                b.aw = kSubArea[static_cast<std::size_t>(n)];
                p.books.push_back(b);
            });
        px.count = static_cast<std::uint32_t>(p.books.size()) - px.first;
        p.pixels.push_back(px);
    });
    return p;
}

__attribute__((target_clones("avx2", "default"))) void hot_apertures(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky,
                                                                      const NeighbourMask& mask, int nap, int nr3, std::span<const int> irarr,
                                                                      const FrameView& f, std::span<float> pixn, int iw, int* nblank,
                                                                      bool show_mask) {
    const int ci = nint(reali), cj = nint(realj);
    if (show_mask) print_mask(mask);

    const HotGeometry g(nap, nr3, irarr);
    // The flux shares of the centre pixel's sub-points, for the apertures
    // small enough to interpolate.
    std::array<float, 100> share{};
    // The shares, and the sky an edge pixel's flux weight takes away, are
    // those of the frame read with its sky at kRatioSky: the same pixels
    // on any sky give the same sums, and a sky near kRatioSky what it
    // always gave.  Taken from the values as they stand, a sky of 0 or
    // below gave shares of a sum near 0 or of mixed signs, and a bright
    // sky even shares (at -2000 a star 0.2 mag off).
    if (g.interpolate) divpix(kSubGrid, block(f, ci, cj, sky), share);
    // The shares of all 49 sub-points summed in the plain order: the share
    // of an edge pixel whole inside its circle.
    float all_share = 0.0f;
    for (int q = 0; q < kSubGrid; ++q)
        for (int p = 0; p < kSubGrid; ++p) all_share += share[static_cast<std::size_t>(q * 10 + p)];

    std::array<ApTotals, kMaxPhotApertures> whole{}, edge{};
    // The picture's own columns and rows.
    const int on_i = std::min(f.ni, f.nu), on_j = std::min(f.nj, f.nv);
    const int mh = mask.half();
    // A pixel's value, and whether it counts: a blank pixel is no data,
    // left out as a masked one.
    struct Value {
        bool usable;
        float v, lv;
    };
    const auto value = [&](int l, const std::int32_t* pixels, const std::int32_t* mrow) __attribute__((always_inline)) {
        const bool on = pixels != nullptr && l >= 1 && l <= on_i;
        const std::int32_t raw = on ? pixels[l - 1] : 0;
        const bool blank = on && is_blank(raw);
        if (blank && nblank != nullptr) ++*nblank;
        const int dl = l - ci;
        const bool masked = mrow != nullptr && dl >= -mh && dl <= mh && mrow[dl + mh] != 0;
        const bool usable = !masked && on && !blank;
        const float v = usable ? static_cast<float>(raw) : 0.0f;
        return Value{usable, v, usable ? lifted(v, sky) : 0.0f};
    };
    const auto book_whole = [&](std::size_t u, const Value& x) __attribute__((always_inline)) {
        ApTotals& t = whole[u];
        if (x.usable) {
            t.usable += 1.0;
            t.net += static_cast<double>(x.v - sky);
        } else {
            t.excluded += 1.0;
        }
    };
    // An edge pixel of area aw and flux weight fw.  One wholly outside, of
    // a finite value, adds nothing: its area and weight are 0, and sums
    // that are never -0 stay as they are.
    const auto book_edge = [&](std::size_t u, const Value& x, float aw, float fw) __attribute__((always_inline)) {
        ApTotals& e = edge[u];
        if (x.usable) {
            e.usable += aw;
            e.net += static_cast<double>(x.lv * fw - aw * kRatioSky);
        } else {
            e.excluded += aw;
        }
    };
    const auto row_of = [&](int m) __attribute__((always_inline)) {
        return m >= 1 && m <= on_j ? f.ix.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(f.nu) : nullptr;
    };
    // Around an integer centre every object's pixels are booked alike.
    constexpr int kPlanned = 1 << 22;
    if (reali == static_cast<float>(ci) && realj == static_cast<float>(cj) && std::abs(ci) < kPlanned && std::abs(cj) < kPlanned) {
        const ShapePlan& plan = shape_plan(g);
        int row_dm = std::numeric_limits<int>::min();
        const std::int32_t* pixels = nullptr;
        const std::int32_t* mrow = nullptr;
        for (const PlannedPixel& px : plan.pixels) {
            if (px.dm != row_dm) {
                row_dm = px.dm;
                pixels = row_of(cj + px.dm);
                mrow = mask.row(px.dm);
            }
            const Value x = value(ci + px.dl, pixels, mrow);
            const bool finite = std::isfinite(x.lv);
            for (std::uint32_t q = px.first; q < px.first + px.count; ++q) {
                const PlannedEdge& b = plan.books[q];
                if (b.whole != 0) {
                    book_whole(b.u, x);
                    continue;
                }
                if (b.none != 0 && finite) continue;
                float fw = b.aw;
                if (b.interp != 0) {
                    if (b.all != 0) {
                        fw = all_share;
                    } else {
                        fw = 0.0f;
                        for (std::uint32_t c = b.idx; c < b.idx + b.nidx; ++c) fw += share[plan.places[c]];
                    }
                }
                book_edge(b.u, x, b.aw, fw);
            }
        }
    } else {
        const int hmax = g.hmax;
        const float hi_all = g.hi_all;
        const auto& lo = g.lo;
        const auto& hi = g.hi;
        const auto& r2 = g.r2;
        HotScratch& w = square_scratch(g, reali, ci);
        // As walk_square scans, written out for speed: no pixel at or
        // beyond the greatest outer limit is booked, and where the outer
        // limits grow the search for a pixel's first aperture starts past
        // those it lies beyond.
        const bool bounded = std::fabs(reali) < 1.0e7f && std::fabs(realj) < 1.0e7f;
        const bool growing = g.growing;
        for (int m = cj - hmax; m <= cj + hmax; ++m) {
            const float dy = static_cast<float>(m) - realj;
            const float dy2 = dy * dy;
            if (dy2 >= hi_all) continue;
            int l1 = ci - hmax, l2 = ci + hmax;
            if (bounded) {
                const double span = std::sqrt(static_cast<double>(hi_all) - static_cast<double>(dy2));
                l1 = std::max(l1, static_cast<int>(std::floor(static_cast<double>(reali) - span)) - 1);
                l2 = std::min(l2, static_cast<int>(std::ceil(static_cast<double>(reali) + span)) + 1);
            }
            const SubAxis ey = sub_axis(dy);
            const bool row_on = m >= 1 && m <= on_j;
            const std::int32_t* pixels = row_on ? f.ix.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(f.nu) : nullptr;
            const std::int32_t* mrow = mask.row(m - cj);
            const int reach_m = std::abs(m - cj);
            for (int l = l1; l <= l2; ++l) {
                const SubAxis& ex = w.cols[static_cast<std::size_t>(l - ci + hmax)];
                const float dx = static_cast<float>(l) - reali;
                const float d2 = dx * dx + dy2;
                const int reach = std::max(std::abs(l - ci), reach_m);
                int k = w.first_k[static_cast<std::size_t>(reach)];
                if (growing && d2 < hi_all) k = std::max(k, w.first_out[static_cast<std::size_t>(d2)]);
                while (k < nap && d2 >= hi[static_cast<std::size_t>(k)]) ++k;
                if (k == nap) continue;
                // A blank pixel is no data: left out as a masked one.
                const bool on = row_on && l >= 1 && l <= on_i;
                const std::int32_t raw = on ? pixels[l - 1] : 0;
                const bool blank = on && is_blank(raw);
                if (blank && nblank != nullptr) ++*nblank;
                const int dl = l - ci;
                const bool masked = mrow != nullptr && dl >= -mh && dl <= mh && mrow[dl + mh] != 0;
                const bool usable = !masked && on && !blank;
                const float v = usable ? static_cast<float>(raw) : 0.0f;
                const float lv = usable ? lifted(v, sky) : 0.0f;
                // As book_pixel books: an edge pixel whole inside an
                // aperture counts all its sub-points (an interpolated one
                // takes all the shares, summed once); one wholly outside,
                // of a finite value, adds nothing.
                const float all_in = ex.hi + ey.hi, none_in = std::isfinite(lv) ? ex.lo + ey.lo : -1.0f;
                for (; k < nap; ++k) {
                    const std::size_t u = static_cast<std::size_t>(k);
                    if (d2 <= lo[u]) {
                        ApTotals& t = whole[u];
                        if (usable) {
                            t.usable += 1.0;
                            t.net += static_cast<double>(v - sky);
                        } else {
                            t.excluded += 1.0;
                        }
                        break;
                    }
                    if (none_in > r2[u]) continue;
                    const bool interp = irarr[u] <= nr3;
                    int n = 0;
                    float fw = 0.0f;
                    if (!interp) {
                        n = all_in <= r2[u] ? kSubGrid * kSubGrid : subpoint_count(ex.e2, ey.e2, r2[u]);
                    } else if (all_in <= r2[u]) {
                        n = kSubGrid * kSubGrid;
                        fw = all_share;
                    } else {
                        fw = subpoint_share(ex.e2, ey.e2, r2[u], share, n);
                    }
                    const float aw = kSubArea[static_cast<std::size_t>(n)];
                    if (!interp) fw = aw;
                    ApTotals& e = edge[u];
                    if (usable) {
                        e.usable += aw;
                        e.net += static_cast<double>(lv * fw - aw * kRatioSky);
                    } else {
                        e.excluded += aw;
                    }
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

}  // namespace

namespace {

// The mean offset of n sub-points (1..25) whose offsets (in fifths of a
// pixel, -2..2 each) sum to t, t / (5 n), as a pixel's part of the
// centroid takes it: the quotients of every count and sum, formed once.
float subpoint_mean(int n, int t) {
    constexpr int kMost = 50;
    static const std::array<float, 26 * (2 * kMost + 1)> quotient = [] {
        std::array<float, 26 * (2 * kMost + 1)> q{};
        for (int c = 1; c <= 25; ++c)
            for (int u = -kMost; u <= kMost; ++u)
                q[static_cast<std::size_t>(c * (2 * kMost + 1) + u + kMost)] = static_cast<float>(u) / (5.0f * static_cast<float>(c));
        return q;
    }();
    return quotient[static_cast<std::size_t>(n * (2 * kMost + 1) + t + kMost)];
}

// The distance from the middle of a centroid window of the pixel at
// offsets (dl, dm), up to kRingReach on either axis, and the ring of the
// object's profile (half a pixel wide, the first from 0.75) it lies in.
constexpr int kRingReach = kMaxPhotApertures / 2;
struct RingPlace {
    float rho = 0.0f;
    int ring = 0;
};
const RingPlace& ring_place(int dl, int dm) {
    constexpr int kSide = 2 * kRingReach + 1;
    static const std::array<RingPlace, kSide * kSide> places = [] {
        std::array<RingPlace, kSide * kSide> t{};
        for (int m = -kRingReach; m <= kRingReach; ++m)
            for (int l = -kRingReach; l <= kRingReach; ++l) {
                RingPlace& p = t[static_cast<std::size_t>((m + kRingReach) * kSide + (l + kRingReach))];
                p.rho = std::sqrt(static_cast<float>(l * l + m * m));
                p.ring = trunc_int(2.0f * (p.rho - 0.75f)) + 1;
            }
        return t;
    }();
    return places[static_cast<std::size_t>((dm + kRingReach) * kSide + (dl + kRingReach))];
}

}  // namespace

int centroid_side(float cdiam) {
    const int h = std::isfinite(cdiam) && cdiam > 0.0f ? trunc_int((std::min(cdiam, 100.0f) + 1.5f) / 2.0f) : 0;
    return std::clamp(2 * (h + 2) + 1, kCentroidWindow, kMostSide);
}

void pcentr1(const std::array<std::int32_t, kCentroidWindow * kCentroidWindow>& win, float robj, float sky, int itcen, float censtep,
             float& reali, float& realj, int& iconv, int iw) {
    pcentr1(std::span<const std::int32_t>(win), kCentroidWindow, robj, sky, itcen, censtep, reali, realj, iconv, iw);
}

__attribute__((target_clones("avx2", "default"))) void pcentr1(std::span<const std::int32_t> win, int side, float robj, float sky, int itcen,
                                                                float censtep, float& reali, float& realj, int& iconv, int iw) {
    side = std::clamp(side, 1, kMostSide);
    if (win.size() < static_cast<std::size_t>(side) * static_cast<std::size_t>(side)) side = 1;
    const float d = robj, r = d / 2.0f;
    const float lo = (r - kHalfDiagC) * (r - kHalfDiagC), hi = (r + kHalfDiagC) * (r + kHalfDiagC), r2 = r * r;
    const int h = trunc_int((d + 1.5f) / 2.0f);
    const float mid = static_cast<float>((side + 1) / 2);
    float x = mid, y = mid;
    int count = 0;
    for (;;) {
        if (iw == 1) outln(" .... Estimate # " + fmt::I(count, 2) + "  : " + fmt::F(x, 10, 4) + fmt::F(y, 10, 4));
        const int ci = nint(x), cj = nint(y);
        float s = 0.0f, sx = 0.0f, sy = 0.0f;
        const int l1 = std::max(ci - h, 1), l2 = std::min(ci + h, side);
        std::array<CentroidAxis, kMostSide> ax{};
        for (int l = l1; l <= l2; ++l) ax[static_cast<std::size_t>(l - 1)] = centroid_axis(static_cast<float>(l) - x);
        for (int m = std::max(cj - h, 1); m <= std::min(cj + h, side); ++m) {
            const float dy = static_cast<float>(m) - y;
            const float dy2 = dy * dy;
            const CentroidAxis ay = centroid_axis(dy);
            for (int l = l1; l <= l2; ++l) {
                const float dx = static_cast<float>(l) - x;
                const float d2 = dx * dx + dy2;
                if (d2 >= hi) continue;
                const float w = static_cast<float>(win[static_cast<std::size_t>((m - 1) * side + (l - 1))]) - sky;
                if (d2 <= lo) {
                    s += w;
                    sx += w * static_cast<float>(l);
                    sy += w * static_cast<float>(m);
                    continue;
                }
                int n = 0, sp = 0, sq = 0;
                centroid_subpoints(ax[static_cast<std::size_t>(l - 1)], ay, r2, n, sp, sq);
                if (n == 0) continue;
                const float wn = w * static_cast<float>(n) / 25.0f;
                s += wn;
                sx += wn * (static_cast<float>(l) + subpoint_mean(n, sp));
                sy += wn * (static_cast<float>(m) + subpoint_mean(n, sq));
            }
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

namespace {

// The value a blank pixel (i, j) of the centroid window of the object
// listed at (ii, jj) stands at: the sky and the light pixel_light gives it.
std::int32_t blank_in_window(const FrameView& f, int i, int j, int ii, int jj, float sky) {
    thread_local std::vector<float> work;
    float light = 0.0f;
    if (!pixel_light(KnownPixels{f}, i, j, static_cast<float>(ii), static_cast<float>(jj), sky, light, work)) light = 0.0f;
    return nint(sky + light);
}

}  // namespace

void photcen(int ii, int jj, float& reali, float& realj, float sky, const NeighbourMask& mask, float cdiam, const FrameView& f,
             float censtep, int itcen, int iw, float zsig, bool* failed, bool show_mask) {
    if (failed != nullptr) *failed = false;
    const int idm = trunc_int(cdiam) + 1;
    const float rr = static_cast<float>(idm * idm) / 4.0f;
    bool neighbour = false;
    for (int dm = -idm; dm <= idm && !neighbour; ++dm) {
        const std::int32_t* mrow = mask.row(dm);
        if (mrow == nullptr) continue;
        for (int dl = std::max(-idm, -mask.half()); dl <= std::min(idm, mask.half()); ++dl)
            if (mrow[dl + mask.half()] != 0 && static_cast<float>(dl * dl + dm * dm) <= rr) {
                neighbour = true;
                break;
            }
    }
    // The window: off-picture pixels hold the sky, with no weight, and
    // blank ones the light their valued neighbours give them (blanklight.h;
    // held at the sky, a blank pixel on one side of the object pushed its
    // centre to the other).  It holds the centroid circle around an
    // estimate up to 2 pixels from its middle; a wider circle than 21
    // pixels allow was cut to the window's square.
    const int side = centroid_side(cdiam), mid = (side + 1) / 2;
    const std::int32_t skyv = nint(sky);
    thread_local std::vector<std::int32_t> winbuf;
    winbuf.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), skyv);
    std::int32_t* const win = winbuf.data();
    const int on_i = std::min(f.ni, f.nu), on_j = std::min(f.nj, f.nv);
    // The window's columns on the picture.
    const int a1 = std::clamp(1 - ii + mid, 1, side + 1), a2 = std::clamp(on_i - ii + mid, 0, side);
    // The pixels that are no data, marked in `hidden`: off the picture or
    // blank (2 for those in a wider area without data).
    thread_local std::vector<char> hidden;
    hidden.assign(winbuf.size(), 1);
    bool any_hidden = false;
    const KnownPixels known{f};
    for (int b = 1; b <= side; ++b) {
        std::int32_t* row = &win[static_cast<std::size_t>((b - 1) * side)];
        const int m = jj + b - mid;
        if (m < 1 || m > on_j || a1 > a2) continue;
        const std::int32_t* pixels = f.ix.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(f.nu);
        for (int a = a1; a <= a2; ++a) {
            const std::int32_t v = pixels[ii + a - mid - 1];
            if (!is_blank(v)) {
                row[a - 1] = v;
                hidden[static_cast<std::size_t>((b - 1) * side + (a - 1))] = 0;
                continue;
            }
            row[a - 1] = blank_in_window(f, ii + a - mid, m, ii, jj, sky);
            const bool wide = in_blank_area([&](int u, int q) { return known.valued(u, q); }, ii + a - mid, m);
            hidden[static_cast<std::size_t>((b - 1) * side + (a - 1))] = wide ? 2 : 1;
            any_hidden |= wide;
        }
    }
    // Pixels that are not the object's light take the value of its own
    // profile at their distance: a listed neighbour's (any mask value) inside
    // the centroid circle, and, given the sky's noise, any sharp pixel
    // standing far above the profile where the profile has reached the
    // sky.  A
    // circle much wider than the object holds mostly sky, and a cosmic-ray
    // hit in it pulled the centre (1.6 pixels at a diameter of 25) and the
    // hit into the apertures.
    const bool outliers = zsig > 0.0f && std::isfinite(zsig);
    const int naper = std::min(idm + 4, kMaxPhotApertures);
    const float cut = 5.0f * zsig;
    const int reach = trunc_int((cdiam + 1.5f) / 2.0f) + 2;
    // Sharp: far above the mean of its neighbours in the window, as a hit
    // of one or two pixels is and the smooth light of a galaxy under the
    // object is not.  The neighbours' sum is exact in whole numbers, as it
    // is in doubles.
    const auto sharp = [&](int a, int b, float v) {
        long long sum = 0;
        int n = 0;
        if (a > 1 && a < side && b > 1 && b < side) {
            const std::int32_t* r0 = &win[static_cast<std::size_t>((b - 2) * side + (a - 2))];
            const std::int32_t* r1 = r0 + side;
            const std::int32_t* r2 = r1 + side;
            sum = static_cast<long long>(r0[0]) + r0[1] + r0[2] + r1[0] + r1[2] + r2[0] + r2[1] + r2[2];
            n = 8;
        } else {
            for (int q = std::max(b - 1, 1); q <= std::min(b + 1, side); ++q)
                for (int u = std::max(a - 1, 1); u <= std::min(a + 1, side); ++u)
                    if (u != a || q != b) {
                        sum += win[static_cast<std::size_t>((q - 1) * side + (u - 1))];
                        ++n;
                    }
        }
        return n > 0 && v - static_cast<float>(static_cast<double>(sum) / n) > cut;
    };
    // The pixels that may take the profile's value: a listed neighbour's in
    // a ring of the profile, and, given the noise, a sharp pixel within
    // reach in a ring from the first.  A pixel whose offset on either axis
    // is naper / 2 + 1 or more lies beyond the last ring.  Judged on the
    // window as read, before any pixel is replaced.
    struct Candidate {
        int a, b, n;
        float rho;
        bool listed;
    };
    thread_local std::vector<Candidate> cands;
    cands.clear();
    int outermost = 0;
    const int span = std::min(naper / 2, kRingReach);
    const int first = std::max(mid - span, 1), last = std::min(mid + span, side);
    const int mh = mask.half();
    for (int b = first; b <= last; ++b) {
        const int dm = b - mid;
        const std::int32_t* mrow = neighbour ? mask.row(dm) : nullptr;
        const bool row_near = outliers && std::abs(dm) <= reach;
        if (mrow == nullptr && !row_near) continue;
        const std::int32_t* wrow = &win[static_cast<std::size_t>((b - 1) * side)];
        for (int a = first; a <= last; ++a) {
            const int dl = a - mid;
            const bool listed = mrow != nullptr && dl >= -mh && dl <= mh && mrow[dl + mh] != 0;
            const bool near = row_near && std::abs(dl) <= reach;
            if (!listed && !near) continue;
            const RingPlace& place = ring_place(dl, dm);
            const int n = place.ring;
            if (n > naper - 1) continue;
            if (!listed && (n < 1 || !sharp(a, b, static_cast<float>(wrow[a - 1])))) continue;
            cands.push_back({a, b, n, place.rho, listed});
            outermost = std::max(outermost, n);
        }
    }
    // With no listed neighbour in the circle and no sharp pixel, the
    // profile is not taken and the window stands as read.
    if (neighbour || !cands.empty()) {
        // The object's own profile, in rings of half a pixel from 1 pixel,
        // as far as the outermost pixel to replace needs it: its ring and
        // the next.
        std::array<int, kMaxPhotApertures> diam{};
        for (int k = 0; k < naper; ++k) diam[static_cast<std::size_t>(k)] = k + 2;
        std::array<float, kMaxPhotApertures> ri{}, pixn{};
        std::array<float, kMaxPhotApertures + 1> sp{};
        const int used = std::clamp(outermost + 1, 1, naper);
        hot_apertures(ri, sp, static_cast<float>(ii), static_cast<float>(jj), sky, mask, used, interpolation_limit(diam[static_cast<std::size_t>(naper - 1)]),
                      diam, f, pixn, 0, nullptr, show_mask);
        for (int k = 1; k <= used; ++k) sp[static_cast<std::size_t>(k)] += sky;
        // A listed neighbour's pixel takes the profile's value; a sharp
        // one where the profile has fallen within the cut of the sky and
        // the pixel stands more than the cut above it.
        for (const Candidate& c : cands) {
            const float spn = sp[static_cast<std::size_t>(c.n)], spn1 = sp[static_cast<std::size_t>(c.n + 1)];
            const float prof = spn + 2.0f * (spn - spn1) * (static_cast<float>(c.n - 1) / 2.0f + 0.75f - c.rho);
            std::int32_t& v = win[static_cast<std::size_t>((c.b - 1) * side + (c.a - 1))];
            if (c.listed || (prof - sky < cut && static_cast<float>(v) - prof > cut)) v = nint(prof);
        }
    }
    float x = 0.0f, y = 0.0f;
    int iconv = 0;
    pcentr1(std::span<const std::int32_t>(winbuf), side, cdiam, sky, itcen, censtep, x, y, iconv, iw);
    // Beside a wider area without data the pixels given to it stand the
    // object symmetric about the centre it was listed at, and the centroid
    // stays there: its centre is taken from its valued pixels by the fit
    // of a round profile (the centroid's where the fit fails).
    if (any_hidden) {
        const float radius = std::max(0.5f * cdiam + 1.0f, 3.0f);
        bool near_hidden = false;
        for (int b = 1; b <= side && !near_hidden; ++b)
            for (int a = 1; a <= side; ++a) {
                const float dx = static_cast<float>(a) - x, dy = static_cast<float>(b) - y;
                if (hidden[static_cast<std::size_t>((b - 1) * side + (a - 1))] == 2 && dx * dx + dy * dy <= radius * radius) {
                    near_hidden = true;
                    break;
                }
            }
        float gx = static_cast<float>(mid), gy = static_cast<float>(mid);
        if (near_hidden && gauss_centre(winbuf, hidden, side, sky, radius, kBlankFitReach, gx, gy)) {
            x = gx;
            y = gy;
            iconv = 1;
        }
    }
    reali = static_cast<float>(ii) + x - static_cast<float>(mid);
    realj = static_cast<float>(jj) + y - static_cast<float>(mid);
    const float di = std::fabs(reali - static_cast<float>(ii)), dj = std::fabs(realj - static_cast<float>(jj));
    // A centre whose nearest pixel is off the picture is no centre either.
    const bool on = reali >= 0.5f && realj >= 0.5f && reali < static_cast<float>(f.ni) + 0.5f && realj < static_cast<float>(f.nj) + 0.5f;
    if (on && ((di <= 0.5f && dj <= 0.5f) || (iconv == 1 && di <= 1.5f && dj <= 1.5f))) return;
    reali = static_cast<float>(ii);
    realj = static_cast<float>(jj);
    // A centroid that went farther than a centre is taken, or off the
    // picture, failed; one that merely did not settle within half a pixel
    // (no light to speak of) did not.
    if (failed != nullptr) *failed = !on || di > 1.5f || dj > 1.5f;
}

}  // namespace xov
