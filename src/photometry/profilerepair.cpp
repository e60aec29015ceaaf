#include "photometry/profilerepair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/nodata.h"

namespace xov {

namespace {

constexpr float kNoMagValue = 99.0f;
constexpr int kMinProfile = 4;     // unmasked pixels a distance's median needs

struct Frame {
    const Pics& p;
    int nfr, ni, nj;
    bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= ni && j <= nj; }
    // A pixel whose light is known: on the picture, with a value, neither
    // masked nor without data.
    bool known(int i, int j) const {
        return inside(i, j) && !masked_pixel(i, j) && !remembered_nodata(i, j) && !is_blank(p.ix(i, j, nfr));
    }
};

// The median light above the sky of the known pixels at distance d (within
// half a pixel) of (cx, cy); false with fewer than kMinProfile of them.
bool profile_at(const Frame& f, float cx, float cy, float sky, float d, float& v, std::vector<float>& work) {
    work.clear();
    const int r = static_cast<int>(std::ceil(d + 0.5f));
    const int ic = static_cast<int>(std::lround(cx)), jc = static_cast<int>(std::lround(cy));
    for (int j = jc - r - 1; j <= jc + r + 1; ++j)
        for (int i = ic - r - 1; i <= ic + r + 1; ++i) {
            const float dd = std::hypot(static_cast<float>(i) - cx, static_cast<float>(j) - cy);
            if (std::fabs(dd - d) > 0.5f || !f.known(i, j)) continue;
            work.push_back(static_cast<float>(f.p.ix(i, j, f.nfr)) - sky);
        }
    if (static_cast<int>(work.size()) < kMinProfile) return false;
    const std::size_t h = work.size() / 2;
    std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(h), work.end());
    v = work[h];
    if (work.size() % 2 == 0) {
        const float lo = *std::max_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(h));
        v = 0.5f * (v + lo);
    }
    return true;
}

}  // namespace

bool repair_from_profile(int nfr, const Pics& p, float x, float y, float sky, std::span<const int> diam, int nap, int ids,
                                  std::span<float> mags, float most) {
    if (nfr < 1 || nfr > p.kf || nap < 1 || ids < 1 || ids > nap || static_cast<int>(diam.size()) < nap || static_cast<int>(mags.size()) < nap)
        return false;
    const Frame f{p, nfr, std::min(pic.nii(nfr), p.nu), std::min(pic.njj(nfr), p.nv)};
    const float cx = x, cy = y;
    // The light each aperture gains: its masked pixels' profile light less
    // the light the frame holds there.
    std::vector<float> work;
    std::array<double, 64> gain{};
    const int n = std::min(nap, static_cast<int>(gain.size()));
    const float rmax = 0.5f * static_cast<float>(diam[static_cast<std::size_t>(n - 1)]);
    const int i1 = static_cast<int>(std::floor(x - rmax)), i2 = static_cast<int>(std::ceil(x + rmax));
    const int j1 = static_cast<int>(std::floor(y - rmax)), j2 = static_cast<int>(std::ceil(y + rmax));
    for (int j = std::max(j1, 1); j <= std::min(j2, f.nj); ++j)
        for (int i = std::max(i1, 1); i <= std::min(i2, f.ni); ++i) {
            if (!masked_pixel(i, j)) continue;
            const float d = std::hypot(static_cast<float>(i) - x, static_cast<float>(j) - y);
            if (d > rmax) continue;
            float v = 0.0f;
            if (!profile_at(f, cx, cy, sky, std::hypot(static_cast<float>(i) - cx, static_cast<float>(j) - cy), v, work)) return false;
            const double add = static_cast<double>(v) - (static_cast<double>(p.ix(i, j, nfr)) - sky);
            for (int k = 0; k < n; ++k)
                if (d <= 0.5f * static_cast<float>(diam[static_cast<std::size_t>(k)])) gain[static_cast<std::size_t>(k)] += add;
        }
    const auto sum_of = [](float m) { return m < kNoMagValue ? std::pow(10.0, -0.4 * m) : 0.0; };
    const double at_ids = sum_of(mags[static_cast<std::size_t>(ids - 1)]) + gain[static_cast<std::size_t>(ids - 1)];
    if (!(at_ids > 0.0) || std::fabs(gain[static_cast<std::size_t>(ids - 1)]) > most * at_ids) return false;
    for (int k = 0; k < n; ++k) {
        if (gain[static_cast<std::size_t>(k)] == 0.0) continue;
        const double s = sum_of(mags[static_cast<std::size_t>(k)]) + gain[static_cast<std::size_t>(k)];
        mags[static_cast<std::size_t>(k)] = s > 1e-7 ? static_cast<float>(-2.5 * std::log10(s)) : kNoMagValue;
    }
    return true;
}

}  // namespace xov
