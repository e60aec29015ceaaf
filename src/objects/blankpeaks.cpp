#include "objects/blankpeaks.h"

#include <cstdint>
#include <cstdlib>

#include "common/nodata.h"

namespace xov {

namespace {

// The least weight of the core's pixels with data (of the 7 of a whole
// core: 1 for the centre and each side neighbour, 1/2 for each diagonal
// one) that still judges a peak: a star beside a blank pixel or along a
// blank column keeps well above it; a lone pixel amid blanks has too
// few neighbours to be told from a hit.
constexpr float kCoreWeightLeast = 4.0f;

}  // namespace

bool outshone_across_blank(const SearchPicture& s, int i, int j, bool strict) {
    const std::int32_t v = s.at(i, j);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || !nodata_value(s.at(i + dx, j + dy), s.chip_rules)) continue;
            const int x = i + 2 * dx, y = j + 2 * dy;
            if (x < 1 || y < 1 || x > s.ni || y > s.nj) continue;
            const std::int32_t beyond = s.at(x, y);
            if (nodata_value(beyond, s.chip_rules)) continue;
            if (beyond > v || (strict && beyond == v)) return true;
        }
    return false;
}

bool blank_beside(const SearchPicture& s, int i, int j) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && nodata_value(s.at(i + dx, j + dy), s.chip_rules)) return true;
    return false;
}

bool core_levels_data(const SearchPicture& s, int i, int j, float& b, float& sout, float& wcore) {
    long long core2 = 0, outer = 0, diag = 0;  // core2: twice the weighted sum
    int cw2 = 0, nout = 0, ndiag = 0;          // cw2: twice the core's weight
    for (int y = j - 3; y <= j + 3; ++y)
        for (int x = i - 3; x <= i + 3; ++x) {
            const std::int32_t v = s.at(x, y);
            if (nodata_value(v, s.chip_rules)) continue;
            const int dx = std::abs(x - i), dy = std::abs(y - j);
            if (dx > 1 || dy > 1) {
                outer += v;
                ++nout;
            } else if (dx == 1 && dy == 1) {
                core2 += v;
                cw2 += 1;
                diag += v;
                ++ndiag;
            } else {
                core2 += 2LL * v;
                cw2 += 2;
            }
        }
    if (cw2 < static_cast<int>(2.0f * kCoreWeightLeast) || nout == 0) return false;
    const double mean_out = static_cast<double>(outer) / nout;
    const double x2 = static_cast<double>(diag) + (4 - ndiag) * mean_out;
    b = static_cast<float>(static_cast<double>(core2) / 14.0);
    sout = static_cast<float>((mean_out * 40.0 + 0.5 * x2) / 42.0);
    wcore = 0.5f * static_cast<float>(cw2);
    return true;
}

float core_with_background(float b, float wcore, float g) {
    if (wcore >= 7.0f) return b;
    return b + (7.0f - wcore) / 7.0f * g;
}

}  // namespace xov
