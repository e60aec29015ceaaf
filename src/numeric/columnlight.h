// Whether the light at a pixel is a column's light (a hot or warm
// column segment, a bleeding trail) rather than a star.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace xov {

// at(i, j): the pixel's value, or none off the picture or on a blank
// pixel.  Above the background of the pixels 3 and 4 columns to either
// side (the median of those on its row and the rows beside it), the
// pixels above and below (i, j) hold most of its light (0.6 or more of
// it) while those to its left and right hold little (under 0.3).  A
// star's light falls off alike along its row and its column, at any
// width.  Where a pixel it needs is missing, nothing is judged (false).
template <class At>
bool column_light(const At& at, int i, int j) {
    std::array<float, 12> bg{};
    std::size_t n = 0;
    for (int dj = -1; dj <= 1; ++dj)
        for (const int di : {-4, -3, 3, 4}) {
            const std::optional<float> v = at(i + di, j + dj);
            if (!v) return false;
            bg[n++] = *v;
        }
    std::nth_element(bg.begin(), bg.begin() + 6, bg.end());
    const float b = bg[6];
    std::array<float, 5> c{};
    const std::array<std::pair<int, int>, 5> place{{{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    for (std::size_t k = 0; k < place.size(); ++k) {
        const std::optional<float> v = at(i + place[k].first, j + place[k].second);
        if (!v) return false;
        c[k] = *v - b;
    }
    const float top = c[0];
    if (!(top > 0.0f)) return false;
    const float across = std::max(c[1], c[2]), along = std::min(c[3], c[4]);
    return along >= 0.6f * top && across < 0.3f * top;
}

}  // namespace xov
