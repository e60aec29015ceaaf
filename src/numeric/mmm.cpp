// The sky estimator mmm and its forms for whole-number samples: sorted as
// integers and summed exactly, then the same passes.
#include "numeric/mmm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"
#include "numeric/mmmpasses.h"
#include "numeric/quicksort.h"

namespace xov {

using skypass::exact_sample;
using skypass::mmm_passes;
using skysort::NoRows;
using skysort::quicksort;

// Works on v as it stands, without a copy: v must already be ascending, because the blank count
// and the range test both depend on that order.
bool mmm_sorted_whole(std::span<const std::int32_t> v, int n, int& nz3, float& zmean, float& zmedian, float& zmode,
                      float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean) {
    // mmm with no sample writes its no-sample markers.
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
    // v is sorted, so its first and last values are the range that exact_sample tests with the
    // count.
    if (!exact_sample(v[0], v[un - 1], n)) return false;
    // 64-bit sums stay exact within the bounds exact_sample allows, whatever the order of the
    // additions.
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
    // On refusal zray is left unwritten.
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
    // The range is taken before sorting so that a sample outside the exact bounds skips the
    // integer sort.
    const auto [lo, hi] = std::minmax_element(v.begin(), v.begin() + n);
    if (!exact_sample(*lo, *hi, n)) {
        // Outside the bounds, mmm receives the reals in their first order and sorts them itself.
        for (std::size_t k = 0; k < un; ++k) zray[k] = static_cast<float>(v[k]);
        mmm(zray, n, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
        return;
    }
    sort_pixels(v.first(un));
    // The return value is not needed: the bounds test it repeats has already passed for the same
    // minimum, maximum and count.
    mmm_sorted_pixels(v, n, zray, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
}

void mmm(std::span<float> zray, int nz1, int& nz3, float& zmean, float& zmedian, float& zmode, float& zsigma,
         float& zskew, float& zreject, int& niter, float rkluge, float& onemean, const MmmSorted* sorted) {
    if (nz1 <= 0) {
        nz3 = 0;
        niter = 0;
        // onemean keeps its value.
        zmean = zmedian = zmode = zsigma = zskew = zreject = kNoSky;
        return;
    }
    detail::need("mmm", nz1, zray.size());
    float* const z0 = zray.data();

    double s = 0.0;
    double ss = 0.0;
    // With sums from the caller, zray must already be sorted and the sorting pass is skipped.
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
        // NoRows gives a sort of the keys alone.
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
        // The sums are formed again so that blank values, which were in the earlier sums, drop
        // out.
        s = 0.0;
        ss = 0.0;
        for (int k = 0; k < nz1; ++k) {
            const double v = z[k];
            s += v;
            ss += v * v;
        }
    }
    // The passes start at the first value that is not blank.
    mmm_passes(z, nz1, s, ss, nz3, zmean, zmedian, zmode, zsigma, zskew, zreject, niter, rkluge, onemean);
}

}  // namespace xov
