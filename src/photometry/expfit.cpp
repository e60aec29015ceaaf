// Exponential scale length of a ring profile by a straight-line fit.
#include "photometry/expfit.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "numeric/numlib.h"
#include "photometry/growthcurve.h"

namespace xov {

void expfitp(std::span<const float> sp, int ids, std::span<const int> iap1, float& sz, float& rz, float& rsq) {
    sz = 0.0f;
    rz = 0.0f;
    rsq = 0.0f;
    if (sp.size() < 2) return;
    // Ring m needs sp(m), D(m) and D(m - 1).
    const int last = std::min({ids, static_cast<int>(sp.size()) - 1, static_cast<int>(iap1.size())});
    // Without ring 3 on both arrays there is nothing to fit, and the zeroed outputs stand.
    if (last < 3) return;
    // For sp(1) = 15, rings fainter than 23 are dropped.
    const float limit = sp[1] + 8.0f;
    std::vector<float> x, y;
    for (int m = 3; m <= last; ++m) {
        const float v = sp[static_cast<std::size_t>(m)];
        if (v == kNoMag || v > limit) continue;
        // Half the mean of the two diameters: D = 5 and 7 give x = 3.
        const int d = iap1[static_cast<std::size_t>(m - 1)] + iap1[static_cast<std::size_t>(m - 2)];
        x.push_back(static_cast<float>(d) / 4.0f);
        y.push_back(v);
    }
    const int np = static_cast<int>(x.size());
    // Four usable rings are needed; with three or fewer the outputs stay 0.
    if (np <= 3) return;
    float b = 0.0f;
    lsqf(np, x, y, sz, b, rsq);
    // 1.08574 is 2.5 log10 e, so a slope of b magnitudes per pixel gives that scale length: b =
    // 0.5 gives 2.17 pixels.
    rz = b == 0.0f ? 0.0f : 1.08574f / b;
}

void lsqf(int no, std::span<const float> hbn, std::span<const float> oiiin, float& a, float& b, float& rsq) {
    a = 0.0f;
    b = 0.0f;
    rsq = 0.0f;
    if (no < 1) return;
    detail::need("lsqf hbn", no, hbn.size());
    detail::need("lsqf oiiin", no, oiiin.size());
    const auto n = static_cast<std::size_t>(no);
    double sx = 0.0, sy = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        sx += hbn[k];
        sy += oiiin[k];
    }
    // The means come first so that the second pass sums deviations from them, which keeps sxx
    // exact for equal x.
    const double mx = sx / no;
    const double my = sy / no;
    // Sums of the deviations from the means: all x equal gives exactly 0.
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = hbn[k] - mx;
        const double dy = oiiin[k] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // With all x equal the slope is 0 and a becomes the mean of y.
    const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
    b = static_cast<float>(slope);
    a = static_cast<float>(my - slope * mx);
    // sxy squared over sxx times syy: points on one rising or falling line give 1.
    if (sxx > 0.0 && syy > 0.0) rsq = static_cast<float>(sxy * sxy / (sxx * syy));
}

}  // namespace xov
