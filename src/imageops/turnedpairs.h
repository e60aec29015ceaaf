// The pixel pairs of a match with rotation: the walk that "wtav" and
// "isht" share inside the pipeline, where a second picture is placed on the
// first through the last match's whole transform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/transf.h"

namespace xov {

// For every row j of an ni x nj picture calls row(j), then pair(i, k) for
// each pixel (i, j) whose partner under the last match (shift and
// rotation), (i + [dx - th j], j + [dy + th i]), lies inside a picture of
// n2i x n2j; k is the partner's word offset from that picture's first
// pixel (rows of nu words).  Offsets are taken in 64 bits.
template <class Row, class Pair>
void turned_pairs(int ni, int nj, int n2i, int n2j, std::size_t nu, Row&& row, Pair&& pair) {
    if (ni < 1 || nj < 1) return;
    const float dx = transf.dxmean, dy = transf.dymean, th = transf.deltath;
    // The row offset of each column; the column offset is the same along a row.
    std::vector<int> djs(static_cast<std::size_t>(ni));
    for (int i = 1; i <= ni; ++i) djs[static_cast<std::size_t>(i - 1)] = turned_dj(dy, th, i);
    for (int j = 1; j <= nj; ++j) {
        row(j);
        const long long di = turned_di(dx, th, j);
        const int ia = static_cast<int>(std::max(1LL, 1LL - di));
        const int ib = static_cast<int>(std::min<long long>(ni, static_cast<long long>(n2i) - di));
        for (int i = ia; i <= ib; ++i) {
            const long long jj = static_cast<long long>(j) + djs[static_cast<std::size_t>(i - 1)];
            if (jj < 1 || jj > n2j) continue;
            pair(i, static_cast<std::size_t>(jj - 1) * nu + static_cast<std::size_t>(i + di - 1));
        }
    }
}

}  // namespace xov
