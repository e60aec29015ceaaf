// An exponential disc fitted to a ring profile in magnitudes, and the
// straight-line fit it uses.
#pragma once

#include <span>

namespace xov {

// Fits the surface-brightness profile sp(0..) (magnitudes per pixel; sp(1)
// aperture 1, sp(m) the ring between apertures m - 1 and m) of rings
// 3..ids by a straight line in radius, sp = sz + b * r, with the ring's
// radius r = (D(m) + D(m - 1)) / 4 from the diameters iap1(1..) (D(m) =
// iap1[m - 1]).  Rings more than 8 magnitudes fainter than sp(1), and
// rings without a magnitude (99), are left out.  rz = 1.08574 / b is the
// disc's scale length in pixels (0 for a flat profile), rsq the squared
// correlation.  With 3 rings or fewer sz, rz and rsq are 0.  Rings past
// the end of either array are not read.
void expfitp(std::span<const float> sp, int ids, std::span<const int> iap1, float& sz, float& rz, float& rsq);

// Least-squares line oiiin = a + b * hbn through the points 1..no, with
// sums in double precision.  b is 0 when the hbn values do not vary; rsq,
// the squared correlation, is 0 when either coordinate does not vary.
// no < 1 gives a, b and rsq 0.
void lsqf(int no, std::span<const float> hbn, std::span<const float> oiiin, float& a, float& b, float& rsq);

}  // namespace xov
