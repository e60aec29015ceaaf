// mmm's passes on eight lanes (AVX2) for the finder's samples of 25, and
// the streams of such samples, handed to sixteen lanes where the machine
// has them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"
#include "numeric/mmm.h"
#include "numeric/mmmlanes.h"
#include "numeric/mmmpasses.h"

namespace xov {

using skylanes::have_avx2;
using skylanes::have_avx512;
using skylanes::kLanePlaces;
using skylanes::LevelSink;
using skylanes::put;
using skylanes::stream25_wide;
using skypass::clip_table;
using skypass::kModeReach;
using skypass::mmm_passes;
using skypass::PassStart;

namespace {

// One lane's sample as an array, and mmm_sorted_whole's results on it;
// a lane that stopped its passes early continues from `from` with the sums
// of its kept places.
void one_lane(const PixelLanes& lanes, int n, float rkluge, int l, MmmLanes& out, const PassStart* from = nullptr,
              std::int64_t s = 0, std::int64_t ss = 0) {
    std::array<std::int32_t, kPixelLaneDepth> v{};
    for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = lanes.v[k][l];
    const std::size_t u = static_cast<std::size_t>(l);
    if (from == nullptr) {
        out.taken[u] = mmm_sorted_whole(v, n, out.nz3[u], out.mean[u], out.median[u], out.mode[u], out.sigma[u], out.skew[u],
                                        out.reject[u], out.niter[u], rkluge, out.onemean[u]);
        return;
    }
    mmm_passes(v.data(), n, s, ss, out.nz3[u], out.mean[u], out.median[u], out.mode[u], out.sigma[u], out.skew[u],
               out.reject[u], out.niter[u], rkluge, out.onemean[u], *from);
}

// Lanes whose mode came out beyond their sample's values take the whole
// passes again one by one, so that they start again as mmm_passes does.
void redo_wild_lanes(const PixelLanes& lanes, int n, MmmLanes& out) {
    for (int l = 0; l < kPixelLanes; ++l) {
        const std::size_t u = static_cast<std::size_t>(l);
        if (!out.taken[u]) continue;
        const float m = out.mode[u];
        if (m < static_cast<float>(lanes.v[0][l]) - kModeReach || m > static_cast<float>(lanes.v[n - 1][l]) + kModeReach)
            one_lane(lanes, n, 1.0f, l, out);
    }
}

// Lanes still in their passes when only this many are left finish alone.
constexpr int kLanesAlone = 2;

// The lanes of now where mask is set, of old elsewhere.
__attribute__((target("avx2"))) inline __m256 keep(__m256i mask, __m256 old, __m256 now) {
    return _mm256_blendv_ps(old, now, _mm256_castsi256_ps(mask));
}
__attribute__((target("avx2"))) inline __m256i keep(__m256i mask, __m256i old, __m256i now) {
    return _mm256_blendv_epi8(old, now, mask);
}
// Eight doubles, in two halves, as reals.
__attribute__((target("avx2"))) inline __m256 to_real(__m256d lo, __m256d hi) {
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}
// Eight whole numbers as doubles, in two halves.
__attribute__((target("avx2"))) inline void halves(__m256i v, __m256d& lo, __m256d& hi) {
    lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
    hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

// Gathers of doubles, whole numbers and reals at base[index] (the masked
// forms with every lane set: the plain ones start from an undefined vector,
// which the compiler warns about).
__attribute__((target("avx2"))) inline __m256d gather(const double* base, __m128i index) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, all, 8);
}
__attribute__((target("avx2"))) inline __m256i gather(const std::int32_t* base, __m256i index) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, index, _mm256_set1_epi32(-1), 4);
}
__attribute__((target("avx2"))) inline __m256 gather(const float* base, __m256i index) {
    return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, index, _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4);
}

// The passes of mmm_passes on the eight sorted samples of 25 whole numbers
// at once (AVX2).  Every lane takes the steps of the whole-number path: the
// sums of a kept range are differences of exact prefix sums (whole numbers
// below 2^53, as the running sums are), the median's place and its run of
// equal values come from counts over the sorted sample (the values below a
// kept value are the ones cut at the low end and those kept below it, every
// cut value lying beyond every kept one), and the new kept range is the
// count of values below each cut.  A lane that has stopped keeps the
// results of its last pass while the others go on; the last lanes still
// going finish one by one, from where they are.
__attribute__((target("avx2"))) void lanes25_avx2(const PixelLanes& lanes, MmmLanes& out) {
    constexpr int N = kLanePlaces, L = kPixelLanes;
    // Prefix sums (place k: the sum over places 0 .. k - 1) of the values,
    // exact in 32 bits for samples within the bounds, and of their squares
    // in doubles; the values as reals.
    alignas(32) std::int32_t sum1[N + 1][L];
    alignas(32) double sum2[N + 1][L];
    alignas(32) float zr[N][L];
    __m256i p1 = _mm256_setzero_si256();
    __m256d q0 = _mm256_setzero_pd(), q1 = _mm256_setzero_pd();
    _mm256_store_si256(reinterpret_cast<__m256i*>(sum1[0]), p1);
    _mm256_store_pd(sum2[0], q0);
    _mm256_store_pd(sum2[0] + 4, q1);
    for (int k = 0; k < N; ++k) {
        const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[k]));
        _mm256_store_ps(zr[k], _mm256_cvtepi32_ps(v));
        p1 = _mm256_add_epi32(p1, v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sum1[k + 1]), p1);
        const __m256d d0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), d1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
        q0 = _mm256_add_pd(q0, _mm256_mul_pd(d0, d0));
        q1 = _mm256_add_pd(q1, _mm256_mul_pd(d1, d1));
        _mm256_store_pd(sum2[k + 1], q0);
        _mm256_store_pd(sum2[k + 1] + 4, q1);
    }
    const float* const table = clip_table().data();
    const __m256i lid = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one_i = _mm256_set1_epi32(1), all_n = _mm256_set1_epi32(N), last = _mm256_set1_epi32(N - 1);
    const __m256 half = _mm256_set1_ps(0.5f), onef = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f), three = _mm256_set1_ps(3.0f);
    // Samples within the exact bounds: |values| <= 2^24 (the squares of 25
    // of them then sum below 2^53).
    const __m256i lowest = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[0]));
    const __m256i highest = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[N - 1]));
    __m256i active = _mm256_and_si256(_mm256_cmpgt_epi32(lowest, _mm256_set1_epi32(-16777217)),
                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(16777217), highest));
    const int taken = _mm256_movemask_ps(_mm256_castsi256_ps(active));
    __m256i j1 = _mm256_setzero_si256(), j2 = all_n;
    __m256i rnz = _mm256_setzero_si256(), rnit = _mm256_setzero_si256();
    __m256 rbar = _mm256_setzero_ps(), rsig = rbar, rmed = rbar, rmod = rbar, rrej = two, one = rbar;
    int alone = 0, alone_nit = 0;  // lanes that go on alone after pass alone_nit
    for (int nit = 1; taken != 0; ++nit) {
        // A stopped lane is worked on as a whole sample, harmlessly.
        const __m256i a = keep(active, _mm256_setzero_si256(), j1), b = keep(active, all_n, j2);
        const __m256i m = _mm256_sub_epi32(b, a);
        // The first pass keeps every place of every lane.
        __m256i s;
        __m256d ss0, ss1;
        if (nit == 1) {
            s = _mm256_load_si256(reinterpret_cast<const __m256i*>(sum1[N]));
            ss0 = _mm256_load_pd(sum2[N]);
            ss1 = _mm256_load_pd(sum2[N] + 4);
        } else {
            const __m256i ia = _mm256_add_epi32(_mm256_slli_epi32(a, 3), lid), ib = _mm256_add_epi32(_mm256_slli_epi32(b, 3), lid);
            s = _mm256_sub_epi32(gather(&sum1[0][0], ib), gather(&sum1[0][0], ia));
            ss0 = _mm256_sub_pd(gather(&sum2[0][0], _mm256_castsi256_si128(ib)), gather(&sum2[0][0], _mm256_castsi256_si128(ia)));
            ss1 = _mm256_sub_pd(gather(&sum2[0][0], _mm256_extracti128_si256(ib, 1)), gather(&sum2[0][0], _mm256_extracti128_si256(ia, 1)));
        }
        __m256d s0, s1, n0, n1;
        halves(s, s0, s1);
        halves(m, n0, n1);
        const __m256d mean0 = _mm256_div_pd(s0, n0), mean1 = _mm256_div_pd(s1, n1);
        const __m256 zbar = to_real(mean0, mean1);
        if (nit == 1) one = zbar;
        __m256d var0 = _mm256_sub_pd(_mm256_div_pd(ss0, n0), _mm256_mul_pd(mean0, mean0));
        __m256d var1 = _mm256_sub_pd(_mm256_div_pd(ss1, n1), _mm256_mul_pd(mean1, mean1));
        var0 = _mm256_blendv_pd(var0, _mm256_setzero_pd(), _mm256_cmp_pd(var0, _mm256_setzero_pd(), _CMP_LT_OQ));
        var1 = _mm256_blendv_pd(var1, _mm256_setzero_pd(), _mm256_cmp_pd(var1, _mm256_setzero_pd(), _CMP_LT_OQ));
        const __m256 zsig = to_real(_mm256_sqrt_pd(var0), _mm256_sqrt_pd(var1));

        // The median: x is the middle kept value (the lower of the two
        // middle ones of an even count), y the next.
        const __m256i h = _mm256_srai_epi32(_mm256_add_epi32(m, one_i), 1);
        const __m256i jx = _mm256_sub_epi32(_mm256_add_epi32(a, h), one_i);
        const __m256i jy = _mm256_min_epi32(_mm256_add_epi32(jx, one_i), last);
        const __m256i x = nit == 1 ? _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[N / 2]))
                                   : gather(&lanes.v[0][0], _mm256_add_epi32(_mm256_slli_epi32(jx, 3), lid));
        const __m256i y = nit == 1 ? x : gather(&lanes.v[0][0], _mm256_add_epi32(_mm256_slli_epi32(jy, 3), lid));
        // Counts in two sums each, which run side by side; y counts only
        // for an even count of kept values.
        const __m256i even = _mm256_cmpeq_epi32(_mm256_and_si256(m, one_i), _mm256_setzero_si256());
        __m256i below[2] = {}, eqx[2] = {}, eqy[2] = {};
        if (_mm256_movemask_ps(_mm256_castsi256_ps(even)) != 0) {
            #pragma GCC unroll 25
            for (int k = 0; k < N; ++k) {
                const __m256i z = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[k]));
                below[k & 1] = _mm256_sub_epi32(below[k & 1], _mm256_cmpgt_epi32(x, z));
                eqx[k & 1] = _mm256_sub_epi32(eqx[k & 1], _mm256_cmpeq_epi32(z, x));
                eqy[k & 1] = _mm256_sub_epi32(eqy[k & 1], _mm256_cmpeq_epi32(z, y));
            }
        } else {
            #pragma GCC unroll 25
            for (int k = 0; k < N; ++k) {
                const __m256i z = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v[k]));
                below[k & 1] = _mm256_sub_epi32(below[k & 1], _mm256_cmpgt_epi32(x, z));
                eqx[k & 1] = _mm256_sub_epi32(eqx[k & 1], _mm256_cmpeq_epi32(z, x));
            }
        }
        const __m256i nbelow = _mm256_sub_epi32(_mm256_add_epi32(below[0], below[1]), a);
        const __m256i neqx = _mm256_add_epi32(eqx[0], eqx[1]), neqy = _mm256_add_epi32(eqy[0], eqy[1]);
        const __m256 xr = _mm256_cvtepi32_ps(x), yr = _mm256_cvtepi32_ps(y);
        const __m256i pair = _mm256_andnot_si256(_mm256_cmpeq_epi32(x, y), _mm256_and_si256(even, _mm256_cmpeq_epi32(neqx, neqy)));
        const __m256 rjjm = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_sub_epi32(h, one_i), nbelow)),
                                          _mm256_blendv_ps(half, onef, _mm256_castsi256_ps(even)));
        const __m256 run = _mm256_add_ps(_mm256_sub_ps(xr, half), _mm256_div_ps(rjjm, _mm256_cvtepi32_ps(neqx)));
        __m256 zmed = _mm256_blendv_ps(xr, run, _mm256_castsi256_ps(_mm256_cmpgt_epi32(neqx, one_i)));
        zmed = _mm256_blendv_ps(zmed, _mm256_div_ps(_mm256_add_ps(xr, yr), two), _mm256_castsi256_ps(pair));
        const __m256 zmod = _mm256_sub_ps(_mm256_mul_ps(three, zmed), _mm256_mul_ps(two, zbar));
        rnz = keep(active, rnz, m);
        rnit = keep(active, rnit, _mm256_set1_epi32(nit));
        rbar = keep(active, rbar, zbar);
        rsig = keep(active, rsig, zsig);
        rmed = keep(active, rmed, zmed);
        rmod = keep(active, rmod, zmod);
        if (nit > 10) break;

        const __m256 r = gather(table, m);
        rrej = keep(active, rrej, r);
        const __m256 ad = _mm256_and_ps(_mm256_sub_ps(zbar, zmod), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        const __m256 cut = _mm256_add_ps(_mm256_mul_ps(r, zsig), _mm256_mul_ps(half, ad));
        const __m256 cut1 = _mm256_sub_ps(zmod, cut), cut2 = _mm256_add_ps(zmod, cut);
        __m256i lows[2] = {}, highs[2] = {};
        #pragma GCC unroll 25
        for (int k = 0; k < N; ++k) {
            const __m256 z = _mm256_load_ps(zr[k]);
            lows[k & 1] = _mm256_sub_epi32(lows[k & 1], _mm256_castps_si256(_mm256_cmp_ps(z, cut1, _CMP_LT_OQ)));
            highs[k & 1] = _mm256_sub_epi32(highs[k & 1], _mm256_castps_si256(_mm256_cmp_ps(z, cut2, _CMP_LE_OQ)));
        }
        const __m256i c1 = _mm256_add_epi32(lows[0], lows[1]), c2 = _mm256_add_epi32(highs[0], highs[1]);
        const __m256i nn = _mm256_sub_epi32(c2, c1);
        const __m256i stop = _mm256_or_si256(_mm256_cmpgt_epi32(one_i, nn),
                                             _mm256_and_si256(_mm256_cmpeq_epi32(c1, j1), _mm256_cmpeq_epi32(nn, m)));
        j1 = keep(active, j1, c1);
        j2 = keep(active, j2, c2);
        active = _mm256_andnot_si256(stop, active);
        const int going = _mm256_movemask_ps(_mm256_castsi256_ps(active));
        if (going == 0) break;
        if (__builtin_popcount(static_cast<unsigned>(going)) <= kLanesAlone) {
            // The last lanes go on alone, after the others' results are out.
            alone = going;
            alone_nit = nit;
            break;
        }
    }
    // Every lane's results (those of lanes outside the bounds unset),
    // then the lanes that go on alone from their kept places.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.nz3.data()), rnz);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.niter.data()), rnit);
    _mm256_storeu_ps(out.mean.data(), rbar);
    _mm256_storeu_ps(out.median.data(), rmed);
    _mm256_storeu_ps(out.mode.data(), rmod);
    _mm256_storeu_ps(out.sigma.data(), rsig);
    _mm256_storeu_ps(out.skew.data(), _mm256_blendv_ps(_mm256_set1_ps(kNoSkew), _mm256_div_ps(_mm256_sub_ps(rbar, rmod), rsig),
                                                       _mm256_cmp_ps(rsig, _mm256_set1_ps(0.00001f), _CMP_GT_OQ)));
    _mm256_storeu_ps(out.reject.data(), rrej);
    _mm256_storeu_ps(out.onemean.data(), one);
    for (int l = 0; l < L; ++l) out.taken[static_cast<std::size_t>(l)] = (taken >> l & 1) != 0;
    if (alone == 0) return;
    alignas(32) std::int32_t lo[L], hi[L];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), j1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), j2);
    for (int l = 0; l < L; ++l) {
        if ((alone >> l & 1) == 0) continue;
        const PassStart from{lo[l], hi[l], alone_nit, out.reject[static_cast<std::size_t>(l)]};
        one_lane(lanes, N, 1.0f, l, out, &from, static_cast<std::int64_t>(sum1[hi[l]][l]) - sum1[lo[l]][l],
                 static_cast<std::int64_t>(sum2[hi[l]][l] - sum2[lo[l]][l]));
    }
}

}  // namespace

void mmm_sorted_lanes(const PixelLanes& lanes, int n, float rkluge, MmmLanes& out) {
    if (n < 1 || n > kPixelLaneDepth) index_fault("mmm_sorted_lanes", n, kPixelLaneDepth);
    if (n == kLanePlaces && rkluge == 1.0f && have_avx2()) {
        lanes25_avx2(lanes, out);
        redo_wild_lanes(lanes, n, out);
        return;
    }
    for (int l = 0; l < kPixelLanes; ++l) one_lane(lanes, n, rkluge, l, out);
}

namespace {

// Samples held in columns: place q of sample k at z[q * stride + k].
struct Columns {
    const std::int32_t* z;
    std::size_t stride;
    int count;
};
void copy_columns(void* ctx, int first, std::int32_t* rows, std::size_t rowstride) {
    const Columns& c = *static_cast<const Columns*>(ctx);
    const int m = std::min(2 * kPixelLanes, c.count - first);
    for (int q = 0; q < kLanePlaces; ++q)
        std::memcpy(rows + static_cast<std::size_t>(q) * rowstride, c.z + static_cast<std::size_t>(q) * c.stride + static_cast<std::size_t>(first),
                    sizeof(std::int32_t) * static_cast<std::size_t>(m));
}

}  // namespace

void mmm_sorted_stream25(int count, SortedSamples25 fill, void* ctx, std::span<MmmOne> out) {
    if (count <= 0) return;
    detail::need("mmm_sorted_stream25", count, out.size());
    constexpr int N = kLanePlaces, G = 2 * kPixelLanes;
    if (have_avx512()) {
        stream25_wide(count, fill, ctx, out.data());
        return;
    }
    // Blocks of eight lanes; lanes past the last sample repeat it.
    alignas(64) std::int32_t rows[N][G];
    PixelLanes lanes;
    MmmLanes est;
    for (int first = 0; first < count; first += G) {
        fill(ctx, first, &rows[0][0], G);
        for (int b = first; b < std::min(count, first + G); b += kPixelLanes) {
            const int m = std::min(kPixelLanes, count - b);
            for (int q = 0; q < N; ++q) {
                const std::int32_t* const r = &rows[q][b - first];
                if (m == kPixelLanes) {
                    std::memcpy(lanes.v[q], r, sizeof lanes.v[q]);
                } else {
                    for (int l = 0; l < kPixelLanes; ++l) lanes.v[q][l] = r[std::min(l, m - 1)];
                }
            }
            mmm_sorted_lanes(lanes, N, 1.0f, est);
            for (int l = 0; l < m; ++l) {
                const std::size_t u = static_cast<std::size_t>(l);
                out[static_cast<std::size_t>(b + l)] = MmmOne{est.taken[u], est.nz3[u], est.niter[u], est.mean[u], est.median[u], est.mode[u],
                                                              est.sigma[u], est.skew[u], est.reject[u], est.onemean[u]};
            }
        }
    }
}

void mmm_sorted_levels25(int count, SortedSamples25 fill, void* ctx, float flat_skew, std::span<float> level, std::span<unsigned char> marks) {
    if (count <= 0) return;
    detail::need("mmm_sorted_levels25", count, level.size());
    detail::need("mmm_sorted_levels25 marks", count, marks.size());
    const LevelSink sink{level.data(), marks.data(), flat_skew};
    if (have_avx512()) {
        stream25_wide(count, fill, ctx, sink);
        return;
    }
    thread_local std::vector<MmmOne> est;
    if (est.size() < static_cast<std::size_t>(count)) est.resize(static_cast<std::size_t>(count));
    mmm_sorted_stream25(count, fill, ctx, est);
    for (int k = 0; k < count; ++k) put(sink, k, est[static_cast<std::size_t>(k)]);
}

void mmm_sorted_columns25(const std::int32_t* z, std::size_t stride, int count, std::span<MmmOne> out) {
    if (count <= 0) return;
    if (stride < static_cast<std::size_t>(count)) index_fault("mmm_sorted_columns25 stride", count, static_cast<long>(stride));
    Columns c{z, stride, count};
    mmm_sorted_stream25(count, copy_columns, &c, out);
}

}  // namespace xov
