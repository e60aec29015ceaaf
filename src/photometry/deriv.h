// First and second derivatives of a short series of reals, and the damped
// step that the sinc centring and matching loops take from them.
#pragma once

#include <span>

namespace xov {

// y(1..nop), nop >= 3, sampled at the spacing dx: der1 and der2 receive
// the three-point differences, central at the inner points and one-sided
// at the two ends.  Element k of a series is span[k - 1].
void deriv(std::span<const float> y, std::span<float> der1, std::span<float> der2, float dx, int nop);

// A centring step as the loops apply it: limited to one pixel (its sign
// kept), then damped to 0.8 of itself above 0.15 pixel and to 0.75 below.
float damp_step(float v);

}  // namespace xov
