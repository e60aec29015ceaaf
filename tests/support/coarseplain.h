// The coarse transform search written out as its loops, for comparison
// with the grid search: every anchor pair within 200 pixels, 101 angles,
// every object of list 2 against every object of list 1.
#pragma once

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "objects/transfit.h"

namespace xovtest {

// Tries every anchor (object j of list 2) with every list-1 object l whose offset is under 200
// pixels on both axes. Each such pair is tried at 101 angles, counting the list-2 objects that
// land within 5 pixels of list-1 objects.
inline xov::CoarseMatch plain_search(const std::vector<int>& x1, const std::vector<int>& y1, const std::vector<int>& x2, const std::vector<int>& y2) {
    xov::CoarseMatch best;
    // Each list-2 object is turned by h about the anchor, then shifted by the offset, and its
    // position is truncated toward zero. One object counts once for each list-1 object near it.
    const auto trial = [&](int j, double oi, double oj, double h, std::vector<std::pair<int, int>>* pairs) {
        const double c = std::cos(h), s = std::sin(h);
        int count = 0;
        for (std::size_t n = 0; n < x2.size(); ++n) {
            const double dx = x2[n] - x2[static_cast<std::size_t>(j)], dy = y2[n] - y2[static_cast<std::size_t>(j)];
            const long long pi = static_cast<long long>(std::trunc(x2[static_cast<std::size_t>(j)] + oi + dx * c + dy * s));
            const long long pj = static_cast<long long>(std::trunc(y2[static_cast<std::size_t>(j)] + oj - dx * s + dy * c));
            for (std::size_t m = 0; m < x1.size(); ++m)
                if (std::llabs(pi - x1[m]) <= 5 && std::llabs(pj - y1[m]) <= 5) {
                    ++count;
                    if (pairs != nullptr) pairs->emplace_back(static_cast<int>(n), static_cast<int>(m));
                }
        }
        return count;
    };
    for (std::size_t j = 0; j < x2.size(); ++j)
        for (std::size_t l = 0; l < x1.size(); ++l) {
            const int oi = x1[l] - x2[j], oj = y1[l] - y2[j];
            if (std::abs(oi) >= 200 || std::abs(oj) >= 200) continue;
            for (int k = 0; k <= 100; ++k) {
                // k = 0 gives -0.1 and k = 100 gives 0.1, in steps of 0.002.
                const double h = -0.1 + k * 0.002;
                const int count = trial(static_cast<int>(j), oi, oj, h, nullptr);
                // Only a strictly larger count replaces the best, so on a tie the earliest trial
                // is kept.
                if (count > best.count) best = {count, static_cast<int>(j), static_cast<double>(oi), static_cast<double>(oj), h, {}};
            }
        }
    // The pairs are gathered once, for the winning trial only.
    if (best.count > 0) trial(best.anchor, best.offi, best.offj, best.angle, &best.pairs);
    return best;
}


}  // namespace xovtest
