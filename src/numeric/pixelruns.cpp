// mmm of pixel runs through a histogram: the runs' values counted, the
// few far from the bulk sorted apart, and the sorted sample handed to the
// estimator's passes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"
#include "numeric/mmm.h"
#include "numeric/mmmpasses.h"

namespace xov {

using skypass::exact_sample;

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

}  // namespace xov
