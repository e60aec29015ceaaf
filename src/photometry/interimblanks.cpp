#include "photometry/interimblanks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/blankpix.h"
#include "common/rounding.h"
#include "numeric/valuedpoint.h"
#include "photometry/blanklight.h"

namespace xov {

std::vector<std::pair<int, int>> fill_interim_blanks(const Pics& p, int f, int nii, int njj, float sky, float cx, float cy) {
    std::vector<std::pair<int, int>> places;
    for (int j = 1; j <= njj; ++j)
        for (int i = 1; i <= nii; ++i)
            if (is_blank(p.ix(i, j, f))) places.emplace_back(i, j);
    // The stand-ins are taken from the pixels as they were, not from those
    // already standing in.
    const FrameView copy{p.frame(f), p.nu, p.nv, nii, njj};
    std::vector<float> work;
    std::vector<std::int32_t> value(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto [i, j] = places[k];
        // The point opposite through the centre, between valued pixels.
        float opposite = 0.0f;
        const bool mirrored = valued_point(p, f, nii, njj, 2.0f * cx - static_cast<float>(i), 2.0f * cy - static_cast<float>(j), opposite);
        float light = 0.0f;
        if (mirrored && pixel_light(KnownPixels{copy}, i, j, cx, cy, sky, light, work, true)) {
            // The smaller of the two lights wins, added to the sky: with sky 100, opposite 400 and
            // light 250, the pixel gets 350.
            value[k] = nint(sky + std::min(opposite - sky, light));
            continue;
        }
        if (!pixel_light(KnownPixels{copy}, i, j, cx, cy, sky, light, work)) light = 0.0f;
        value[k] = nint(sky + light);
    }
    for (std::size_t k = 0; k < places.size(); ++k) p.ix(places[k].first, places[k].second, f) = value[k];
    return places;
}

bool wide_blanks_near(const Pics& p, int f, int nii, int njj, float cx, float cy, float radius) {
    const auto valued = [&](int i, int j) { return i >= 1 && j >= 1 && i <= nii && j <= njj && !is_blank(p.ix(i, j, f)); };
    // The square around the circle, clipped to the picture's 1..nii by 1..njj.
    const int i1 = std::max(static_cast<int>(std::floor(cx - radius)), 1), i2 = std::min(static_cast<int>(std::ceil(cx + radius)), nii);
    const int j1 = std::max(static_cast<int>(std::floor(cy - radius)), 1), j2 = std::min(static_cast<int>(std::ceil(cy + radius)), njj);
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const float dx = static_cast<float>(i) - cx, dy = static_cast<float>(j) - cy;
            if (dx * dx + dy * dy <= radius * radius && !valued(i, j) && in_blank_area(valued, i, j)) return true;
        }
    return false;
}

void reblank_interim(const Pics& p, int f, int nii, int njj, const std::vector<std::pair<int, int>>& blanks, int ic, int jc, int half,
                     float xsh, float ysh) {
    const auto in_box = [&](int i, int j) { return std::abs(i - ic) <= half && std::abs(j - jc) <= half; };
    for (const auto& [i, j] : blanks) {
        // Inside the box a pixel now holds shifted content, so it is not blanked at its own place.
        if (!in_box(i, j)) p.ix(i, j, f) = kBlankPixel;
        // The pixel most of its content went to with the shift.
        const int a = nint(static_cast<float>(i) + xsh), b = nint(static_cast<float>(j) + ysh);
        if (a >= 1 && b >= 1 && a <= nii && b <= njj && in_box(a, b)) p.ix(a, b, f) = kBlankPixel;
    }
}

}  // namespace xov
