#include "imageops/medianhist.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xov {

namespace {

constexpr int kPad = 8;  // empty bins on each side: a walk may read a group of eight beyond the range

}  // namespace

bool MedianHist::reset(std::int32_t lo, std::int32_t hi) {
    const std::int64_t n = static_cast<std::int64_t>(hi) - lo + 1;
    if (n < 1 || n > kMaxBins) return false;
    nbins_ = static_cast<int>(n);
    counts_.assign(static_cast<std::size_t>(nbins_) + 2 * kPad, 0);
    h_ = counts_.data() + kPad;
    lo_ = lo;
    return true;
}

void MedianHist::start(int n) {
    m_ = (n + 1) / 2;
    int c = 0, b = 0;
    for (;; ++b) {
        c += h_[b];
        if (c >= m_) break;
    }
    med_ = b;
    r_ = h_[b] - (c - m_);
}

#if defined(__SSE2__)

namespace {

// Running totals of four counts.
inline __m128i prefix4(__m128i x) {
    x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
    return _mm_add_epi32(x, _mm_slli_si128(x, 8));
}

// The last of four running totals in every lane.
inline __m128i last_lane(__m128i x) { return _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3)); }

// The first of eight running totals (lanes of a, then of b) that exceeds
// limit, as 0..7, or 8 when none does.
inline int first_above(__m128i a, __m128i b, __m128i limit) {
    const int ma = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a, limit)));
    const int mb = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(b, limit)));
    const int m = ma | (mb << 4) | 0x100;
    return __builtin_ctz(static_cast<unsigned>(m));
}

}  // namespace

bool MedianHist::walk_up(int t, int most) {
    int b = med_ + 1;
    const int end = med_ + most;
    while (b < nbins_ && b <= end) {
        // Bins b .. b + 7: running totals, and the first to reach t.
        const __m128i lo4 = prefix4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_ + b)));
        const __m128i hi4 = _mm_add_epi32(prefix4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_ + b + 4))), last_lane(lo4));
        const int k = first_above(lo4, hi4, _mm_set1_epi32(t - 1));
        if (k < 8) {
            alignas(16) int tot[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(tot), lo4);
            _mm_store_si128(reinterpret_cast<__m128i*>(tot + 4), hi4);
            med_ = b + k;
            r_ = h_[med_] - (tot[k] - t);
            return true;
        }
        t -= _mm_cvtsi128_si32(last_lane(hi4));
        b += 8;
    }
    return false;
}

bool MedianHist::walk_down(int t, int most) {
    int b = med_ - 2;  // the top bin of the next group of eight, going down
    const int end = med_ - 1 - most;
    while (b >= 0 && b >= end) {
        // Bins b, b - 1, ..., b - 7 in that order: reversed loads.
        const __m128i top = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_ + b - 3)), _MM_SHUFFLE(0, 1, 2, 3));
        const __m128i low = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h_ + b - 7)), _MM_SHUFFLE(0, 1, 2, 3));
        const __m128i lo4 = prefix4(top);
        const __m128i hi4 = _mm_add_epi32(prefix4(low), last_lane(lo4));
        const int k = first_above(lo4, hi4, _mm_set1_epi32(t));
        if (k < 8) {
            alignas(16) int tot[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(tot), lo4);
            _mm_store_si128(reinterpret_cast<__m128i*>(tot + 4), hi4);
            med_ = b - k;
            r_ = tot[k] - t;
            return true;
        }
        t -= _mm_cvtsi128_si32(last_lane(hi4));
        b -= 8;
    }
    return false;
}

#else

bool MedianHist::walk_up(int t, int most) {
    int c = 0;
    const int end = std::min(med_ + most, nbins_);
    for (int b = med_ + 1; b < end; ++b) {
        c += h_[b];
        if (c >= t) {
            med_ = b;
            r_ = h_[b] - (c - t);
            return true;
        }
    }
    return false;
}

bool MedianHist::walk_down(int t, int most) {
    int c = 0;
    const int end = std::max(med_ - 1 - most, -1);
    for (int b = med_ - 2; b > end; --b) {
        c += h_[b];
        if (c > t) {
            med_ = b;
            r_ = c - t;
            return true;
        }
    }
    return false;
}

#endif

}  // namespace xov
