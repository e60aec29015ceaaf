// The least a ring sky needs to stand for an object's sky (see
// photometry/localsky.h for why no other test is made).
#pragma once

#include <cmath>

namespace xov {

// Fewest pixels behind a usable ring sky.
inline constexpr int kRingMinPixels = 20;

// True when a ring sky of npix pixels (after clipping) with sky level sky
// and noise zsig cannot stand for the object's sky.
inline bool ring_sky_fails(int npix, float sky, float zsig) {
    return npix < kRingMinPixels || !std::isfinite(sky) || !std::isfinite(zsig);
}

}  // namespace xov
