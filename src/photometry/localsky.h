// Whether the sky measured in a ring around an object can be its sky.
//
// A ring sky is the object's sky whatever its level against a frame-wide
// figure: the row sky of a frame whose middle is a big galaxy is the
// galaxy's light, not the sky of a star in a clean corner, and on a sky at
// or below 0 a fraction of the level asks nothing sensible.  A ring fails
// only when it is unusable in itself: too few pixels behind its statistics
// (a ring cut away by the picture's edge or by blank pixels), or a noise
// far above the frame's (a ring across a bright neighbour's light).  The
// frame-wide back-up sky stays for rings that fail.
#pragma once

#include <algorithm>
#include <cmath>

namespace xov {

// Fewest pixels behind a usable ring sky.
inline constexpr int kRingMinPixels = 20;
// A ring whose noise exceeds this many times the frame's is unusable.
inline constexpr float kRingNoiseFactor = 5.0f;
// The frame's noise is taken as at least this many ADU: whole-numbered
// pixels of a frame without noise still differ by one.
inline constexpr float kRingNoiseFloor = 1.0f;

// True when a ring sky of npix pixels and noise zsig on a frame whose
// noise (the back-up sky's) is bsig cannot stand for the object's sky.
inline bool ring_sky_fails(int npix, float zsig, float bsig) {
    return npix < kRingMinPixels || !(zsig <= kRingNoiseFactor * std::max(std::fabs(bsig), kRingNoiseFloor));
}

}  // namespace xov
