// The saturation level of a frame as the photometry reads it: the level
// that a reference star's peak must stay below and from which an object is
// classed as saturated.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/header.h"
#include "common/store.h"
#include "numeric/satlevel.h"
#include "photometry/phottable.h"

namespace xov {

// The level above which a pixel value of frame nfr is saturated: the
// frame's SATURATE card when its header gave one, else adusat (the
// setting as the caller gives it: Pics::adusat, or the adusat of the
// settings a run is given).  Both name the value at which saturation sets
// in (a 12-bit camera's 4095: its clipped pixels hold exactly that), so a
// pixel at that value is saturated and the level is half a unit below it.  (The survey pipeline gives its
// engines each chip's level itself: phot_saturation with a given level.)
// A test against the sky's
// own level ("adusat" on a sky of 33,000 would call every star saturated)
// never stands in for it.  Nor does adusat below the frame's sky
// (level_above_sky): the frame's own level is taken then, the largest value
// its file could hold, or none (a level above every pixel value) where
// nothing gives it; `say` then prints the line that says so.
inline float phot_saturation(int nfr, float adusat, bool say = false) {
    const float card = nfr >= 1 && nfr <= kMaxFrames ? fitspar.saturate(nfr) : 0.0f;
    const float level = (card > 0.0f ? card : adusat) - 0.5f;
    const float own = level_above_sky(nfr, level);
    if (own == level) return level;
    if (own > 0.0f) return own - 0.5f;
    if (say) say_unknown_saturation(nfr, adusat);
    return static_cast<float>(std::numeric_limits<std::int32_t>::max());
}

// Where the frame's level is no more than a guess (its sky lies above
// adusat and it has no SATURATE card: phot_saturation took the largest
// value the file could hold, or none), the measured objects show it: a
// saturated star's top is cut flat where the detector or converter stops,
// so two or more objects whose peak with its sky reaches the list's
// highest value (within half their sky's noise) stand on that plateau.
// The level is then lowered to just below it, so that they count as
// saturated, never as reference stars.  Else sat as given.
inline float plateau_saturation(const PhotTable& t, float sat, int nfr, float adusat) {
    const float card = nfr >= 1 && nfr <= kMaxFrames ? fitspar.saturate(nfr) : 0.0f;
    if (card > 0.0f || level_above_sky(nfr, adusat) == adusat) return sat;
    int top = 0;
    for (int n = 1; n <= t.nob; ++n) {
        const float v = t.peak(n) + t.skyv(n);
        if (std::isfinite(v) && (top == 0 || v > t.peak(top) + t.skyv(top))) top = n;
    }
    if (top == 0) return sat;
    const float high = t.peak(top) + t.skyv(top);
    const float tol = std::max(1.0f, 0.5f * std::fabs(t.noise(top)));
    int at_top = 0;
    for (int n = 1; n <= t.nob; ++n)
        if (t.peak(n) + t.skyv(n) >= high - tol) ++at_top;
    if (at_top < 2 || !(high - tol < sat)) return sat;
    return high - tol - 0.5f;
}

// The level a caller gave (a chip's, taken as it is), else the frame's
// own level, lowered to a plateau of the measured objects where it is no
// more than a guess.
inline float phot_saturation(const PhotTable& t, int nfr, float adusat, const std::optional<float>& given) {
    return given ? *given : plateau_saturation(t, phot_saturation(nfr, adusat, true), nfr, adusat);
}

}  // namespace xov

