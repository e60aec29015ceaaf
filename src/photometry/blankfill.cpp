#include "photometry/blankfill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"

namespace xov {

namespace {

// Calls fn(i, j) for every pixel of aperture k around (io, jo) on the
// picture, row by row.
template <typename Fn>
void aperture_pixels(const FrameView& f, int k, int io, int jo, Fn&& fn) {
    const int h = apert.irow1(k);
    const int ni = std::min(f.ni, f.nu), nj = std::min(f.nj, f.nv);
    for (int j = std::max(1, jo - h); j <= std::min(nj, jo + h); ++j) {
        const int w = apert.it1(j - (jo - h) + 1, k);
        for (int i = std::max(1, io - w / 2); i <= std::min(ni, io + w / 2); ++i) fn(i, j);
    }
}

}  // namespace

int add_blank_light(const FrameView& f, int io, int jo, float xc, float yc, float sky, int nap, std::span<float> ri) {
    nap = std::clamp(nap, 0, std::min(static_cast<int>(ri.size()), kMaxApertures));
    if (nap < 1) return 0;
    const auto dist = [&](int i, int j) {
        const float dx = static_cast<float>(i) - xc, dy = static_cast<float>(j) - yc;
        return std::sqrt(dx * dx + dy * dy);
    };
    // The profile over the largest aperture: per ring, the sums of the
    // valued pixels' net values and distances.
    int nblank = 0;
    std::vector<double> sv, sr;
    std::vector<int> sn;
    aperture_pixels(f, nap, io, jo, [&](int i, int j) {
        const std::int32_t v = f.at(i, j);
        if (is_blank(v)) {
            ++nblank;
            return;
        }
        const float r = dist(i, j);
        const std::size_t b = static_cast<std::size_t>(r);
        if (b >= sn.size()) {
            sv.resize(b + 1, 0.0);
            sr.resize(b + 1, 0.0);
            sn.resize(b + 1, 0);
        }
        sv[b] += static_cast<double>(v) - sky;
        sr[b] += r;
        ++sn[b];
    });
    if (nblank == 0) return 0;
    std::vector<float> pr, pv;  // the rings with pixels: mean distance and mean net value
    for (std::size_t b = 0; b < sn.size(); ++b)
        if (sn[b] > 0) {
            pr.push_back(static_cast<float>(sr[b] / sn[b]));
            pv.push_back(static_cast<float>(sv[b] / sn[b]));
        }
    if (pr.empty()) return nblank;
    const auto profile = [&](float r) {
        if (r <= pr.front()) return pv.front();
        if (r >= pr.back()) return pv.back();
        const std::size_t u = static_cast<std::size_t>(std::upper_bound(pr.begin(), pr.end(), r) - pr.begin());
        const float t = (r - pr[u - 1]) / std::max(pr[u] - pr[u - 1], 1e-6f);
        return pv[u - 1] + t * (pv[u] - pv[u - 1]);
    };
    for (int k = 1; k <= nap; ++k) {
        double add = 0.0;
        aperture_pixels(f, k, io, jo, [&](int i, int j) {
            if (is_blank(f.at(i, j))) add += profile(dist(i, j));
        });
        ri[static_cast<std::size_t>(k - 1)] += static_cast<float>(add);
    }
    return nblank;
}

}  // namespace xov
