// The largest object diameters a photometry question can take, the value
// it offers, and the sky diameter that goes with a largest diameter.
#pragma once

#include <algorithm>
#include <string>

#include "common/apert.h"
#include "common/console.h"
#include "common/textfmt.h"

namespace xov {

// The narrowest ring a sky can come from: the width iapis takes at its
// least, one pixel beyond the ring's inner edge.
inline constexpr int kThinnestRing = 1;

// A diameter must lie above the first diameter iapmin and leave room in
// the aperture table (maxap) for the inner edge of its sky ring (the
// diameter + skyadd) and the thinnest ring beyond it.  The ring's own width
// iapis bounds no diameter: a ring too wide for the table is narrowed to
// it (sky_diameter), so that a wide ring still measures the stars with the
// diameter they need.  Settings that leave no such diameter make the
// question unanswerable.
struct DiamRange {
    long long lo = 0, hi = 0;
    bool empty() const { return lo > hi; }
    bool holds(long long d) const { return d >= lo && d <= hi; }
    // The offer moved into the range: an offer the question itself refuses
    // would be asked again for every blank answer.
    int offer(int last) const { return static_cast<int>(std::clamp<long long>(last, lo, hi)); }
};

inline DiamRange diam_range(int skyadd, int maxap) {
    return {static_cast<long long>(apert.iapmin) + 1, static_cast<long long>(maxap) - skyadd - kThinnestRing};
}

// When no diameter fits, says so (the command then ends) and returns true.
inline bool no_diameter_fits(const DiamRange& r) {
    if (!r.empty()) return false;
    outln("  **** no MAX obj DIAMETER fits: first diameter" + fmt::I(apert.iapmin, 4) + " leaves no room for a sky ring in the" +
          fmt::I(kMaxApDiam, 4) + "-pixel aperture table (set iapmin smaller) ******");
    return true;
}

// The sky diameter of a largest diameter dmax whose ring starts skyadd
// pixels beyond it, for the ring width iapis (the setting as the caller
// gives it): iapis + dmax + skyadd, or, where that passes the
// aperture table (maxap), the table's largest diameter, with one line that
// says the ring was narrowed.  dmax lies within diam_range(skyadd, maxap),
// so the narrowed ring keeps at least its thinnest width.
inline int sky_diameter(int dmax, int skyadd, int maxap, int iapis) {
    const long long want = static_cast<long long>(iapis) + dmax + skyadd;
    if (want <= maxap) return static_cast<int>(want);
    outln("  +++ sky ring narrowed to the aperture table: sky diameter" + fmt::I(maxap, 4) + " for iapis" + fmt::I(iapis, 4) +
          " and largest diameter" + fmt::I(dmax, 4) + " +++");
    return maxap;
}

}  // namespace xov
