// Sorting: Shell's method, heapsort with and without a companion array, and
// heapsort index tables.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "common/arrays.h"
#include "common/console.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// A 1-based view of an array: element k is p[k - 1].
template <class T>
struct One {
    T* p;
    T& operator[](int k) const { return p[k - 1]; }
};

// Heapsort of ra[1..n] ascending, moving rb[1..n] alongside when rb has
// elements.
template <class K, class C>
void heapsort(int n, One<K> ra, One<C> rb0) {
    C* const rb = rb0.p;
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        K rra;
        C rrb{};
        if (l > 1) {
            --l;
            rra = ra[l];
            if (rb) rrb = rb0[l];
        } else {
            rra = ra[ir];
            ra[ir] = ra[1];
            if (rb) {
                rrb = rb0[ir];
                rb0[ir] = rb0[1];
            }
            if (--ir == 1) {
                ra[1] = rra;
                if (rb) rb0[1] = rrb;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && ra[j] < ra[j + 1]) ++j;
            if (rra < ra[j]) {
                ra[i] = ra[j];
                if (rb) rb0[i] = rb0[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        ra[i] = rra;
        if (rb) rb0[i] = rrb;
    }
}

// Heapsort index table over arrin[1..n] into indx[1..n].
template <class K>
void index_table(int n, One<const K> arrin, One<int> indx) {
    for (int j = 1; j <= n; ++j) indx[j] = j;
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        int indxt;
        K q;
        if (l > 1) {
            --l;
            indxt = indx[l];
            q = arrin[indxt];
        } else {
            indxt = indx[ir];
            q = arrin[indxt];
            indx[ir] = indx[1];
            if (--ir == 1) {
                indx[1] = indxt;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && arrin[indx[j]] < arrin[indx[j + 1]]) ++j;
            if (q < arrin[indx[j]]) {
                indx[i] = indx[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        indx[i] = indxt;
    }
}

template <class K>
void checked_index(const char* who, int n, std::span<const K> arrin, std::span<int> indx) {
    if (n <= 0) {
        outln("  ++++ zero object for ranking +++");
        if (!indx.empty()) indx[0] = 0;
        return;
    }
    detail::need(who, n, arrin.size());
    detail::need(who, n, indx.size());
    index_table(n, One<const K>{arrin.data()}, One<int>{indx.data()});
}

}  // namespace

void rshsort(int n, std::span<float> arr) {
    if (n < 2) return;
    detail::need("rshsort", n, arr.size());
    const One<float> a{arr.data()};
    // log2 n passes (rounded down, counted in integers so that the last
    // increment is always 1); the increment halves each pass.
    int lognb2 = 0;
    while ((static_cast<long long>(2) << lognb2) <= n) ++lognb2;
    int m = n;
    for (int nn = 1; nn <= lognb2; ++nn) {
        m /= 2;
        const int k = n - m;
        for (int j = 1; j <= k; ++j) {
            int i = j;
            while (i >= 1) {
                const int l = i + m;
                if (!(a[l] < a[i])) break;
                const float t = a[i];
                a[i] = a[l];
                a[l] = t;
                i -= m;
            }
        }
    }
}

void sort(int n, std::span<float> ra) {
    if (n < 2) return;
    detail::need("sort", n, ra.size());
    heapsort(n, One<float>{ra.data()}, One<int>{nullptr});
}

void rnsort2(int n, std::span<float> ra, std::span<int> rb) {
    if (n < 2) return;
    detail::need("rnsort2", n, ra.size());
    detail::need("rnsort2", n, rb.size());
    heapsort(n, One<float>{ra.data()}, One<int>{rb.data()});
}

void n2sort(int n, std::span<int> ra) {
    if (n < 2) return;
    detail::need("n2sort", n, ra.size());
    heapsort(n, One<int>{ra.data()}, One<int>{nullptr});
}

namespace {

// Counts the values of v, all within lo..lo + range - 1, back into order.
void counting_sort(std::span<std::int32_t> v, std::int32_t lo, std::size_t range) {
    thread_local std::vector<std::int32_t> count;
    count.assign(range, 0);
    for (const std::int32_t x : v) ++count[static_cast<std::size_t>(static_cast<std::int64_t>(x) - lo)];
    auto out = v.begin();
    for (std::size_t b = 0; b < range; ++b) out = std::fill_n(out, count[b], static_cast<std::int32_t>(lo + static_cast<std::int64_t>(b)));
}

}  // namespace

void sort_pixels(std::span<std::int32_t> v) {
    const std::size_t n = v.size();
    if (n < 64) {
        std::sort(v.begin(), v.end());
        return;
    }
    std::int32_t lo = v[0], hi = v[0];
    for (const std::int32_t x : v) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // A range counted at no more than a few passes' cost over the values.
    const std::size_t width = 4 * n + 64;
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) < width) {
        counting_sort(v, lo, static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo) + 1);
        return;
    }
    // The bulk around the median of a small sample is counted; the values
    // below and above it are sorted by comparison and put before and after.
    std::array<std::int32_t, 33> sample{};
    for (std::size_t k = 0; k < sample.size(); ++k) sample[k] = v[k * (n - 1) / (sample.size() - 1)];
    std::nth_element(sample.begin(), sample.begin() + 16, sample.end());
    const std::int64_t c1 = static_cast<std::int64_t>(sample[16]) - static_cast<std::int64_t>(width / 2);
    const std::int64_t c2 = c1 + static_cast<std::int64_t>(width);  // the bulk: c1 <= x < c2
    thread_local std::vector<std::int32_t> below, bulk, above;
    below.clear();
    bulk.clear();
    above.clear();
    for (const std::int32_t x : v) {
        if (x < c1) {
            below.push_back(x);
        } else if (x >= c2) {
            above.push_back(x);
        } else {
            bulk.push_back(x);
        }
    }
    std::sort(below.begin(), below.end());
    std::sort(above.begin(), above.end());
    if (!bulk.empty()) {
        const auto [blo, bhi] = std::minmax_element(bulk.begin(), bulk.end());
        counting_sort(bulk, *blo, static_cast<std::size_t>(static_cast<std::int64_t>(*bhi) - *blo) + 1);
    }
    auto out = std::copy(below.begin(), below.end(), v.begin());
    out = std::copy(bulk.begin(), bulk.end(), out);
    std::copy(above.begin(), above.end(), out);
}

namespace {

// The comparators of Batcher's odd-even merge sort of 32 places.
struct Comparator {
    std::uint8_t lo, hi;
};
constexpr int batcher_count() {
    int c = 0;
    for (int p = 1; p < kPixelLaneDepth; p += p)
        for (int k = p; k > 0; k /= 2)
            for (int j = k % p; j + k < kPixelLaneDepth; j += k + k)
                for (int i = 0; i < k && i + j + k < kPixelLaneDepth; ++i)
                    if ((i + j) / (p + p) == (i + j + k) / (p + p)) ++c;
    return c;
}
constexpr auto batcher_network() {
    std::array<Comparator, batcher_count()> net{};
    int c = 0;
    for (int p = 1; p < kPixelLaneDepth; p += p)
        for (int k = p; k > 0; k /= 2)
            for (int j = k % p; j + k < kPixelLaneDepth; j += k + k)
                for (int i = 0; i < k && i + j + k < kPixelLaneDepth; ++i)
                    if ((i + j) / (p + p) == (i + j + k) / (p + p))
                        net[static_cast<std::size_t>(c++)] = {static_cast<std::uint8_t>(i + j), static_cast<std::uint8_t>(i + j + k)};
    return net;
}
constexpr auto kBatcher32 = batcher_network();

}  // namespace

namespace {

// Eight lanes as one vector: the compare-exchange is a minimum and a
// maximum of whole vectors.
using Lane8 = std::int32_t __attribute__((vector_size(sizeof(std::int32_t) * kPixelLanes)));

// The comparators of the network for the places 0..N-1 alone.
template <int N>
constexpr auto batcher_cut() {
    constexpr int count = [] {
        int c = 0;
        for (const Comparator& x : kBatcher32) c += x.hi < N ? 1 : 0;
        return c;
    }();
    std::array<Comparator, count> net{};
    int c = 0;
    for (const Comparator& x : kBatcher32)
        if (x.hi < N) net[static_cast<std::size_t>(c++)] = x;
    return net;
}

// The patches of the finder hold 25 pixels: their network runs unrolled,
// every place in a register.
constexpr int kPatchPlaces = 25;
constexpr auto kBatcher25 = batcher_cut<kPatchPlaces>();

// Sixteen lanes: two blocks of eight side by side.
using Lane16 = std::int32_t __attribute__((vector_size(sizeof(std::int32_t) * 2 * kPixelLanes)));

template <int A, int B, class V>
__attribute__((always_inline)) inline void exchange(V* row) {
    const V x = row[A], y = row[B];
    const auto less = x < y;
    row[A] = less ? x : y;
    row[B] = less ? y : x;
}

template <class V, std::size_t... K>
__attribute__((always_inline)) inline void network25(V* row, std::index_sequence<K...>) {
    (exchange<kBatcher25[K].lo, kBatcher25[K].hi>(row), ...);
}

// The same network where the machine has the lanes' own minimum and
// maximum: two instructions an exchange (the compiler forms the plain
// exchange as a compare and two blends).
template <int A, int B>
__attribute__((target("avx2"), always_inline)) inline void exchange_avx2(__m256i* row) {
    const __m256i x = row[A], y = row[B];
    row[A] = _mm256_min_epi32(x, y);
    row[B] = _mm256_max_epi32(x, y);
}
template <std::size_t... K>
__attribute__((target("avx2"), always_inline)) inline void network25_avx2(__m256i* row, std::index_sequence<K...>) {
    (exchange_avx2<kBatcher25[K].lo, kBatcher25[K].hi>(row), ...);
}
template <int A, int B>
__attribute__((target("avx512f"), always_inline)) inline void exchange_avx512(__m512i* row) {
    const __m512i x = row[A], y = row[B];
    row[A] = _mm512_min_epi32(x, y);
    row[B] = _mm512_max_epi32(x, y);
}
template <std::size_t... K>
__attribute__((target("avx512f"), always_inline)) inline void network25_avx512(__m512i* row, std::index_sequence<K...>) {
    (exchange_avx512<kBatcher25[K].lo, kBatcher25[K].hi>(row), ...);
}

// The 25 places of eight lanes sorted with the machine's minimum and
// maximum.
__attribute__((target("avx2"))) void sort25_avx2(std::int32_t (*v)[kPixelLanes]) {
    __m256i row[kPatchPlaces];
    for (int q = 0; q < kPatchPlaces; ++q) row[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v[q]));
    network25_avx2(row, std::make_index_sequence<kBatcher25.size()>{});
    for (int q = 0; q < kPatchPlaces; ++q) _mm256_storeu_si256(reinterpret_cast<__m256i*>(v[q]), row[q]);
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void sort_pixel_lanes(PixelLanes& lanes, int n) {
    if (n < 0 || n > kPixelLaneDepth) index_fault("sort_pixel_lanes", n, kPixelLaneDepth);
    if (n == kPatchPlaces && lane_width() >= LaneWidth::avx2) {
        sort25_avx2(lanes.v);
        return;
    }
    Lane8 row[kPixelLaneDepth];
    std::memcpy(row, lanes.v, sizeof(std::int32_t) * kPixelLanes * static_cast<std::size_t>(n));
    if (n == kPatchPlaces) {
        network25(row, std::make_index_sequence<kBatcher25.size()>{});
    } else {
        for (const Comparator& c : kBatcher32) {
            if (c.hi >= n) continue;
            const Lane8 x = row[c.lo], y = row[c.hi];
            const auto less = x < y;
            row[c.lo] = less ? x : y;
            row[c.hi] = less ? y : x;
        }
    }
    std::memcpy(lanes.v, row, sizeof(std::int32_t) * kPixelLanes * static_cast<std::size_t>(n));
}

namespace {

// The compiler's own AVX-512 intrinsics start some results from an
// undefined vector, which it then reports as used uninitialized; those
// reports are turned off for the routine below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// load_sort_patches on machines with AVX-512: row y of the sixteen patches
// read as eight words from each corner row (patches l and l + 8 side by
// side in one vector), the two 8 x 8 blocks transposed at once as
// load_patch_lanes transposes one, so that place 5y + x holds column x of
// every patch (lane l patch l); then the rows sorted by the network.  Row
// loads and shuffles cost far less than a gather of each place.
__attribute__((target("avx512f"))) inline void gather_sort_rows(Lane16* row, const std::int32_t* const* corner, std::size_t stride) {
    const __m512i qlo = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), qhi = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (int y = 0; y < 5; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride;
        __m512i a[kPixelLanes];
        for (int l = 0; l < kPixelLanes; ++l)
            a[l] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(corner[l] + at))),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(corner[l + kPixelLanes] + at)), 1);
        const __m512i t0 = _mm512_unpacklo_epi32(a[0], a[1]), t1 = _mm512_unpackhi_epi32(a[0], a[1]);
        const __m512i t2 = _mm512_unpacklo_epi32(a[2], a[3]), t3 = _mm512_unpackhi_epi32(a[2], a[3]);
        const __m512i t4 = _mm512_unpacklo_epi32(a[4], a[5]), t5 = _mm512_unpackhi_epi32(a[4], a[5]);
        const __m512i t6 = _mm512_unpacklo_epi32(a[6], a[7]), t7 = _mm512_unpackhi_epi32(a[6], a[7]);
        const __m512i u0 = _mm512_unpacklo_epi64(t0, t2), u1 = _mm512_unpackhi_epi64(t0, t2);
        const __m512i u2 = _mm512_unpacklo_epi64(t1, t3), u3 = _mm512_unpackhi_epi64(t1, t3);
        const __m512i u4 = _mm512_unpacklo_epi64(t4, t6), u5 = _mm512_unpackhi_epi64(t4, t6);
        const __m512i u6 = _mm512_unpacklo_epi64(t5, t7), u7 = _mm512_unpackhi_epi64(t5, t7);
        const __m512i b[5] = {_mm512_permutex2var_epi64(u0, qlo, u4), _mm512_permutex2var_epi64(u1, qlo, u5),
                              _mm512_permutex2var_epi64(u2, qlo, u6), _mm512_permutex2var_epi64(u3, qlo, u7),
                              _mm512_permutex2var_epi64(u0, qhi, u4)};
        std::memcpy(&row[5 * y], b, sizeof b);
    }
    __m512i r[kPatchPlaces];
    std::memcpy(r, row, sizeof r);
    network25_avx512(r, std::make_index_sequence<kBatcher25.size()>{});
    std::memcpy(row, r, sizeof r);
}
#pragma GCC diagnostic pop

__attribute__((target("avx512f"))) void gather_sort_patches(PixelLanes& a, PixelLanes& b, const std::int32_t* const* corner,
                                                             std::size_t stride) {
    Lane16 row[kPatchPlaces];
    gather_sort_rows(row, corner, stride);
    for (int q = 0; q < kPatchPlaces; ++q) {
        std::memcpy(a.v[q], &row[q], sizeof a.v[q]);
        std::memcpy(b.v[q], reinterpret_cast<const std::int32_t*>(&row[q]) + kPixelLanes, sizeof b.v[q]);
    }
}

// The machine's widest lanes, and the limit set for checks.
LaneWidth machine_width() {
    static const LaneWidth w = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                                       __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw")
                                   ? LaneWidth::avx512
                               : __builtin_cpu_supports("avx2") ? LaneWidth::avx2
                                                                : LaneWidth::plain;
    return w;
}
std::atomic<LaneWidth> width_limit{LaneWidth::avx512};

}  // namespace

void set_lane_width(LaneWidth most) { width_limit = most; }

LaneWidth lane_width() { return std::min(machine_width(), width_limit.load()); }

void load_sort_patches(PixelLanes& a, PixelLanes& b, const std::int32_t* const* corner, std::size_t stride) {
    if (lane_width() == LaneWidth::avx512) {
        gather_sort_patches(a, b, corner, stride);
        return;
    }
    load_patch_lanes(a, corner, stride);
    load_patch_lanes(b, corner + kPixelLanes, stride);
    sort_pixel_lanes(a, kPatchPlaces);
    sort_pixel_lanes(b, kPatchPlaces);
}

__attribute__((target("avx512f"))) static void gather_sort_columns(std::int32_t* rows, std::size_t rowstride, const std::int32_t* const* corner,
                                                             std::size_t stride) {
    Lane16 row[kPatchPlaces];
    gather_sort_rows(row, corner, stride);
    for (int q = 0; q < kPatchPlaces; ++q) std::memcpy(rows + static_cast<std::size_t>(q) * rowstride, &row[q], sizeof row[q]);
}

void load_sort_patch_columns(std::int32_t* rows, std::size_t rowstride, const std::int32_t* const* corner, std::size_t stride) {
    if (lane_width() == LaneWidth::avx512) {
        gather_sort_columns(rows, rowstride, corner, stride);
        return;
    }
    PixelLanes a, b;
    load_sort_patches(a, b, corner, stride);
    for (int q = 0; q < kPatchPlaces; ++q) {
        std::int32_t* const r = rows + static_cast<std::size_t>(q) * rowstride;
        std::memcpy(r, a.v[q], sizeof a.v[q]);
        std::memcpy(r + kPixelLanes, b.v[q], sizeof b.v[q]);
    }
}

__attribute__((target_clones("avx2", "default"))) void load_patch_lanes(PixelLanes& lanes, const std::int32_t* const* corner,
                                                                          std::size_t stride) {
    // Row y of the eight patches: eight words from each corner row, then
    // the first five columns of the 8 x 8 block transposed into places
    // 5y .. 5y + 4.
    for (int y = 0; y < 5; ++y) {
        Lane8 a[kPixelLanes];
        for (int l = 0; l < kPixelLanes; ++l) std::memcpy(&a[l], corner[l] + static_cast<std::size_t>(y) * stride, sizeof a[l]);
        const Lane8 lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
        const Lane8 t0 = __builtin_shuffle(a[0], a[1], lo), t1 = __builtin_shuffle(a[0], a[1], hi);
        const Lane8 t2 = __builtin_shuffle(a[2], a[3], lo), t3 = __builtin_shuffle(a[2], a[3], hi);
        const Lane8 t4 = __builtin_shuffle(a[4], a[5], lo), t5 = __builtin_shuffle(a[4], a[5], hi);
        const Lane8 t6 = __builtin_shuffle(a[6], a[7], lo), t7 = __builtin_shuffle(a[6], a[7], hi);
        const Lane8 plo = {0, 1, 8, 9, 4, 5, 12, 13}, phi = {2, 3, 10, 11, 6, 7, 14, 15};
        const Lane8 u0 = __builtin_shuffle(t0, t2, plo), u1 = __builtin_shuffle(t0, t2, phi);
        const Lane8 u2 = __builtin_shuffle(t1, t3, plo), u3 = __builtin_shuffle(t1, t3, phi);
        const Lane8 u4 = __builtin_shuffle(t4, t6, plo), u5 = __builtin_shuffle(t4, t6, phi);
        const Lane8 u6 = __builtin_shuffle(t5, t7, plo), u7 = __builtin_shuffle(t5, t7, phi);
        const Lane8 qlo = {0, 1, 2, 3, 8, 9, 10, 11}, qhi = {4, 5, 6, 7, 12, 13, 14, 15};
        const Lane8 b[5] = {__builtin_shuffle(u0, u4, qlo), __builtin_shuffle(u1, u5, qlo), __builtin_shuffle(u2, u6, qlo),
                            __builtin_shuffle(u3, u7, qlo), __builtin_shuffle(u0, u4, qhi)};
        std::memcpy(lanes.v[5 * y], b, sizeof b);
    }
}

void nsort2(int n, std::span<int> ra, std::span<int> rb) {
    if (n < 2) return;
    detail::need("nsort2", n, ra.size());
    detail::need("nsort2", n, rb.size());
    heapsort(n, One<int>{ra.data()}, One<int>{rb.data()});
}

void indexx(int n, std::span<const float> arrin, std::span<int> indx) { checked_index("indexx", n, arrin, indx); }

void nindexx(int n, std::span<const int> arrin, std::span<int> indx) { checked_index("nindexx", n, arrin, indx); }

}  // namespace xov
