#include "numeric/sinckernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"

namespace xov {

namespace {

// The constant of the kernel's argument, as the kernel has always used it
// (not full-precision pi: a whole shift leaves side weights of about 1e-6).
constexpr float kSincPi = 3.14159f;

// A whole shift far beyond the picture reads only edge values; cutting it
// to the picture's length plus the kernel's keeps every index in range
// and changes no result.
int cut_whole(int ish, int n, int l) {
    const long long lim = static_cast<long long>(n) + l;
    return static_cast<int>(std::clamp<long long>(ish, -lim, lim));
}

// Row buffers of the passes, kept for the run.
std::vector<float>& ext_buffer() {
    thread_local std::vector<float> v;
    return v;
}
std::vector<float>& out_buffer() {
    thread_local std::vector<float> v;
    return v;
}
std::vector<const float*>& row_pointers(int l) {
    thread_local std::vector<const float*> v;
    if (v.size() < static_cast<std::size_t>(l)) v.resize(static_cast<std::size_t>(l));
    return v;
}

float* sized(std::vector<float>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// Four reals side by side: element-wise products and sums, each rounded
// as the single operation it is, so the sums below are exactly those of
// a plain loop over the pixels.
using v4 = float __attribute__((vector_size(16)));
inline v4 load4(const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

// out(t) = sum over k = 0..l-1 of w(k) * rows(k)(t) for t < n, each sum
// taken in the order of k from 0.  Blocks of 16 pixels keep their sums in
// registers across the taps.
void weighted_rows(const float* const* rows, const float* w, int l, int n, float* out) {
    int t = 0;
    for (; t + 16 <= n; t += 16) {
        v4 a0{}, a1{}, a2{}, a3{};
        for (int k = 0; k < l; ++k) {
            const v4 wk = v4{} + w[k];
            const float* r = rows[k] + t;
            a0 += wk * load4(r);
            a1 += wk * load4(r + 4);
            a2 += wk * load4(r + 8);
            a3 += wk * load4(r + 12);
        }
        store4(out + t, a0);
        store4(out + t + 4, a1);
        store4(out + t + 8, a2);
        store4(out + t + 12, a3);
    }
    for (; t < n; ++t) {
        float a = 0.0f;
        for (int k = 0; k < l; ++k) a += w[k] * rows[k][t];
        out[t] = a;
    }
}

// Two consecutive output rows of the J pass at once: out0 from
// rows(0..l-1) and out1 from rows(1..l), each input row loaded once for
// both; every sum still taken in the order of its taps.
void weighted_rows2(const float* const* rows, const float* w, int l, int n, float* out0, float* out1) {
    int t = 0;
    for (; t + 16 <= n; t += 16) {
        v4 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
        for (int k = 0; k <= l; ++k) {
            const float* r = rows[k] + t;
            const v4 r0 = load4(r), r1 = load4(r + 4), r2 = load4(r + 8), r3 = load4(r + 12);
            if (k < l) {
                const v4 wa = v4{} + w[k];
                a0 += wa * r0;
                a1 += wa * r1;
                a2 += wa * r2;
                a3 += wa * r3;
            }
            if (k > 0) {
                const v4 wb = v4{} + w[k - 1];
                b0 += wb * r0;
                b1 += wb * r1;
                b2 += wb * r2;
                b3 += wb * r3;
            }
        }
        store4(out0 + t, a0);
        store4(out0 + t + 4, a1);
        store4(out0 + t + 8, a2);
        store4(out0 + t + 12, a3);
        store4(out1 + t, b0);
        store4(out1 + t + 4, b1);
        store4(out1 + t + 8, b2);
        store4(out1 + t + 12, b3);
    }
    for (; t < n; ++t) {
        float a = 0.0f, b = 0.0f;
        for (int k = 0; k < l; ++k) {
            a += w[k] * rows[k][t];
            b += w[k] * rows[k + 1][t];
        }
        out0[t] = a;
        out1[t] = b;
    }
}

// A pixel as a real: a blank pixel is NaN, so that every sum it enters
// (its weight is never exactly 0) comes out NaN; those sums are then taken
// again from the pixels with a value (valued_sums).
inline float as_real(std::int32_t v) { return is_blank(v) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v); }

// The least weight of a tap of the kernel's main lobe that carries the
// value: the pixels the new one lies between.  A tap below it (the far
// neighbour of a shift of a few hundredths, the ringing of a whole shift)
// is treated as a side lobe.
constexpr float kCarry = 0.05f;

// The least sum of the weights of the taps with a value: a pixel whose
// carrying taps all hold a value keeps well above it.
constexpr float kLeastWeight = 0.25f;

// The taps that carry the value: the run of positive weights around the
// largest one (the sinc's main lobe; the taper is positive everywhere)
// that reach kCarry.
std::array<unsigned char, kSincMax> carrying(std::span<const float> w) {
    std::array<unsigned char, kSincMax> c{};
    const int l = static_cast<int>(w.size());
    if (l == 0) return c;
    const int top = static_cast<int>(std::max_element(w.begin(), w.end()) - w.begin());
    int a = top, b = top;
    while (a > 0 && w[static_cast<std::size_t>(a - 1)] > 0.0f) --a;
    while (b < l - 1 && w[static_cast<std::size_t>(b + 1)] > 0.0f) ++b;
    for (int k = a; k <= b; ++k) c[static_cast<std::size_t>(k)] = w[static_cast<std::size_t>(k)] >= kCarry ? 1 : 0;
    return c;
}

// The sums of out (n of them, from the taps rows(k)(t)) that came out NaN,
// a blank pixel among their inputs, taken again from the taps with a
// value, their weights normalised afresh, as the filters do beside a blank
// pixel.  A sum whose carrying taps reach a blank pixel (the new pixel
// lies on or between blank ones), or with too little weight left, stays
// NaN: no value can be had there.
void valued_sums(const float* const* rows, std::span<const float> w, const std::array<unsigned char, kSincMax>& carry, int n,
                 float* out) {
    const int l = static_cast<int>(w.size());
    for (int t = 0; t < n; ++t) {
        if (out[t] == out[t]) continue;
        double acc = 0.0, wsum = 0.0;
        bool lost = false;
        for (int k = 0; k < l && !lost; ++k) {
            const float v = rows[k][t];
            if (v != v) {
                lost = carry[static_cast<std::size_t>(k)] != 0;
                continue;
            }
            acc += static_cast<double>(w[static_cast<std::size_t>(k)]) * v;
            wsum += w[static_cast<std::size_t>(k)];
        }
        if (!lost && wsum >= kLeastWeight) out[t] = static_cast<float>(acc / wsum);
    }
}

// Whether any of the n sums is NaN.
bool any_nan(const float* x, int n) {
    int bad = 0;
    for (int t = 0; t < n; ++t) bad |= static_cast<int>(x[t] != x[t]);
    return bad != 0;
}

// The sums back to pixels, rounded; a NaN sum (one that no value could be
// had for) gives a blank pixel.
void to_pixels(const float* x, std::int32_t* out, int n) {
    nint_row(x, out, n);
    for (int t = 0; t < n; ++t)
        if (x[t] != x[t]) out[t] = kBlankPixel;
}

}  // namespace

bool sincparm_ok(const SincParm& s) {
    if (s.isincf >= 2 && s.isincf <= kSincMax && s.isincs >= 1 && s.jsincs >= 1) return true;
    outln(" *** SINC filter needs ISINCF 2 to 151 and ISINCS, JSINCS >= 1, nothing done ***");
    return false;
}

int sinc_whole(float s, int n) {
    const long long w = static_cast<long long>(n) * nint(static_cast<double>(s) / n);
    return static_cast<int>(std::clamp<long long>(w, -2147483647LL, 2147483647LL));
}

void sinckernel(float s, int n, int l, int& is2, int& ish, std::span<float> sinc, bool print) {
    is2 = (l + 2) / 2;
    ish = sinc_whole(s, n);
    const float x = static_cast<float>(ish) - s;
    const float half = static_cast<float>(is2 - 1);
    float sum = 0.0f;
    for (int k = 1; k <= l; ++k) {
        const float t = (static_cast<float>(k - is2) + x) * kSincPi / static_cast<float>(n);
        float w = std::fabs(t) > 0.001f ? std::sin(t) / t : 1.0f;
        w *= 0.55f + 0.46f * std::cos(t / half);
        sinc[static_cast<std::size_t>(k - 1)] = w;
        sum += w;
    }
    if (print) outln(ff("  Filter normalization: ", sum));
    for (int k = 0; k < l; ++k) sinc[static_cast<std::size_t>(k)] /= sum;
}

void sinc_pass_i(const SincPlane& src, const SincPlane& dst, int ni, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar) {
    const int l = static_cast<int>(w.size());
    const int n = i2 - i1 + 1;
    if (n <= 0 || j2 < j1 || l <= 0) return;
    ish = cut_whole(ish, ni, l);
    // The input columns the window reads: qlo .. qlo + len - 1.
    const int qlo = i1 - is2 + ish + 1;
    const int len = n + l - 1;
    // The parts of that span before, inside and after the picture.
    const int nbefore = std::clamp(1 - qlo, 0, len);
    const int nafter = std::clamp(qlo + len - 1 - ni, 0, len - nbefore);
    const int ninside = len - nbefore - nafter;
    float* ext = sized(ext_buffer(), static_cast<std::size_t>(len));
    float* out = sized(out_buffer(), static_cast<std::size_t>(n));
    std::fill_n(ext, nbefore, vnear);
    std::fill_n(ext + nbefore + ninside, nafter, vfar);
    // Tap k reads the span from its k-th value on.
    std::vector<const float*>& rows = row_pointers(l);
    for (int k = 0; k < l; ++k) rows[static_cast<std::size_t>(k)] = ext + k;
    const std::array<unsigned char, kSincMax> carry = carrying(w);
    for (int j = j1; j <= j2; ++j) {
        // The whole input span is read before the row is written, so that
        // src and dst may be the same plane.
        if (ninside > 0) {
            const std::int32_t* in = src.row(j) + (qlo + nbefore - 1);
            for (int t = 0; t < ninside; ++t) ext[nbefore + t] = as_real(in[t]);
        }
        weighted_rows(rows.data(), w.data(), l, n, out);
        if (any_nan(out, n)) valued_sums(rows.data(), w, carry, n, out);
        to_pixels(out, dst.row(j) + (i1 - 1), n);
    }
}

void sinc_pass_j(const SincPlane& src, const SincPlane& dst, int nj, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar) {
    const int l = static_cast<int>(w.size());
    const int n = i2 - i1 + 1;
    if (n <= 0 || j2 < j1 || l <= 0) return;
    ish = cut_whole(ish, nj, l);
    const std::size_t un = static_cast<std::size_t>(n);
    float* out = sized(out_buffer(), 2 * un);
    // The input rows as reals, each converted once: the l + 1 rows that
    // two output rows read are consecutive, so row q keeps slot
    // q mod (l + 1) while the window of rows moves down the picture.  Two
    // more rows hold the edge values.
    const int slots = l + 1;
    float* ring = sized(ext_buffer(), (static_cast<std::size_t>(slots) + 2) * un);
    float* nearrow = ring + static_cast<std::size_t>(slots) * un;
    float* farrow = nearrow + un;
    std::fill_n(nearrow, n, vnear);
    std::fill_n(farrow, n, vfar);
    thread_local std::vector<int> ring_row;
    ring_row.assign(static_cast<std::size_t>(slots), 0);  // 0: no row (rows count from 1)
    std::vector<const float*>& rows = row_pointers(slots);
    const std::array<unsigned char, kSincMax> carry = carrying(w);
    const auto input_row = [&](int q) -> const float* {
        if (q < 1) return nearrow;
        if (q > nj) return farrow;
        const std::size_t slot = static_cast<std::size_t>(q % slots);
        float* row = ring + slot * un;
        if (ring_row[slot] != q) {
            const std::int32_t* in = src.row(q) + (i1 - 1);
            for (int i = 0; i < n; ++i) row[i] = as_real(in[i]);
            ring_row[slot] = q;
        }
        return row;
    };
    for (int j = j1; j <= j2; j += 2) {
        const int q0 = j - is2 + ish;
        const bool pair = j < j2;
        for (int k = 1; k <= (pair ? l + 1 : l); ++k) rows[static_cast<std::size_t>(k - 1)] = input_row(q0 + k);
        if (pair) {
            weighted_rows2(rows.data(), w.data(), l, n, out, out + un);
            if (any_nan(out, n)) valued_sums(rows.data(), w, carry, n, out);
            if (any_nan(out + un, n)) valued_sums(rows.data() + 1, w, carry, n, out + un);
            to_pixels(out, dst.row(j) + (i1 - 1), n);
            to_pixels(out + un, dst.row(j + 1) + (i1 - 1), n);
        } else {
            weighted_rows(rows.data(), w.data(), l, n, out);
            if (any_nan(out, n)) valued_sums(rows.data(), w, carry, n, out);
            to_pixels(out, dst.row(j) + (i1 - 1), n);
        }
    }
}

SincKernel sinc_pass_kernel(float shift, int nscale, int len, bool print) {
    SincKernel k;
    k.len = len;
    sinckernel(-shift, nscale, len, k.is2, k.ish, k.w, print);
    return k;
}

}  // namespace xov
