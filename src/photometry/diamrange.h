// The largest object diameters a photometry question can take, and the
// value it offers.
#pragma once

#include <algorithm>
#include <string>

#include "common/apert.h"
#include "common/console.h"
#include "common/textfmt.h"
#include "common/xovarm.h"

namespace xov {

// A diameter must lie above the first diameter iapmin, and its sky diameter
// iapis + diameter + skyadd within the largest aperture.  Settings that leave
// no such diameter make the question unanswerable.
struct DiamRange {
    long long lo = 0, hi = 0;
    bool empty() const { return lo > hi; }
    // The offer moved into the range: an offer the question itself refuses
    // would be asked again for every blank answer.
    int offer(int last) const { return static_cast<int>(std::clamp<long long>(last, lo, hi)); }
};

inline DiamRange diam_range(int skyadd, int maxap) {
    return {static_cast<long long>(apert.iapmin) + 1, static_cast<long long>(maxap) - xovarm.iapis - skyadd};
}

// When no diameter fits, says so (the command then ends) and returns true.
inline bool no_diameter_fits(const DiamRange& r) {
    if (!r.empty()) return false;
    outln("  **** no MAX obj DIAMETER fits: first diameter" + fmt::I(apert.iapmin, 4) + ", sky ring" + fmt::I(xovarm.iapis, 4) +
          " (set iapmin or iapis smaller) ******");
    return true;
}

}  // namespace xov
