// The seeing convolution of a galaxy grid written out as its loops: every
// output element sums its whole kernel window, zero input elements
// included, for comparison with convarr.
#pragma once

#include <algorithm>

#include "simulation/simgrids.h"

namespace xovtest {

inline void plain_convarr(const xov::Grid& arr, int nar, const xov::Grid& rkern, int nk, xov::Grid& res) {
    const int c = nk / 2;
    for (int b = 1; b <= nar; ++b)
        for (int g = 1; g <= nar; ++g) {
            float s = 0.0f;
            for (int j = std::max(b - c, 1); j <= std::min(b + c, nar); ++j)
                for (int k = std::max(g - c, 1); k <= std::min(g + c, nar); ++k)
                    s += rkern.at(k - g + c + 1, j - b + c + 1) * arr.at(k, j);
            res.at(g, b) = s;
        }
}

}  // namespace xovtest
