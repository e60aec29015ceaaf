// The sky estimator mmm and its sorts.
#include "numeric/mmm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// Companion rows of quik1.  Places are 0-based here.  The row of a place is
// saved before its key is overwritten, so a table that is the key array
// itself sees the same value written twice and stays consistent.
struct NoRows {
    void save(int) {}
    void restore(int) {}
    void move(int, int) {}
};

struct TableRows {
    float* r;
    std::size_t ld;
    int ncol;
    float held[kQuik1MaxCols];
    void save(int k) {
        for (int c = 0; c < ncol; ++c) held[c] = r[static_cast<std::size_t>(c) * ld + static_cast<std::size_t>(k)];
    }
    void restore(int k) {
        for (int c = 0; c < ncol; ++c) r[static_cast<std::size_t>(c) * ld + static_cast<std::size_t>(k)] = held[c];
    }
    void move(int from, int to) {
        for (int c = 0; c < ncol; ++c) {
            const std::size_t base = static_cast<std::size_t>(c) * ld;
            r[base + static_cast<std::size_t>(to)] = r[base + static_cast<std::size_t>(from)];
        }
    }
};

// Quicksort over an explicit stack: median-of-three pivot, partition by
// moving a hole between two scans, straight insertion for segments of at
// most 9 values, the smaller side sorted first so that the stack never holds
// more than log2(n) segments.  The insertion scan stops at the first place
// of its segment (every value below it is no larger), so it cannot run off
// the array and needs no guard value.
template <class Rows>
void quicksort(float* a, int n, Rows& rows) {
    struct Seg {
        int lo, hi;
    };
    Seg stack[64];
    int top = 0;
    int lo = 0;
    int hi = n - 1;
    for (;;) {
        if (hi - lo < 9) {
            for (int i = lo + 1; i <= hi; ++i) {
                const float v = a[i];
                if (!(a[i - 1] > v)) continue;
                rows.save(i);
                int k = i - 1;
                while (k >= lo && a[k] > v) {
                    a[k + 1] = a[k];
                    rows.move(k, k + 1);
                    --k;
                }
                a[k + 1] = v;
                rows.restore(k + 1);
            }
            if (top == 0) return;
            --top;
            lo = stack[top].lo;
            hi = stack[top].hi;
            continue;
        }

        // Pivot: the median of the first, middle and last key.
        const int mid = lo + (hi - lo) / 2;
        int p;
        const float x = a[lo], y = a[mid], z = a[hi];
        if (x < y)
            p = y < z ? mid : (x < z ? hi : lo);
        else
            p = x < z ? lo : (y < z ? hi : mid);
        const float pv = a[p];
        rows.save(p);
        if (p != lo) {
            a[p] = a[lo];
            rows.move(lo, p);
        }

        // The hole starts at lo.
        int i = lo;
        int j = hi;
        for (;;) {
            while (j > i && a[j] > pv) --j;
            if (j == i) break;
            a[i] = a[j];
            rows.move(j, i);
            ++i;  // the hole is at j now
            while (i < j && a[i] < pv) ++i;
            if (i == j) break;
            a[j] = a[i];
            rows.move(i, j);
            --j;  // the hole is at i now
        }
        a[i] = pv;
        rows.restore(i);

        const int m = i;
        if (m - lo < hi - m) {
            stack[top++] = {m + 1, hi};
            hi = m - 1;
        } else {
            stack[top++] = {lo, m - 1};
            lo = m + 1;
        }
    }
}

}  // namespace

namespace {

// Whole numbers between lo and hi, n of them, convert to reals and add up
// in double precision without rounding, in any order.
bool exact_sample(std::int32_t lo, std::int32_t hi, int n) {
    constexpr double kExactReal = 16777216.0;            // 2^24: every whole number up to it is a float
    constexpr double kExactDouble = 9007199254740992.0;  // 2^53
    const double big = std::max(std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi)));
    return big <= kExactReal && big * big * static_cast<double>(n) < kExactDouble;
}

// mmm's automatic clip factor for the scaled sample size arg, never
// below 2.
float auto_clip(float arg) {
    float r = 2.0f;
    if (arg > 0.0f) {
        const float el = std::log10(arg);
        r = 0.8895f + el * (1.1695f - 0.1042f * el);
    }
    if (!(r >= 2.0f)) r = 2.0f;
    return r;
}

// The factors of the sample sizes below kClipTableSize at scale 1.
constexpr int kClipTableSize = 4096;
const std::array<float, kClipTableSize>& clip_table() {
    static const std::array<float, kClipTableSize> table = [] {
        std::array<float, kClipTableSize> t{};
        for (int n = 0; n < kClipTableSize; ++n) t[static_cast<std::size_t>(n)] = auto_clip(static_cast<float>(n) * 1.0f);
        return t;
    }();
    return table;
}

// mmm's clip factor for nzl kept values at scale rkluge: fixed above 1,
// else growing with the logarithm of the sample size; never below 2.  With
// the usual scale 1 the factors of small samples come from a table of the
// same expression.
float clip_factor(float rkluge, int nzl) {
    if (rkluge > 1.0f) return rkluge >= 2.0f ? rkluge : 2.0f;
    if (rkluge == 1.0f && nzl >= 0 && nzl < kClipTableSize) return clip_table()[static_cast<std::size_t>(nzl)];
    return auto_clip(static_cast<float>(nzl) * rkluge);
}

// How far beyond the sample's values a mode may lie by the median's
// spreading of equal values over a unit interval: 3 x 0.5.
constexpr float kModeReach = 1.5f;

// Where mmm's passes start: the kept places j1 + 1 .. j2 (j2 < 0: the
// whole sample), the passes already made and the clip factor of the last.
struct PassStart {
    int j1 = 0, j2 = -1, nit = 0;
    float r = 2.0f;
};

template <class T, class Sum>
void mmm_passes(const T* z0, int nz1, Sum s, Sum ss, int& nz3, float& zmean, float& zmedian, float& zmode,
                float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean,
                PassStart from = {});

}  // namespace

bool mmm_sorted_whole(std::span<const std::int32_t> v, int n, int& nz3, float& zmean, float& zmedian, float& zmode,
                      float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
    if (n <= 0) {
        mmm({}, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return true;
    }
    detail::need("mmm_sorted_whole", n, v.size());
    // Blank pixels sort first and take no part.
    const int blanks = static_cast<int>(std::upper_bound(v.begin(), v.begin() + n, kBlankPixel) - v.begin());
    if (blanks > 0) {
        v = v.subspan(static_cast<std::size_t>(blanks));
        n -= blanks;
        if (n == 0) {
            mmm({}, 0, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
            return true;
        }
    }
    const std::size_t un = static_cast<std::size_t>(n);
    if (!exact_sample(v[0], v[un - 1], n)) return false;
    std::int64_t s1 = 0, s2 = 0;
    for (std::size_t k = 0; k < un; ++k) {
        const std::int64_t x = v[k];
        s1 += x;
        s2 += x * x;
    }
    mmm_passes(v.data(), n, s1, s2, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
    return true;
}

bool mmm_sorted_pixels(std::span<const std::int32_t> v, int n, std::span<float> zray, int& nz3, float& zmean,
                       float& zmedian, float& zmode, float& zsigma, float& zskew, float& zreject, int& niter,
                       float rkluge, float& onemean) {
    if (n <= 0) {
        mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return true;
    }
    detail::need("mmm_sorted_pixels", n, v.size());
    detail::need("mmm_sorted_pixels", n, zray.size());
    if (!mmm_sorted_whole(v, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean)) return false;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) zray[k] = static_cast<float>(v[k]);
    return true;
}

void mmm_pixels(std::span<std::int32_t> v, int n, std::span<float> zray, int& nz3, float& zmean, float& zmedian,
                float& zmode, float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
    if (n <= 0) {
        mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return;
    }
    detail::need("mmm_pixels", n, v.size());
    detail::need("mmm_pixels", n, zray.size());
    // Blank pixels take no part.
    n = without_blanks(v.data(), n);
    if (n == 0) {
        mmm(zray, 0, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return;
    }
    const std::size_t un = static_cast<std::size_t>(n);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.begin() + n);
    if (!exact_sample(*lo, *hi, n)) {
        for (std::size_t k = 0; k < un; ++k) zray[k] = static_cast<float>(v[k]);
        mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return;
    }
    sort_pixels(v.first(un));
    mmm_sorted_pixels(v, n, zray, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
}

namespace {

// The smallest and largest value of the runs, and how many values they
// hold: one pass that runs on several values at a time (a ring's runs are
// short, so the widest lanes are chosen once for all of them).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void runs_range(const PixelRun* runs, std::size_t nruns, std::int32_t& lo,
                                                                                    std::int32_t& hi, std::int64_t& taken) {
    std::int32_t a = lo, b = hi;
    std::int64_t t = 0;
    for (std::size_t r = 0; r < nruns; ++r) {
        const std::int32_t* const v = runs[r].p;
        const int n = runs[r].n;
        for (int k = 0; k < n; ++k) {
            a = v[k] < a ? v[k] : a;
            b = v[k] > b ? v[k] : b;
        }
        t += n;
    }
    lo = a;
    hi = b;
    taken = t;
}

// The places of count[first .. last] in order, each value base + b as
// many times as counted, written from z on (at most n values up to end),
// their sums added to s1 and s2 and the places left at zero.  Empty places
// are passed sixteen at a time: between a ring's sky and its stars most
// of the histogram is empty.
float* expand_histogram(std::int32_t* count, std::int64_t first, std::int64_t last, std::int64_t base, float* z, float* end, std::int64_t& s1,
                        std::int64_t& s2) {
    // A place's copies go four at a time while they leave room before the
    // sample's end (the next place writes over the surplus).
    using Four = float __attribute__((vector_size(4 * sizeof(float))));
    constexpr std::int64_t kBlock = 16;
    std::int64_t a = s1, q = s2;
    for (std::int64_t b = first; b <= last;) {
        if (last - b >= kBlock - 1) {
            std::uint64_t w[kBlock / 2];
            std::memcpy(w, count + b, sizeof w);
            std::uint64_t any = 0;
            for (const std::uint64_t x : w) any |= x;
            if (any == 0) {
                b += kBlock;
                continue;
            }
        }
        const std::int64_t stop_block = std::min(last, b + kBlock - 1);
        for (; b <= stop_block; ++b) {
            const std::int32_t c = count[b];
            if (c == 0) continue;
            count[b] = 0;
            const std::int64_t x = base + b;
            a += c * x;
            q += c * x * x;
            const float fx = static_cast<float>(x);
            float* const stop = z + c;
            if (end - z >= 4 * ((c + 3) / 4)) {
                const Four four = {fx, fx, fx, fx};
                for (; z < stop; z += 4) std::memcpy(z, &four, sizeof four);
                z = stop;
            } else {
                z = std::fill_n(z, c, fx);
            }
        }
    }
    s1 = a;
    s2 = q;
    return z;
}

}  // namespace

void mmm_pixel_runs(std::span<const PixelRun> runs, int n, std::span<float> zray, int& nz3, float& zmean, float& zmedian,
                    float& zmode, float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
    if (n <= 0) {
        mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return;
    }
    detail::need("mmm_pixel_runs", n, zray.size());
    // The values as gathered, for the samples the histogram does not take
    // (a blank pixel lies outside every histogram and sends its sample this
    // way, where mmm_pixels leaves it out).
    auto gathered = [&] {
        thread_local std::vector<std::int32_t> v;
        v.clear();
        for (const PixelRun& r : runs) v.insert(v.end(), r.p, r.p + r.n);
        v.resize(static_cast<std::size_t>(n));
        mmm_pixels(v, n, zray, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
    };
    // The histogram: kBins values from `base` on (about the middle of three
    // sampled values), counted; the values outside it kept apart.  Its
    // places are left at zero after each use.
    constexpr std::int64_t kBins = 4096;
    thread_local std::vector<std::int32_t> count(static_cast<std::size_t>(kBins), 0);
    thread_local std::vector<std::int32_t> outside;
    if (runs.empty() || runs.front().n <= 0 || runs.back().n <= 0 || runs[runs.size() / 2].n <= 0) {
        gathered();
        return;
    }
    // The smallest and largest value, in one pass that runs on several
    // values at a time (and brings the runs' rows into the cache).  A
    // sample that fits the histogram whole is counted without tests; a
    // wider one around about the middle of three sampled values, the
    // values outside kept apart.
    std::int32_t vmin = runs.front().p[0], vmax = vmin;
    std::int64_t taken = 0;
    runs_range(runs.data(), runs.size(), vmin, vmax, taken);
    outside.clear();
    std::int64_t first = kBins, last = -1;
    std::int64_t base = 0;
    std::int32_t* const c = count.data();
    if (taken == n && static_cast<std::int64_t>(vmax) - vmin < kBins) {
        base = vmin;
        first = 0;
        last = static_cast<std::int64_t>(vmax) - vmin;
        // Every value lies within kBins of vmin: the difference holds in 32 bits.
        for (const PixelRun& r : runs) {
            const std::int32_t* const p = r.p;
            const int len = r.n;
            for (int k = 0; k < len; ++k) ++c[static_cast<std::uint32_t>(p[k] - vmin)];
        }
    } else {
        const std::int64_t v0 = runs.front().p[0], v1 = runs[runs.size() / 2].p[0], v2 = runs.back().p[0];
        base = std::max(std::min(v0, v1), std::min(std::max(v0, v1), v2)) - kBins / 2;
        for (const PixelRun& r : runs) {
            const std::int32_t* const p = r.p;
            const int len = r.n;
            for (int k = 0; k < len; ++k) {
                const std::int64_t b = static_cast<std::int64_t>(p[k]) - base;
                if (static_cast<std::uint64_t>(b) < static_cast<std::uint64_t>(kBins)) {
                    ++c[b];
                    first = std::min(first, b);
                    last = std::max(last, b);
                } else {
                    outside.push_back(p[k]);
                }
            }
        }
    }
    auto clear = [&] {
        for (std::int64_t b = first; b <= last; ++b) c[b] = 0;
    };
    if (taken != n || outside.size() > static_cast<std::size_t>(n / 4)) {
        clear();
        gathered();
        return;
    }
    std::sort(outside.begin(), outside.end());
    const std::int64_t lo = !outside.empty() ? std::min<std::int64_t>(outside.front(), base + first) : base + first;
    const std::int64_t hi = !outside.empty() ? std::max<std::int64_t>(outside.back(), base + last) : base + last;
    if (!exact_sample(static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi), n)) {
        clear();
        gathered();
        return;
    }
    // The sorted sample: the values below the histogram, its places in
    // order, the values above it; with their exact sums.
    std::int64_t s1 = 0, s2 = 0;
    float* z = zray.data();
    const auto below = std::lower_bound(outside.begin(), outside.end(), base);
    for (auto it = outside.begin(); it != below; ++it) {
        const std::int64_t x = *it;
        s1 += x;
        s2 += x * x;
        *z++ = static_cast<float>(x);
    }
    z = expand_histogram(c, first, last, base, z, zray.data() + n, s1, s2);
    for (auto it = below; it != outside.end(); ++it) {
        const std::int64_t x = *it;
        s1 += x;
        s2 += x * x;
        *z++ = static_cast<float>(x);
    }
    const MmmSorted sums{static_cast<double>(s1), static_cast<double>(s2)};
    mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean, &sums);
}

void quik1(int nnn, std::span<float> kkk, std::span<float> rrr, int irrr, int jrrr) {
    if (nnn < 2) return;
    detail::need("quik1", nnn, kkk.size());
    if (jrrr < 0 || jrrr > kQuik1MaxCols) index_fault("quik1 columns", jrrr, kQuik1MaxCols);
    if (jrrr > 0) {
        if (irrr < nnn) index_fault("quik1 table rows", nnn, irrr);
        const long long words = static_cast<long long>(irrr) * jrrr;
        if (static_cast<unsigned long long>(words) > rrr.size()) index_fault("quik1 table", static_cast<long>(words),
                                                                             static_cast<long>(rrr.size()));
    }
    TableRows rows{rrr.data(), static_cast<std::size_t>(irrr), jrrr, {}};
    quicksort(kkk.data(), nnn, rows);
}

void slow1(int n, std::span<float> kkk) {
    if (n < 2) return;
    detail::need("slow1", n, kkk.size());
    float* a = kkk.data();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (a[j] > a[i]) std::swap(a[i], a[j]);
}

namespace {

// mmm's passes over the sorted sample z0[0 .. nz1 - 1] (nz1 > 0) with its
// sum s and sum of squares ss.  T is float, with sums in double as mmm
// forms them, or a whole number, with exact 64-bit sums: for whole numbers
// within the exact bounds both give the same doubles at every step, and the
// reals of the values order and compare as the values do, so the results
// are the same bit for bit.  Every single-precision step takes the values
// as reals.
// Samples of whole numbers up to this size step through the median's runs.
constexpr int kShortRuns = 64;

// The sums s, ss are those of the kept places where the passes start.
template <class T, class Sum>
void mmm_passes(const T* z0, int nz1, Sum s, Sum ss, int& nz3, float& zmean, float& zmedian, float& zmode,
                float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean,
                PassStart from) {
    // Sorted place k (1-based) of the sample, as a real.
    auto Z = [z0](int k) { return static_cast<float>(z0[k - 1]); };
    // The median's runs of equal values: in the sorted range [b, e) whose
    // last value is x, the first place of x's run (std::lower_bound); in
    // [b, e) whose values are all x or above, the first place above x
    // (std::upper_bound).  A small sample of whole numbers has short runs,
    // so a step from the middle finds the same place sooner; reals (which
    // may hold values that do not order) and large samples search.
    const bool small = std::is_integral_v<T> && nz1 <= kShortRuns;
    auto run_start = [](const T* b, const T* e, T x, bool step) {
        if (!step) return std::lower_bound(b, e, x);
        while (e > b && e[-1] == x) --e;
        return e;
    };
    auto run_end = [](const T* b, const T* e, T x, bool step) {
        if (!step) return std::upper_bound(b, e, x);
        while (b < e && *b == x) ++b;
        return b;
    };
    // Kept values: places j1+1 .. j2.
    int j1 = from.j1;
    int j2 = from.j2 < 0 ? nz1 : from.j2;
    int nz2 = j2 - j1;
    int nit = from.nit;
    int nzl = nz2;
    float zbar = 0.0f, zsig = 0.0f, zmed = 0.0f, zmod = 0.0f, r = from.r;
    int j1f = j1;           // first place of the set behind the last pass
    bool restarted = false;
    bool first_of_restart = false;  // onemean is then the restarted set's mean

    for (;;) {
        ++nit;
        const int j1l = j1;
        j1f = j1l;
        nzl = nz2;
        const double dn = static_cast<double>(nzl);

        // Mean and sigma from the running sums; the variance is formed from
        // the double-precision mean, since the square of a rounded mean of
        // a bright sky would swamp a small variance.  A negative variance
        // can come only from rounding and counts as 0.
        const double mean = static_cast<double>(s) / dn;
        zbar = static_cast<float>(mean);
        if (nit == 1 || first_of_restart) onemean = zbar;
        first_of_restart = false;
        double var = static_cast<double>(ss) / dn - mean * mean;
        if (var < 0.0) var = 0.0;
        zsig = static_cast<float>(std::sqrt(var));

        // Median, interpolated inside the run of equal values around the
        // middle place as if they were integers spread over a unit interval.
        const int first = j1l + 1;   // first kept place
        const int last = j1l + nzl;  // last kept place
        const int j = (nzl + 1) / 2 + j1l;
        const T* const kb = z0 + (first - 1);
        const T* const ke = z0 + last;
        bool have_med = false;
        if (nzl % 2 == 0 && z0[j - 1] != z0[j]) {
            // Runs equal to z(j+1) upward and to z(j) downward.
            const long kh = run_end(z0 + j, ke, z0[j], small) - (z0 + j);
            const long kl = (z0 + j) - run_start(kb, z0 + j, z0[j - 1], small);
            if (kh == kl) {
                zmed = (Z(j) + Z(j + 1)) / 2.0f;
                have_med = true;
            }
        }
        if (!have_med) {
            const int kl = static_cast<int>(run_start(kb, z0 + j, z0[j - 1], small) - z0) + 1;
            const int kh = static_cast<int>(run_end(z0 + j, ke, z0[j - 1], small) - z0);
            const float rktot = static_cast<float>(kh - kl + 1);
            const float rjjm = static_cast<float>(j - kl) + (nzl % 2 == 1 ? 0.5f : 1.0f);
            zmed = Z(j);
            if (rktot > 1.0f) zmed = Z(j) - 0.5f + rjjm / rktot;
        }
        zmod = 3.0f * zmed - 2.0f * zbar;

        if (nit > 10) break;

        r = clip_factor(rkluge, nzl);

        const float cut = r * zsig + 0.5f * std::fabs(zbar - zmod);
        const float cut1 = zmod - cut;
        const float cut2 = zmod + cut;

        // Low end: cut, or re-admit what lies at or above the cut.
        if (j1 < nz1 && Z(j1 + 1) < cut1) {
            do {
                const Sum v = static_cast<Sum>(z0[j1]);
                s -= v;
                ss -= v * v;
                ++j1;
            } while (j1 < nz1 && Z(j1 + 1) < cut1);
        } else {
            while (j1 > 0 && Z(j1) >= cut1) {
                const Sum v = static_cast<Sum>(z0[j1 - 1]);
                s += v;
                ss += v * v;
                --j1;
            }
        }
        // High end likewise.
        if (j2 > 0 && Z(j2) > cut2) {
            do {
                const Sum v = static_cast<Sum>(z0[j2 - 1]);
                s -= v;
                ss -= v * v;
                --j2;
            } while (j2 > 0 && Z(j2) > cut2);
        } else {
            while (j2 < nz1 && Z(j2 + 1) <= cut2) {
                const Sum v = static_cast<Sum>(z0[j2]);
                s += v;
                ss += v * v;
                ++j2;
            }
        }

        nz2 = j2 - j1;
        if (nz2 <= 0 || (j1 == j1l && nz2 == nzl)) {
            // A mode outside the sample's own values is no sky: a tail of
            // saturated (or otherwise wild) values that makes up a tenth
            // or more of the sample pulls the mean so far that the first
            // mode lies beyond the data and the clip around it, as wide as
            // the tail's spread, keeps everything.  The passes start again
            // once, from the values within three robust sigmas of the
            // middle value, the sigma taken from its cleaner side.
            // (A run of equal values spreads the median over a unit
            // interval, which can put the mode up to 1.5 beyond the data.)
            if (restarted || nzl < 3 || (zmod >= Z(1) - kModeReach && zmod <= Z(nz1) + kModeReach)) break;
            const int q16 = std::max(1, static_cast<int>(std::lround(0.1587 * nzl)));
            const int q84 = std::min(nzl, static_cast<int>(std::lround(0.8413 * nzl)));
            const float zm = Z(j1f + (nzl + 1) / 2);  // the middle kept value
            const float sig_r = std::min(zm - Z(j1f + q16), Z(j1f + q84) - zm);
            const T* const kb = z0 + j1f;
            const T* const ke = kb + nzl;
            const auto below = [](T a, float b) { return static_cast<float>(a) < b; };
            const auto above = [](float a, T b) { return a < static_cast<float>(b); };
            // Places j1 + 1 .. j2 hold the values within three robust
            // sigmas of the middle value.  They are the sky only when they
            // are most of the sample (at least 60 %): a sample split
            // between two levels (a ring on a checkerboard of wild pixels,
            // a block across the edge of a blank area) has no sky to start
            // from.  Its passes stand, with their wide sigma, and its mode
            // is the middle value, one of its own.
            const float w = 3.0f * sig_r;
            j1 = static_cast<int>(std::lower_bound(kb, ke, zm - w, below) - z0);
            j2 = static_cast<int>(std::upper_bound(kb, ke, zm + w, above) - z0);
            if (5 * (j2 - j1) < 3 * nzl) {
                zmod = zm;
                break;
            }
            restarted = true;
            s = 0;
            ss = 0;
            for (int k = j1; k < j2; ++k) {
                const Sum v = static_cast<Sum>(z0[k]);
                s += v;
                ss += v * v;
            }
            nz2 = j2 - j1;
            first_of_restart = true;
        }
    }

    nz3 = nzl;
    zmean = zbar;
    zmedian = zmed;
    zmode = zmod;
    zsigma = zsig;
    zskew = zsig > 0.00001f ? (zbar - zmod) / zsig : kNoSkew;
    zreject = r;
    niter = nit;
}

}  // namespace

void mmm(std::span<float> zray, int nz1, int& nz3, float& zmean, float& zmedian, float& zmode, float& zsigma,
         float& zskew, float& zreject, int& niter, float rkluge, float& onemean, const MmmSorted* sorted) {
    if (nz1 <= 0) {
        nz3 = 0;
        niter = 0;
        zmean = zmedian = zmode = zsigma = zskew = zreject = kNoSky;
        return;
    }
    detail::need("mmm", nz1, zray.size());
    float* const z0 = zray.data();

    double s = 0.0;
    double ss = 0.0;
    if (sorted != nullptr) {
        s = sorted->s;
        ss = sorted->ss;
    } else {
        for (int k = 0; k < nz1; ++k) {
            const double v = z0[k];
            s += v;
            ss += v * v;
        }
        NoRows none;
        quicksort(z0, nz1, none);
    }
    // Blank pixels (their marker as a real, and below) sort first and take
    // no part: the sums are formed again without them.
    const float* const z = std::upper_bound(static_cast<const float*>(z0), static_cast<const float*>(z0 + nz1), kBlankReal);
    if (z != z0) {
        nz1 -= static_cast<int>(z - z0);
        if (nz1 == 0) {
            mmm({}, 0, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
            return;
        }
        s = 0.0;
        ss = 0.0;
        for (int k = 0; k < nz1; ++k) {
            const double v = z[k];
            s += v;
            ss += v * v;
        }
    }
    mmm_passes(z, nz1, s, ss, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
}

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

// The finder's patches: samples of 25, at the usual scale.
constexpr int kLanePlaces = 25;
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

bool have_avx2() { return lane_width() >= LaneWidth::avx2; }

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

// Where the stream's results go: whole records (an MmmOne per sample), or
// each sample's level and marks alone.
struct LevelSink {
    float* level;
    unsigned char* marks;
    float flat_skew;
};
inline void put(MmmOne* out, int id, const MmmOne& o) { out[id] = o; }
inline void put(const LevelSink& sink, int id, const MmmOne& o) {
    const bool flat = o.skew > sink.flat_skew;
    sink.level[id] = flat ? o.onemean : o.mode;
    sink.marks[id] = static_cast<unsigned char>((o.taken ? kLevelTaken : 0) | (flat ? kLevelFlat : 0));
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

bool have_avx512() { return lane_width() == LaneWidth::avx512; }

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
        stream25_avx512(count, fill, ctx, out.data());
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
        stream25_avx512(count, fill, ctx, sink);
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
