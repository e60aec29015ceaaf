// The system's own statistics helpers (median of a small sample, mean and
// sigma of integer and real samples, robust mean/median/mode), the matrix
// accessor and the integer conversions of the numerical library.
#include <climits>
#include <cmath>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"

namespace xov {

namespace detail {

void need(const char* who, int n, std::size_t size) {
    if (n > 0 && static_cast<std::size_t>(n) > size) index_fault(who, n, static_cast<long>(size));
}

}  // namespace detail

float& FMatrix::operator()(int i, int j) {
    if (i < 1 || i > rows_) index_fault("FMatrix row", i, rows_);
    if (j < 1 || j > cols_) index_fault("FMatrix column", j, cols_);
    return a_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(i - 1)];
}

float FMatrix::operator()(int i, int j) const { return const_cast<FMatrix*>(this)->operator()(i, j); }

float slomed(int np, std::span<float> x) {
    if (np < 1) return 0.0f;
    detail::need("slomed", np, x.size());
    if (np == 1) return x[0];
    if (np == 2) return (x[0] + x[1]) / 2.0f;
    rshsort(np, x);
    const auto h = static_cast<std::size_t>(np / 2);  // place np div 2 + 1, 0-based
    if (np % 2 == 1) return x[h];
    return (x[h - 1] + x[h]) / 2.0f;
}

void avsig(std::span<const int> istat, float& ave, float& sig, int& imax, int& imin, int npt) {
    if (npt < 1) return;
    detail::need("avsig", npt, istat.size());
    // Sums and the variance in double precision: in single precision the
    // one-pass form loses the variance of a large bright region to rounding
    // (several times the true sigma on a full frame of sky near 10,000).
    // Blank pixels hold no value and take no part.
    double sum = 0.0;
    double sum2 = 0.0;
    int mx = INT_MIN, mn = INT_MAX;
    int n = 0;
    for (int k = 0; k < npt; ++k) {
        const int v = istat[static_cast<std::size_t>(k)];
        if (is_blank(v)) continue;
        const double r = v;
        sum += r;
        sum2 += r * r;
        if (v > mx) mx = v;
        if (v < mn) mn = v;
        ++n;
    }
    if (n == 0) return;
    imax = mx;
    imin = mn;
    const double mean = sum / n;
    ave = static_cast<float>(mean);
    if (n > 1) {
        double var = (sum2 - sum * mean) / (n - 1);
        if (var < 0.00001) var = 0.00001;
        sig = static_cast<float>(std::sqrt(var));
    }
}

void avsigr(std::span<const float> x, float& ave, float& sig, float& rmax, float& rmin, int npt) {
    sig = kNoSigma;
    if (npt < 1) {
        ave = 0.0f;
        rmax = 0.0f;
        rmin = 0.0f;
        return;
    }
    detail::need("avsigr", npt, x.size());
    // The mean in double precision and the squares taken about it: in
    // single precision the sums of squares cancel at the levels of real
    // skies (a sigma of 5 at 30,000 comes out 0, or negative).
    double sum = 0.0;
    rmax = x[0];
    rmin = x[0];
    for (int k = 0; k < npt; ++k) {
        const float r = x[static_cast<std::size_t>(k)];
        sum += r;
        if (r > rmax) rmax = r;
        if (r < rmin) rmin = r;
    }
    const double mean = sum / npt;
    ave = static_cast<float>(mean);
    if (npt > 1) {
        double q = 0.0;
        for (int k = 0; k < npt; ++k) {
            const double d = x[static_cast<std::size_t>(k)] - mean;
            q += d * d;
        }
        sig = static_cast<float>(std::sqrt(q / (npt - 1)));
    }
}

void mememo(std::span<float> x, int n, int& nret, std::span<int> index, float& rmean, float& rmed, float& rmod,
            float& sig) {
    if (n < 1) {
        nret = 0;
        rmean = rmed = rmod = 0.0f;
        sig = kNoSigma;
        return;
    }
    detail::need("mememo", n, x.size());
    detail::need("mememo index", n, index.size());
    for (int k = 1; k <= n; ++k) index[static_cast<std::size_t>(k - 1)] = k;
    if (n > 1) rnsort2(n, x, index);

    // Kept values x(lo..hi); the extremes are tested against the mean and
    // sigma of the values strictly inside.
    int lo = 1;
    int hi = n;
    while (hi - lo - 1 > 4) {
        float m = 0.0f, s = 0.0f, mx = 0.0f, mn = 0.0f;
        avsigr(x.subspan(static_cast<std::size_t>(lo)), m, s, mx, mn, hi - lo - 1);
        const float lim = 2.0f * s;
        const bool droplo = std::fabs(x[static_cast<std::size_t>(lo - 1)] - m) > lim;
        const bool drophi = std::fabs(x[static_cast<std::size_t>(hi - 1)] - m) > lim;
        if (!droplo && !drophi) break;
        if (droplo) ++lo;
        if (drophi) --hi;
    }

    nret = hi - lo + 1;
    if (lo > 1) {
        for (int k = 0; k < nret; ++k) {
            x[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(lo - 1 + k)];
            index[static_cast<std::size_t>(k)] = index[static_cast<std::size_t>(lo - 1 + k)];
        }
    }

    float mx = 0.0f, mn = 0.0f;
    avsigr(x, rmean, sig, mx, mn, nret);
    if (nret == 1) {
        rmed = x[0];
    } else if (nret == 2) {
        rmed = (x[0] + x[1]) / 2.0f;
    } else {
        const auto h = static_cast<std::size_t>(nret / 2);
        rmed = nret % 2 == 1 ? x[h] : (x[h - 1] + x[h]) / 2.0f;
    }
    rmod = 3.0f * rmed - 2.0f * rmean;
}

}  // namespace xov
