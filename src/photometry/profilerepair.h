// An object's aperture sums over a mask file's bad pixels, repaired from
// the object's own profile: a masked pixel's light is taken as the median
// light of the object's unmasked pixels at the same distance from its
// centre (the centre found from pixels whose mirror images through it are
// unmasked too, so that the masked ones do not pull it aside).
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// Repairs the magnitudes mags[0..nap) of the object measured at (x, y)
// with sky `sky` on frame nfr, whose apertures have the diameters
// diam[0..nap): each aperture holding masked pixels gets, for each of
// them, the object's profile at that distance instead of the value the
// frame holds there.  False, mags unchanged, when the profile cannot be
// taken at some masked pixel's distance, or when the light so given to
// aperture ids (from 1) is more than a fraction `most` of its sum: the
// magnitude would then rest on a guess.
bool repair_from_profile(int nfr, const Pics& p, float x, float y, float sky, std::span<const int> diam, int nap, int ids,
                         std::span<float> mags, float most);

}  // namespace xov
