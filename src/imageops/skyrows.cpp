/*
 * Picks up to 20 rows starting at 0.2 njj and 0.6 njj / 20 apart, keeping only those inside
 * first..last; for example, njj 100 gives rows 20, 23 … 77.
 */
#include "imageops/skyrows.h"

#include <algorithm>

#include "common/rounding.h"

namespace xov {

std::vector<int> sky_rows(int njj, int first, int last) {
    const int row1 = trunc_int(0.2f * static_cast<float>(njj)), step = nint(0.6f * static_cast<float>(njj) / 20.0f);
    std::vector<int> rows;
    for (int k = 0; k < 20; ++k) {
        const int row = row1 + k * step;
        if (row >= first && row <= last) rows.push_back(row);
    }
    if (rows.empty()) rows.push_back(first + std::max(last - first, 0) / 2);
    return rows;
}

}  // namespace xov
