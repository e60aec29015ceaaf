// The sky ring of an object beside blank pixels.  The light under an
// object often has a slope (a galaxy, a bright star's halo): a ring sky
// taken from the pixels left around a blank area stands on the side away
// from it, higher or lower than the sky under the object, and the object
// came out up to half a magnitude too bright or too faint.  Left out
// together with the pixel opposite it through the object's centre, a
// blank pixel takes nothing from either side, and a sky that is a plane
// is measured as without the blanks.
#pragma once

#include <cstdint>
#include <span>

#include "common/apert.h"
#include "numeric/regionsky.h"

namespace xov {

// The square of half-width `half` around (ii, jj) of the picture (ni x nj
// of the frame ix, nu x nv), copied with every blank pixel's opposite
// through (ii, jj) blank too, and the pixels beyond the picture blank:
// the object stands at (half + 1, half + 1) of the copy, of side 2 half +
// 1.  An empty span when the square holds no blank pixel on the picture
// (the ring is taken from the frame itself).
std::span<const std::int32_t> mirrored_square(std::span<const std::int32_t> ix, int nu, int nv, int ni, int nj, int ii, int jj, int half);

// The ring sky outside aperture nnap around (io, jo) of the picture (ni x
// nj of the frame ix, nu x nv) with the aperture tables ap and the sky
// weights mix: iskysec 0 the plain ring (rcsky, ring mode 1), otherwise
// the eight sectors (ring8sky).  Beside blank pixels the ring is taken
// from the mirrored square of the sky aperture (ap.iap2), as long as
// enough of it is left for a sky (ringsky.h); else, where no pixel is
// blank, and on a picture the caller knows to hold none (blank_free), from
// the frame as it stands.  Arguments and results as those of rcsky; iw
// prints the diagnostic lines of the ring taken.
void mirrored_ring_sky(const apert_t& ap, SkyMix mix, int iskysec, bool blank_free, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix, int nu,
                       int nv, std::span<float> skaray, int msky, int& n3, int iw, int& ipr);

}  // namespace xov
