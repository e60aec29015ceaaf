/*
 * Repairs an object's aperture magnitudes over masked pixels. Each masked pixel inside the largest
 * aperture gets its light from pixel_light, and its difference from the frame's sky-subtracted
 * value is added to every aperture that reaches it. Aperture ids is checked before any magnitude
 * is written, so a false return leaves mags untouched.
 */
#include "photometry/profilerepair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "photometry/blanklight.h"

namespace xov {

namespace {

constexpr float kNoMagValue = 99.0f;

// A pixel without data beyond the frame's blank ones: a mask's bad pixel,
// or one remembered as holding no data.
}  // namespace

bool repair_from_profile(int nfr, const Pics& p, float x, float y, float sky, std::span<const int> diam, int nap, int ids,
                                  std::span<float> mags, float most) {
    // Bad arguments return false with mags unchanged; ids counts from 1.
    if (nfr < 1 || nfr > p.kf || nap < 1 || ids < 1 || ids > nap || static_cast<int>(diam.size()) < nap || static_cast<int>(mags.size()) < nap)
        return false;
    const FrameView f{p.frame(nfr), p.nu, p.nv, std::min(pic.nii(nfr), p.nu), std::min(pic.njj(nfr), p.nv)};
    const KnownPixels known{f, &p};
    // The light each aperture gains: its masked pixels' light by the one
    // rule for pixels without data (blanklight.h) less the light the frame
    // holds there.
    std::vector<float> work;
    // Only the first 64 apertures gain light; any beyond keep their magnitudes.
    std::array<double, 64> gain{};
    const int n = std::min(nap, static_cast<int>(gain.size()));
    // The search box is bounded by the last of those n diameters.
    const float rmax = 0.5f * static_cast<float>(diam[static_cast<std::size_t>(n - 1)]);
    const int i1 = static_cast<int>(std::floor(x - rmax)), i2 = static_cast<int>(std::ceil(x + rmax));
    const int j1 = static_cast<int>(std::floor(y - rmax)), j2 = static_cast<int>(std::ceil(y + rmax));
    for (int j = std::max(j1, 1); j <= std::min(j2, f.nj); ++j)
        for (int i = std::max(i1, 1); i <= std::min(i2, f.ni); ++i) {
            if (!masked_pixel(p, i, j)) continue;
            const float d = std::hypot(static_cast<float>(i) - x, static_cast<float>(j) - y);
            if (d > rmax) continue;
            float v = 0.0f;
            if (!pixel_light(known, i, j, x, y, sky, v, work)) return false;
            // The pixel's gain is the light given less the frame's value above sky; it may be
            // negative.
            const double add = static_cast<double>(v) - (static_cast<double>(p.ix(i, j, nfr)) - sky);
            for (int k = 0; k < n; ++k)
                if (d <= 0.5f * static_cast<float>(diam[static_cast<std::size_t>(k)])) gain[static_cast<std::size_t>(k)] += add;
        }
    // Magnitudes of 99 or more stand for no light, a sum of 0.
    const auto sum_of = [](float m) { return m < kNoMagValue ? std::pow(10.0, -0.4 * m) : 0.0; };
    const double at_ids = sum_of(mags[static_cast<std::size_t>(ids - 1)]) + gain[static_cast<std::size_t>(ids - 1)];
    // With most 0.2, a sum of 1000 at ids and a gain of 300 fails, since 300 > 200.
    if (!(at_ids > 0.0) || std::fabs(gain[static_cast<std::size_t>(ids - 1)]) > most * at_ids) return false;
    for (int k = 0; k < n; ++k) {
        // Apertures without masked pixels keep their magnitude as it was.
        if (gain[static_cast<std::size_t>(k)] == 0.0) continue;
        const double s = sum_of(mags[static_cast<std::size_t>(k)]) + gain[static_cast<std::size_t>(k)];
        // A sum of 1e-7 or less is no light and becomes magnitude 99.
        mags[static_cast<std::size_t>(k)] = s > 1e-7 ? static_cast<float>(-2.5 * std::log10(s)) : kNoMagValue;
    }
    return true;
}

}  // namespace xov
