// The level at which two exposures are compared through the ratio of
// their pixels.
//
// The ratio of a pixel to its partner, against the ratio of the two skies,
// reads their difference in units of the sky's noise only while the skies
// stand well above that noise: near a level of 0 the ratio of the skies
// runs wild (0.3 / -0.2), and below 0 the signs turn round and every
// partner is "0 or less".  Such a pair is read with both frames raised by
// one constant, so that the lower sky stands at the level the ratios were
// set for on the frames' noise (ratio_level, numeric/skyratio.h); the same
// pixels shifted by any constant are then judged alike.  A pair whose
// skies stand well above their noise, as skies of counts do, is read as it
// is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/blankpix.h"
#include "common/rounding.h"
#include "numeric/skyratio.h"

namespace xov {

// A sky below this many times its noise is not well above it.
inline constexpr float kPairSkyNoises = 5.0f;

// The constant added to both frames (and their levels) before a ratio is
// taken: 0 for skies well above their noise, or without noise (there is
// no scale to read them in); else the lower sky raised to the ratio level
// of the two frames' noise.  l1 and l2 are the levels as compared (the
// first one matched to the second where it is).
inline int pair_shift(float l1, float s1, float l2, float s2) {
    const double sig = std::sqrt(0.5 * (static_cast<double>(s1) * s1 + static_cast<double>(s2) * s2));
    if (!(sig > 0.0) || !std::isfinite(sig) || !std::isfinite(l1) || !std::isfinite(l2)) return 0;
    const double low = std::min(l1, l2);
    if (low >= kPairSkyNoises * sig) return 0;
    return nint(static_cast<double>(ratio_level(static_cast<float>(sig))) - low);
}

// A pixel value raised by the pair's constant, held to the 32-bit range
// above the blank marker; a blank pixel stays blank.
inline std::int32_t pair_raised(std::int32_t v, long long k) {
    if (is_blank(v)) return v;
    return static_cast<std::int32_t>(std::clamp<long long>(static_cast<long long>(v) + k, kLowestInt, INT32_MAX));
}

}  // namespace xov
