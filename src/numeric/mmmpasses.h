// mmm's passes over a sorted sample, with the pieces the sky estimator,
// its pixel-run form and its lane forms share: the bounds within which
// whole numbers add up exactly, the clip factors and where the passes
// start.  Templates and small inline functions, so that each caller's
// passes compile into it as they did within one file.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "numeric/mmm.h"

namespace xov::skypass {

// Whole numbers between lo and hi, n of them, convert to reals and add up
// in double precision without rounding, in any order.
inline bool exact_sample(std::int32_t lo, std::int32_t hi, int n) {
    constexpr double kExactReal = 16777216.0;            // 2^24: every whole number up to it is a float
    constexpr double kExactDouble = 9007199254740992.0;  // 2^53
    const double big = std::max(std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi)));
    return big <= kExactReal && big * big * static_cast<double>(n) < kExactDouble;
}

// mmm's automatic clip factor for the scaled sample size arg, never
// below 2.
inline float auto_clip(float arg) {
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
inline const std::array<float, kClipTableSize>& clip_table() {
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
inline float clip_factor(float rkluge, int nzl) {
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
                PassStart from = {}) {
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

}  // namespace xov::skypass
