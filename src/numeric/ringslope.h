// The slope of the light under an object: a plane fitted to the pixels
// of a ring around it, the objects in the ring left out by clipping.  A
// galaxy's light or a bright star's halo under the object rises across
// it; the ring's median takes the level at its centre, and the plane's
// slopes say how much higher one side stands than the other.
#pragma once

#include <cstdint>
#include <span>

namespace xov {

// The slopes gx, gy (per pixel, along I and J) of the plane fitted to the
// valued pixels of the picture (ni x nj of the frame ix, nu x nv) between
// r1 and r2 pixels of (x, y), with pixels more than kSlopeClip times the
// residuals' spread off the plane left out again and again.  0 and 0 where
// too few pixels are there.
inline constexpr float kSlopeClip = 3.0f;
// spread, when given, receives the spread of the pixels kept about the
// plane (1.4826 times their median absolute residual).
void ring_slope(std::span<const std::int32_t> ix, int nu, int nv, int ni, int nj, float x, float y, float r1, float r2, float& gx, float& gy,
                float* spread = nullptr);

}  // namespace xov
