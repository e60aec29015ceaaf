#include "imageops/skyrows.h"

#include <algorithm>

#include "common/rounding.h"

namespace xov {

std::vector<int> sky_rows(int njj, int limit) {
    const int row1 = trunc_int(0.2f * static_cast<float>(njj)), step = nint(0.6f * static_cast<float>(njj) / 20.0f);
    std::vector<int> rows;
    for (int k = 0; k < 20; ++k) {
        const int row = row1 + k * step;
        if (row >= 1 && row <= limit) rows.push_back(row);
    }
    if (rows.empty()) rows.push_back(std::max(1, limit / 2));
    return rows;
}

}  // namespace xov
