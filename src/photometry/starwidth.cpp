#include "photometry/starwidth.h"

#include <algorithm>
#include <cmath>

#include "photometry/growthcurve.h"

namespace xov {

float peak_width(const PhotTable& t, int n) {
    // All objects are measured in the same aperture where their isolation
    // allows, so that widths compare alike whatever the growth curves'
    // stopping rule made of each object's isolation aperture.
    const int k = std::clamp(std::min(t.iso(n), kWidthAperture), 1, kTableApertures);
    const float m = t.mag(k, n);
    const float pk = t.peak(n);
    if (!(m < kNoMag) || !(pk > 0.0f)) return 0.0f;
    const float w = std::sqrt(std::pow(10.0f, -0.4f * m) / pk);
    return std::isfinite(w) ? w : 0.0f;
}

float typical_width(const PhotTable& t, std::span<const int> objs, float sat) {
    std::vector<float> w;
    for (const int n : objs) {
        const float v = peak_width(t, n);
        if (v > 0.0f && t.peak(n) + t.skyv(n) < sat) w.push_back(v);
    }
    if (w.empty()) return 0.0f;
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
}

std::vector<char> star_widths(const PhotTable& t, std::span<const int> cands, float sat) {
    const float typical = typical_width(t, cands, sat);
    std::vector<char> ok(cands.size(), 0);
    for (std::size_t k = 0; k < cands.size(); ++k) ok[k] = star_width(peak_width(t, cands[k]), typical) ? 1 : 0;
    return ok;
}

}  // namespace xov
