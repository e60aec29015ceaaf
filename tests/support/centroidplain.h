// The sub-points of a centroid's edge pixel counted one by one, as plain
// loops that branch on every point: the reference that the centroids'
// side-by-side count must equal.
#pragma once

namespace xovtest {

inline void plain_centroid_subpoints(float dx, float dy, float r2, int& n, int& sp, int& sq) {
    n = sp = sq = 0;
    for (int q = -2; q <= 2; ++q) {
        const float ey = dy + static_cast<float>(q) / 5.0f;
        for (int p = -2; p <= 2; ++p) {
            const float ex = dx + static_cast<float>(p) / 5.0f;
            if (ex * ex + ey * ey <= r2) {
                ++n;
                sp += p;
                sq += q;
            }
        }
    }
}

}  // namespace xovtest
