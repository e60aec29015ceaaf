// An object's aperture sums over a mask file's bad pixels, repaired from
// the object's own pixels: a masked pixel's light is given by the one rule
// for pixels without data (blanklight.h), as a blank pixel's is.
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// Repairs the magnitudes mags[0..nap) of the object measured at (x, y)
// with sky `sky` on frame nfr, whose apertures have the diameters
// diam[0..nap): each aperture holding masked pixels gets, for each of
// them, the light pixel_light gives it instead of the value the frame
// holds there.  False, mags unchanged, when some masked pixel cannot be
// given its light, or when the light so given to
// aperture ids (from 1) is more than a fraction `most` of its sum: the
// magnitude would then rest on a guess.
bool repair_from_profile(int nfr, const Pics& p, float x, float y, float sky, std::span<const int> diam, int nap, int ids,
                         std::span<float> mags, float most);

}  // namespace xov
