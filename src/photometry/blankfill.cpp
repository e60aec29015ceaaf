#include "photometry/blankfill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "photometry/blanklight.h"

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

int add_blank_light(const FrameView& f, int io, int jo, float xc, float yc, float sky, int nap, std::span<float> ri, bool upper) {
    nap = std::clamp(nap, 0, std::min(static_cast<int>(ri.size()), kMaxApertures));
    if (nap < 1) return 0;
    // The light of each blank pixel of the largest aperture, by the one
    // rule for pixels without data (blanklight.h); one it cannot be given
    // adds nothing.
    int nblank = 0;
    std::vector<float> work;
    const KnownPixels known{f};
    std::vector<double> add(static_cast<std::size_t>(nap), 0.0);
    for (int k = 1; k <= nap; ++k)
        aperture_pixels(f, k, io, jo, [&](int i, int j) {
            if (!is_blank(f.at(i, j))) return;
            if (k == nap) ++nblank;
            float light = 0.0f;
            if (pixel_light(known, i, j, xc, yc, sky, light, work, upper)) add[static_cast<std::size_t>(k - 1)] += light;
        });
    for (int k = 1; k <= nap; ++k) ri[static_cast<std::size_t>(k - 1)] += static_cast<float>(add[static_cast<std::size_t>(k - 1)]);
    return nblank;
}

}  // namespace xov
