// First and second derivatives of a short series of reals.
#pragma once

#include <span>

namespace xov {

// y(1..nop), nop >= 3, sampled at the spacing dx: der1 and der2 receive
// the three-point differences, central at the inner points and one-sided
// at the two ends.  Element k of a series is span[k - 1].
void deriv(std::span<const float> y, std::span<float> der1, std::span<float> der2, float dx, int nop);

}  // namespace xov
