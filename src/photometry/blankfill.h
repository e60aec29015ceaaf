// The light of blank pixels in whole-pixel apertures, from the object's
// own profile: a blank pixel is no data, and an aperture sum that stood it
// at the sky lost the object's light there.
#pragma once

#include <span>

#include "photometry/partialpix.h"

namespace xov {

// For apertures k = 1..nap of the aperture tables (`apert`) around pixel
// (io, jo) of the picture f: adds to ri[k - 1] the light of the
// aperture's blank pixels, each by the object's radial profile about
// (xc, yc) at its distance (the mean net value above `sky` of the valued
// pixels in rings one pixel wide, interpolated between the rings).
// Returns the number of blank pixels of the largest aperture; ri is left
// alone where the apertures hold no valued pixel to take a profile from.
int add_blank_light(const FrameView& f, int io, int jo, float xc, float yc, float sky, int nap, std::span<float> ri);

}  // namespace xov
