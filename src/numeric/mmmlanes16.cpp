// mmm's passes on sixteen lanes (AVX-512): a stream of the finder's sorted
// samples of 25 whole numbers, each lane with its own kept range, pass
// count and sums, taking the next sample as its own stops.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"
#include "numeric/mmm.h"
#include "numeric/mmmlanes.h"
#include "numeric/mmmpasses.h"

namespace xov {

namespace {

using skylanes::kLanePlaces;
using skylanes::LevelSink;
using skylanes::put;
using skypass::clip_table;
using skypass::kModeReach;

// The passes on sixteen lanes (AVX-512) follow.  The compiler's own
// AVX-512 intrinsics start some results from an undefined vector, which it
// then reports as used uninitialized; those reports are turned off here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define XOV_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw")))

// Sixteen doubles, in two halves, as reals.
XOV_AVX512 inline __m512 to_real(__m512d lo, __m512d hi) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
}

// The cuts zmod - cut and zmod + cut as whole numbers: a whole number lies
// below the first when it lies below its ceiling (below1), and at or below
// the second when at or below its floor (upto2); the cuts are first held
// within +-2^25, beyond every value taken.
XOV_AVX512 inline void whole_cuts(__m512 zmod, __m512 cut, __m512i& below1, __m512i& upto2) {
    const __m512 cut1 = _mm512_sub_ps(zmod, cut), cut2 = _mm512_add_ps(zmod, cut);
    const __m512 bound = _mm512_set1_ps(33554432.0f);
    below1 = _mm512_cvt_roundps_epi32(_mm512_min_ps(_mm512_max_ps(cut1, -bound), bound), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    upto2 = _mm512_cvt_roundps_epi32(_mm512_min_ps(_mm512_max_ps(cut2, -bound), bound), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}


// Sixteen lanes of the passes on sorted samples of 25 (AVX-512): each
// lane's kept places j1 + 1 .. j2, the passes made, the sums of the kept
// values and of their squares, the first pass's mean and the last clip
// factor, and the sample's number.
struct Lanes16 {
    __m512i j1, j2, nit, s, id;
    __m512d ss0, ss1;
    __m512 one, rrej;
};

// One pass's results in every lane, the counts and sums of the next kept
// range, and the lanes whose passes stop.
struct Pass16 {
    __m512i m;
    __m512 zbar, zsig, zmed, zmod;
    __m512i c1, c2, sn;
    __m512d sq0, sq1;
    __mmask16 stop;
};

// The clip factors of the sample sizes 0..31 at scale 1, for a lookup in
// registers.
struct ClipTable16 {
    __m512 lo, hi;
};

// One pass of mmm_passes on sixteen lanes whose sorted samples are the
// rows z[q * zs .. q * zs + 15] (q = 0..24), the steps of lanes25_avx2:
// the sums of a kept range are exact whole numbers, the median's place and
// its run of equal values come from counts over the sorted sample, and the
// next kept range is the count of values below each cut; its sums are
// taken while the cuts are counted (whole numbers and their squares sum
// exactly, in 32 bits and in doubles, in any order).  First: every lane
// makes its first pass on its whole sample.
template <bool First>
XOV_AVX512 inline __attribute__((always_inline)) void pass16(const std::int32_t* z, std::size_t zs, Lanes16& st, const ClipTable16& tab,
                                                             Pass16& o) {
    constexpr int N = kLanePlaces;
    const __m512i lid = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i zero_i = _mm512_setzero_si512(), one_i = _mm512_set1_epi32(1), all_n = _mm512_set1_epi32(N), last = _mm512_set1_epi32(N - 1);
    const __m512 half = _mm512_set1_ps(0.5f), onef = _mm512_set1_ps(1.0f), two = _mm512_set1_ps(2.0f), three = _mm512_set1_ps(3.0f);
    auto row = [z, zs](int q) XOV_AVX512 { return _mm512_load_si512(z + static_cast<std::size_t>(q) * zs); };
    const __m512i m = First ? all_n : _mm512_sub_epi32(st.j2, st.j1);
    const __m512d n0 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(m)), n1 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(m, 1));
    const __m512d mean0 = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(st.s)), n0);
    const __m512d mean1 = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(st.s, 1)), n1);
    const __m512 zbar = to_real(mean0, mean1);
    if (First) st.one = zbar;
    st.nit = _mm512_add_epi32(st.nit, one_i);
    __m512d var0 = _mm512_sub_pd(_mm512_div_pd(st.ss0, n0), _mm512_mul_pd(mean0, mean0));
    __m512d var1 = _mm512_sub_pd(_mm512_div_pd(st.ss1, n1), _mm512_mul_pd(mean1, mean1));
    var0 = _mm512_mask_mov_pd(var0, _mm512_cmp_pd_mask(var0, _mm512_setzero_pd(), _CMP_LT_OQ), _mm512_setzero_pd());
    var1 = _mm512_mask_mov_pd(var1, _mm512_cmp_pd_mask(var1, _mm512_setzero_pd(), _CMP_LT_OQ), _mm512_setzero_pd());
    const __m512 zsig = to_real(_mm512_sqrt_pd(var0), _mm512_sqrt_pd(var1));

    // The median: x the middle kept value (the lower of the two middle
    // ones of an even count), y the next; the first pass's count is odd.
    const __m512i hm = _mm512_srai_epi32(_mm512_add_epi32(m, one_i), 1);
    __m512i x, y = zero_i;
    __mmask16 even = 0;
    __m512i below[2] = {zero_i, zero_i}, eqx[2] = {zero_i, zero_i}, eqy[2] = {zero_i, zero_i};
    if (First) {
        // The middle place of the whole sorted sample: the values below it
        // are the places before its run of equal values, which are found
        // by stepping out from it while any lane's run goes on.
        x = row(N / 2);
        __m512i before = zero_i, after = zero_i;
        __mmask16 on = 0xFFFF;
        for (int q = N / 2 - 1; q >= 0; --q) {
            on = static_cast<__mmask16>(on & _mm512_cmpeq_epi32_mask(row(q), x));
            if (on == 0) break;
            before = _mm512_mask_add_epi32(before, on, before, one_i);
        }
        on = 0xFFFF;
        for (int q = N / 2 + 1; q < N; ++q) {
            on = static_cast<__mmask16>(on & _mm512_cmpeq_epi32_mask(row(q), x));
            if (on == 0) break;
            after = _mm512_mask_add_epi32(after, on, after, one_i);
        }
        below[0] = _mm512_sub_epi32(_mm512_set1_epi32(N / 2), before);
        eqx[0] = _mm512_add_epi32(_mm512_add_epi32(before, after), one_i);
    } else {
        const __m512i jx = _mm512_sub_epi32(_mm512_add_epi32(st.j1, hm), one_i);
        const __m512i jy = _mm512_min_epi32(_mm512_add_epi32(jx, one_i), last);
        const __m512i w = _mm512_set1_epi32(static_cast<int>(zs));
        x = _mm512_i32gather_epi32(_mm512_add_epi32(_mm512_mullo_epi32(jx, w), lid), z, 4);
        y = _mm512_i32gather_epi32(_mm512_add_epi32(_mm512_mullo_epi32(jy, w), lid), z, 4);
        even = _mm512_testn_epi32_mask(m, one_i);
        #pragma GCC unroll 25
        for (int q = 0; q < N; ++q) {
            const __m512i v = row(q);
            below[q & 1] = _mm512_mask_add_epi32(below[q & 1], _mm512_cmpgt_epi32_mask(x, v), below[q & 1], one_i);
            eqx[q & 1] = _mm512_mask_add_epi32(eqx[q & 1], _mm512_cmpeq_epi32_mask(v, x), eqx[q & 1], one_i);
            eqy[q & 1] = _mm512_mask_add_epi32(eqy[q & 1], _mm512_cmpeq_epi32_mask(v, y), eqy[q & 1], one_i);
        }
    }
    const __m512i nbelow = First ? _mm512_add_epi32(below[0], below[1]) : _mm512_sub_epi32(_mm512_add_epi32(below[0], below[1]), st.j1);
    const __m512i neqx = _mm512_add_epi32(eqx[0], eqx[1]), neqy = _mm512_add_epi32(eqy[0], eqy[1]);
    const __m512 xr = _mm512_cvtepi32_ps(x);
    const __m512 rjjm = _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_sub_epi32(hm, one_i), nbelow)),
                                      _mm512_mask_blend_ps(even, half, onef));
    const __m512 run = _mm512_add_ps(_mm512_sub_ps(xr, half), _mm512_div_ps(rjjm, _mm512_cvtepi32_ps(neqx)));
    __m512 zmed = _mm512_mask_blend_ps(_mm512_cmpgt_epi32_mask(neqx, one_i), xr, run);
    if (!First) {
        // Halving is exact: the mean of the two middle values.
        const __mmask16 pair = even & _mm512_cmpneq_epi32_mask(x, y) & _mm512_cmpeq_epi32_mask(neqx, neqy);
        zmed = _mm512_mask_blend_ps(pair, zmed, _mm512_mul_ps(_mm512_add_ps(xr, _mm512_cvtepi32_ps(y)), half));
    }
    const __m512 zmod = _mm512_sub_ps(_mm512_mul_ps(three, zmed), _mm512_mul_ps(two, zbar));

    // The eleventh pass is the last, and keeps the tenth's clip factor.
    const __mmask16 final = First ? static_cast<__mmask16>(0) : _mm512_cmpeq_epi32_mask(st.nit, _mm512_set1_epi32(11));
    const __m512 r = _mm512_permutex2var_ps(tab.lo, m, tab.hi);
    st.rrej = First ? r : _mm512_mask_mov_ps(st.rrej, static_cast<__mmask16>(~final), r);
    const __m512 ad = _mm512_abs_ps(_mm512_sub_ps(zbar, zmod));
    const __m512 cut = _mm512_add_ps(_mm512_mul_ps(r, zsig), _mm512_mul_ps(half, ad));
    __m512i below1, upto2;
    whole_cuts(zmod, cut, below1, upto2);
    __m512i lows[2] = {zero_i, zero_i}, highs[2] = {zero_i, zero_i}, sn = zero_i;
    __m512d sq0 = _mm512_setzero_pd(), sq1 = _mm512_setzero_pd();
    if (First) {
        // The whole sample is kept so far: the values below the first cut
        // are its first places and those above the second its last, found
        // by stepping in from either end while any lane has one; the kept
        // sums are the whole sample's without them (whole numbers and
        // their squares, exact in any order).
        __m512i out = zero_i;
        __m512d out0 = _mm512_setzero_pd(), out1 = _mm512_setzero_pd();
        auto leave = [&](__mmask16 on, __m512i v) XOV_AVX512 {
            out = _mm512_mask_add_epi32(out, on, out, v);
            const __m512d d0 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), d1 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
            out0 = _mm512_mask_add_pd(out0, static_cast<__mmask8>(on), out0, _mm512_mul_pd(d0, d0));
            out1 = _mm512_mask_add_pd(out1, static_cast<__mmask8>(on >> 8), out1, _mm512_mul_pd(d1, d1));
        };
        __m512i c1 = zero_i, c2 = all_n;
        __mmask16 on = 0xFFFF;
        for (int q = 0; q < N; ++q) {
            const __m512i v = row(q);
            on = static_cast<__mmask16>(on & _mm512_cmplt_epi32_mask(v, below1));
            if (on == 0) break;
            c1 = _mm512_mask_add_epi32(c1, on, c1, one_i);
            leave(on, v);
        }
        // A place below the first cut and above the second empties the
        // kept range (the lane stops) and is not taken away twice.
        on = 0xFFFF;
        for (int q = N - 1; q >= 0; --q) {
            const __m512i v = row(q);
            on = static_cast<__mmask16>(on & _mm512_cmpgt_epi32_mask(v, upto2));
            if (on == 0) break;
            c2 = _mm512_mask_sub_epi32(c2, on, c2, one_i);
            leave(static_cast<__mmask16>(on & _mm512_cmpge_epi32_mask(v, below1)), v);
        }
        lows[0] = c1;
        highs[0] = c2;
        sn = _mm512_sub_epi32(st.s, out);
        sq0 = _mm512_sub_pd(st.ss0, out0);
        sq1 = _mm512_sub_pd(st.ss1, out1);
    } else {
    #pragma GCC unroll 25
    for (int q = 0; q < N; ++q) {
        const __m512i v = row(q);
        const __mmask16 lt = _mm512_cmplt_epi32_mask(v, below1), le = _mm512_cmple_epi32_mask(v, upto2);
        lows[q & 1] = _mm512_mask_add_epi32(lows[q & 1], lt, lows[q & 1], one_i);
        highs[q & 1] = _mm512_mask_add_epi32(highs[q & 1], le, highs[q & 1], one_i);
        const __mmask16 kept = static_cast<__mmask16>(le & ~lt);
        sn = _mm512_mask_add_epi32(sn, kept, sn, v);
        const __m512d d0 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), d1 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
        sq0 = _mm512_mask_add_pd(sq0, static_cast<__mmask8>(kept), sq0, _mm512_mul_pd(d0, d0));
        sq1 = _mm512_mask_add_pd(sq1, static_cast<__mmask8>(kept >> 8), sq1, _mm512_mul_pd(d1, d1));
    }
    }
    o.c1 = _mm512_add_epi32(lows[0], lows[1]);
    o.c2 = _mm512_add_epi32(highs[0], highs[1]);
    const __m512i nn = _mm512_sub_epi32(o.c2, o.c1);
    const __m512i j1 = First ? zero_i : st.j1;
    o.stop = static_cast<__mmask16>(_mm512_cmpgt_epi32_mask(one_i, nn) | (_mm512_cmpeq_epi32_mask(o.c1, j1) & _mm512_cmpeq_epi32_mask(nn, m)) | final);
    o.m = m;
    o.zbar = zbar;
    o.zsig = zsig;
    o.zmed = zmed;
    o.zmod = zmod;
    o.sn = sn;
    o.sq0 = sq0;
    o.sq1 = sq1;
}

// The results of the lanes in stop out to their samples; a lane outside
// taken is not taken, and a sample whose mode lies beyond its values takes
// the whole passes again alone, so that it starts again as mmm_passes does.
template <class Sink>
XOV_AVX512 inline void hand_out(const std::int32_t* z, std::size_t zs, const Lanes16& st, const Pass16& p, __mmask16 stop, __mmask16 taken,
                                Sink out) {
    constexpr int N = kLanePlaces, L = 2 * kPixelLanes;
    const __m512 reach = _mm512_set1_ps(kModeReach);
    const __m512 skew = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(p.zsig, _mm512_set1_ps(0.00001f), _CMP_GT_OQ), _mm512_set1_ps(kNoSkew),
                                             _mm512_div_ps(_mm512_sub_ps(p.zbar, p.zmod), p.zsig));
    const __m512 lo = _mm512_cvtepi32_ps(_mm512_load_si512(z)), hi = _mm512_cvtepi32_ps(_mm512_load_si512(z + static_cast<std::size_t>(N - 1) * zs));
    const __mmask16 far = taken & (_mm512_cmp_ps_mask(p.zmod, _mm512_sub_ps(lo, reach), _CMP_LT_OQ) |
                                   _mm512_cmp_ps_mask(p.zmod, _mm512_add_ps(hi, reach), _CMP_GT_OQ));
    alignas(64) std::int32_t o_id[L], o_nz[L], o_nit[L];
    alignas(64) float o_mean[L], o_med[L], o_mod[L], o_sig[L], o_skew[L], o_rej[L], o_one[L];
    _mm512_store_si512(o_id, st.id);
    constexpr bool levels = std::is_same_v<Sink, LevelSink>;
    if constexpr (levels) {
        // The level (the first pass's mean where the sample has no
        // spread) and the marks, formed in the lanes.
        const __mmask16 flat = _mm512_cmp_ps_mask(skew, _mm512_set1_ps(out.flat_skew), _CMP_GT_OQ);
        _mm512_store_ps(o_mod, _mm512_mask_blend_ps(flat, p.zmod, st.one));
        _mm512_store_si512(o_nz, _mm512_or_si512(_mm512_maskz_mov_epi32(taken, _mm512_set1_epi32(kLevelTaken)),
                                                 _mm512_maskz_mov_epi32(flat, _mm512_set1_epi32(kLevelFlat))));
    } else {
        _mm512_store_si512(o_nz, p.m);
        _mm512_store_si512(o_nit, st.nit);
        _mm512_store_ps(o_mean, p.zbar);
        _mm512_store_ps(o_med, p.zmed);
        _mm512_store_ps(o_mod, p.zmod);
        _mm512_store_ps(o_sig, p.zsig);
        _mm512_store_ps(o_skew, skew);
        _mm512_store_ps(o_rej, st.rrej);
        _mm512_store_ps(o_one, st.one);
    }
    for (unsigned left = stop; left != 0; left &= left - 1) {
        const int l = __builtin_ctz(left);
        if ((far >> l & 1) != 0) {
            std::array<std::int32_t, N> v{};
            for (int q = 0; q < N; ++q) v[static_cast<std::size_t>(q)] = z[static_cast<std::size_t>(q) * zs + static_cast<std::size_t>(l)];
            MmmOne o;
            o.taken = mmm_sorted_whole(v, N, o.nz3, o.mean, o.median, o.mode, o.sigma, o.skew, o.reject, o.niter, 1.0f, o.onemean);
            put(out, o_id[l], o);
        } else if constexpr (levels) {
            // The level in o_mod, the marks in o_nz.
            out.level[o_id[l]] = o_mod[l];
            out.marks[o_id[l]] = static_cast<unsigned char>(o_nz[l]);
        } else {
            out[o_id[l]] = MmmOne{(taken >> l & 1) != 0, o_nz[l], o_nit[l], o_mean[l], o_med[l], o_mod[l], o_sig[l], o_skew[l], o_rej[l], o_one[l]};
        }
    }
}

// The passes of mmm_passes on a stream of sorted samples of 25 whole
// numbers (AVX-512).  The samples come sixteen at a time from fill, and
// all sixteen make their first pass together (half of them stop there).
// Those that go on wait in a queue with their state; sixteen lanes then
// work on them, each lane with its own kept range, pass count and sums,
// and a lane whose sample stops hands its results out and takes the next
// sample waiting, so that every step works on sixteen samples until the
// stream runs dry.  A sample outside the exact bounds (|values| > 2^24)
// is not taken and stops at once.
template <class Sink>
XOV_AVX512 void stream25_avx512(int count, SortedSamples25 fill, void* ctx, Sink out) {
    constexpr int N = kLanePlaces, L = 2 * kPixelLanes, Q = 4 * L;
    alignas(64) float table32[32] = {};
    std::memcpy(table32, clip_table().data(), sizeof table32);
    const ClipTable16 tab{_mm512_load_ps(table32), _mm512_load_ps(table32 + 16)};
    const __m512i lid = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i zero_i = _mm512_setzero_si512();

    // The queue: places q of the samples waiting at positions h .. t - 1 in
    // wz[q][h .. t - 1] (one spare row and sixteen spare places, so that
    // sixteen positions from any below Q can be read or written whole),
    // with their state after the first pass.
    alignas(64) std::int32_t wz[N + 1][Q + L];
    alignas(64) std::int32_t wj1[Q + L], wj2[Q + L], ws[Q + L], wid[Q + L];
    alignas(64) float wone[Q + L], wrej[Q + L];
    alignas(64) double wss[Q + L];
    int h = 0, t = 0, next = 0;

    // The next sixteen samples: their first pass, the results of those
    // that stop, and the others into the queue.
    alignas(64) std::int32_t batch[N][L] = {};
    auto first_pass = [&]() XOV_AVX512 {
        if (t + L > Q) {
            // Move the samples waiting to the queue's start.
            const int n = t - h;
            for (int c = 0; c < n; c += L) {
                for (int q = 0; q < N; ++q) _mm512_store_si512(wz[q] + c, _mm512_loadu_si512(wz[q] + h + c));
                _mm512_store_si512(wj1 + c, _mm512_loadu_si512(wj1 + h + c));
                _mm512_store_si512(wj2 + c, _mm512_loadu_si512(wj2 + h + c));
                _mm512_store_si512(ws + c, _mm512_loadu_si512(ws + h + c));
                _mm512_store_si512(wid + c, _mm512_loadu_si512(wid + h + c));
                _mm512_store_ps(wone + c, _mm512_loadu_ps(wone + h + c));
                _mm512_store_ps(wrej + c, _mm512_loadu_ps(wrej + h + c));
                _mm512_store_pd(wss + c, _mm512_loadu_pd(wss + h + c));
                _mm512_store_pd(wss + c + 8, _mm512_loadu_pd(wss + h + c + 8));
            }
            h = 0;
            t = n;
        }
        fill(ctx, next, &batch[0][0], L);
        const int have = std::min(L, count - next);
        const __mmask16 valid = have >= L ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << have) - 1u);
        Lanes16 st{};
        __m512i p1 = zero_i;
        __m512d q0 = _mm512_setzero_pd(), q1 = _mm512_setzero_pd();
        #pragma GCC unroll 25
        for (int q = 0; q < N; ++q) {
            const __m512i v = _mm512_load_si512(batch[q]);
            p1 = _mm512_add_epi32(p1, v);
            const __m512d d0 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)), d1 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
            q0 = _mm512_add_pd(q0, _mm512_mul_pd(d0, d0));
            q1 = _mm512_add_pd(q1, _mm512_mul_pd(d1, d1));
        }
        st.s = p1;
        st.ss0 = q0;
        st.ss1 = q1;
        st.nit = zero_i;
        st.j1 = zero_i;
        st.id = _mm512_add_epi32(_mm512_set1_epi32(next), lid);
        const __mmask16 taken = valid & _mm512_cmpgt_epi32_mask(_mm512_load_si512(batch[0]), _mm512_set1_epi32(-16777217)) &
                                _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(16777217), _mm512_load_si512(batch[N - 1]));
        Pass16 p;
        pass16<true>(&batch[0][0], L, st, tab, p);
        const __mmask16 stop = static_cast<__mmask16>(valid & (p.stop | ~taken));
        hand_out(&batch[0][0], L, st, p, stop, taken, out);
        const __mmask16 go = static_cast<__mmask16>(valid & ~stop);
        next += L;
        if (go == 0) return;
        for (int q = 0; q < N; ++q) _mm512_storeu_si512(wz[q] + t, _mm512_maskz_compress_epi32(go, _mm512_load_si512(batch[q])));
        _mm512_storeu_si512(wj1 + t, _mm512_maskz_compress_epi32(go, p.c1));
        _mm512_storeu_si512(wj2 + t, _mm512_maskz_compress_epi32(go, p.c2));
        _mm512_storeu_si512(ws + t, _mm512_maskz_compress_epi32(go, p.sn));
        _mm512_storeu_si512(wid + t, _mm512_maskz_compress_epi32(go, st.id));
        _mm512_storeu_ps(wone + t, _mm512_maskz_compress_ps(go, st.one));
        _mm512_storeu_ps(wrej + t, _mm512_maskz_compress_ps(go, st.rrej));
        const __mmask8 g0 = static_cast<__mmask8>(go), g1 = static_cast<__mmask8>(go >> 8);
        _mm512_storeu_pd(wss + t, _mm512_maskz_compress_pd(g0, p.sq0));
        _mm512_storeu_pd(wss + t + __builtin_popcount(g0), _mm512_maskz_compress_pd(g1, p.sq1));
        t += __builtin_popcount(go);
    };

    // The lanes of the samples past their first pass.
    alignas(64) std::int32_t z[N][L];
    for (int q = 0; q < N; ++q) _mm512_store_si512(z[q], zero_i);
    Lanes16 st{zero_i, _mm512_set1_epi32(N), zero_i, zero_i, zero_i, _mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_ps(),
               _mm512_setzero_ps()};
    __mmask16 live = 0;
    for (;;) {
        // Samples enough waiting for the free lanes and the next step.
        while (t - h < 2 * L && next < count) first_pass();
        const __mmask16 free = static_cast<__mmask16>(~live);
        const int want = __builtin_popcount(free), k = std::min(want, t - h);
        if (k > 0) {
            __mmask16 take = free;
            for (int d = want - k; d > 0; --d) take = static_cast<__mmask16>(take & ~(1u << (31 - __builtin_clz(take))));
            #pragma GCC unroll 25
            for (int q = 0; q < N; ++q)
                _mm512_store_si512(z[q], _mm512_mask_expand_epi32(_mm512_load_si512(z[q]), take, _mm512_loadu_si512(wz[q] + h)));
            st.j1 = _mm512_mask_expand_epi32(st.j1, take, _mm512_loadu_si512(wj1 + h));
            st.j2 = _mm512_mask_expand_epi32(st.j2, take, _mm512_loadu_si512(wj2 + h));
            st.s = _mm512_mask_expand_epi32(st.s, take, _mm512_loadu_si512(ws + h));
            st.id = _mm512_mask_expand_epi32(st.id, take, _mm512_loadu_si512(wid + h));
            st.one = _mm512_mask_expand_ps(st.one, take, _mm512_loadu_ps(wone + h));
            st.rrej = _mm512_mask_expand_ps(st.rrej, take, _mm512_loadu_ps(wrej + h));
            const __mmask8 t0 = static_cast<__mmask8>(take), t1 = static_cast<__mmask8>(take >> 8);
            st.ss0 = _mm512_mask_expand_pd(st.ss0, t0, _mm512_loadu_pd(wss + h));
            st.ss1 = _mm512_mask_expand_pd(st.ss1, t1, _mm512_loadu_pd(wss + h + __builtin_popcount(t0)));
            st.nit = _mm512_mask_mov_epi32(st.nit, take, _mm512_set1_epi32(1));
            live = static_cast<__mmask16>(live | take);
            h += k;
        }
        if (live == 0) break;
        Pass16 p;
        pass16<false>(&z[0][0], L, st, tab, p);
        const __mmask16 stop = static_cast<__mmask16>(live & p.stop), go = static_cast<__mmask16>(live & ~p.stop);
        st.j1 = _mm512_mask_mov_epi32(st.j1, go, p.c1);
        st.j2 = _mm512_mask_mov_epi32(st.j2, go, p.c2);
        st.s = _mm512_mask_mov_epi32(st.s, go, p.sn);
        st.ss0 = _mm512_mask_mov_pd(st.ss0, static_cast<__mmask8>(go), p.sq0);
        st.ss1 = _mm512_mask_mov_pd(st.ss1, static_cast<__mmask8>(go >> 8), p.sq1);
        if (stop == 0) continue;
        hand_out(&z[0][0], L, st, p, stop, static_cast<__mmask16>(0xFFFF), out);
        // Stopped lanes keep a harmless range until they take a sample.
        st.j1 = _mm512_mask_mov_epi32(st.j1, stop, zero_i);
        st.j2 = _mm512_mask_mov_epi32(st.j2, stop, _mm512_set1_epi32(N));
        live = go;
    }
}

#pragma GCC diagnostic pop

}  // namespace

namespace skylanes {

void stream25_wide(int count, SortedSamples25 fill, void* ctx, MmmOne* out) { stream25_avx512(count, fill, ctx, out); }
void stream25_wide(int count, SortedSamples25 fill, void* ctx, const LevelSink& out) {
    stream25_avx512(count, fill, ctx, out);
}

}  // namespace skylanes

}  // namespace xov
