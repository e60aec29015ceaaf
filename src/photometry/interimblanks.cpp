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
            value[k] = nint(sky + std::min(opposite - sky, light));
            continue;
        }
        if (!pixel_light(KnownPixels{copy}, i, j, cx, cy, sky, light, work)) light = 0.0f;
        value[k] = nint(sky + light);
    }
    for (std::size_t k = 0; k < places.size(); ++k) p.ix(places[k].first, places[k].second, f) = value[k];
    return places;
}

bool wide_blanks_near(const std::vector<std::pair<int, int>>& blanks, int nii, int njj, float cx, float cy, float radius) {
    if (nii < 1 || njj < 1) return false;
    std::vector<char> blank(static_cast<std::size_t>(nii) * static_cast<std::size_t>(njj), 0);
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nii) + static_cast<std::size_t>(i - 1); };
    for (const auto& [i, j] : blanks)
        if (i >= 1 && j >= 1 && i <= nii && j <= njj) blank[at(i, j)] = 1;
    for (const auto& [i, j] : blanks) {
        const float dx = static_cast<float>(i) - cx, dy = static_cast<float>(j) - cy;
        if (dx * dx + dy * dy > radius * radius) continue;
        int valued = 0;
        for (int q = j - 1; q <= j + 1; ++q)
            for (int u = i - 1; u <= i + 1; ++u)
                valued += (u != i || q != j) && u >= 1 && q >= 1 && u <= nii && q <= njj && blank[at(u, q)] == 0 ? 1 : 0;
        if (valued < kMinNeighbours) return true;
    }
    return false;
}

void reblank_interim(const Pics& p, int f, int nii, int njj, const std::vector<std::pair<int, int>>& blanks, int ic, int jc, int half,
                     float xsh, float ysh) {
    const auto in_box = [&](int i, int j) { return std::abs(i - ic) <= half && std::abs(j - jc) <= half; };
    for (const auto& [i, j] : blanks) {
        if (!in_box(i, j)) p.ix(i, j, f) = kBlankPixel;
        // The pixel most of its content went to with the shift.
        const int a = nint(static_cast<float>(i) + xsh), b = nint(static_cast<float>(j) + ysh);
        if (a >= 1 && b >= 1 && a <= nii && b <= njj && in_box(a, b)) p.ix(a, b, f) = kBlankPixel;
    }
}

}  // namespace xov
