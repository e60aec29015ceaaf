// The light of blank pixels in whole-pixel apertures: a blank pixel is no
// data, and an aperture sum that stood it at the sky lost the object's
// light there.
#pragma once

#include <span>

#include "photometry/partialpix.h"

namespace xov {

// For apertures k = 1..nap of the aperture tables (`apert`) around pixel
// (io, jo) of the picture f: adds to ri[k - 1] the light of the
// aperture's blank pixels, each given by pixel_light (blanklight.h) for
// the object centred at (xc, yc) above `sky`.  Returns the number of blank
// pixels of the largest aperture.  `upper`: each pixel's largest light
// (pixel_light's upper variant), for the isolation aperture's decision.
int add_blank_light(const FrameView& f, int io, int jo, float xc, float yc, float sky, int nap, std::span<float> ri, bool upper = false);

}  // namespace xov
