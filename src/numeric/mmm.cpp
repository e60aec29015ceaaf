// The sky estimator mmm and its sorts.
#include "numeric/mmm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "common/arrays.h"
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

template <class T, class Sum>
void mmm_passes(const T* z0, int nz1, Sum s, Sum ss, int& nz3, float& zmean, float& zmedian, float& zmode,
                float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean);

}  // namespace

bool mmm_sorted_whole(std::span<const std::int32_t> v, int n, int& nz3, float& zmean, float& zmedian, float& zmode,
                      float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
    if (n <= 0) {
        mmm({}, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return true;
    }
    detail::need("mmm_sorted_whole", n, v.size());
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

template <class T, class Sum>
void mmm_passes(const T* z0, int nz1, Sum s, Sum ss, int& nz3, float& zmean, float& zmedian, float& zmode,
                float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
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
    int j1 = 0;
    int j2 = nz1;
    int nz2 = nz1;
    int nit = 0;
    int nzl = nz1;
    float zbar = 0.0f, zsig = 0.0f, zmed = 0.0f, zmod = 0.0f, r = 2.0f;

    for (;;) {
        ++nit;
        const int j1l = j1;
        nzl = nz2;
        const double dn = static_cast<double>(nzl);

        // Mean and sigma from the running sums; the variance is formed from
        // the double-precision mean, since the square of a rounded mean of
        // a bright sky would swamp a small variance.  A negative variance
        // can come only from rounding and counts as 0.
        const double mean = static_cast<double>(s) / dn;
        zbar = static_cast<float>(mean);
        if (nit == 1) onemean = zbar;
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
        if (nz2 <= 0 || (j1 == j1l && nz2 == nzl)) break;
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
    mmm_passes(static_cast<const float*>(z0), nz1, s, ss, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter,
               rkluge, onemean);
}

}  // namespace xov
