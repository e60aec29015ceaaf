// Star masks from a photometry file ("skma"): a macro that replays the
// mask command "crbp" on frame 2 with one disc per object, sized from the
// object's class, isolation aperture and S/N; and the ring sky that skips
// masked pixels (masky).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/store.h"
#include "numeric/regionsky.h"

namespace xov {

// The disc diameter (truncated) of an object of class icl (4: saturated),
// isolation aperture ids, S/N err and radius rad; none for an object left
// unmasked.  idsatlim and radmax: see saturated_limit.
std::optional<int> star_disc(int icl, int ids, float err, float rad, int idsatlim, float radmax);

// idsatlim: 0.67 napmax to the nearest integer.
int saturated_limit(int napmax);

// "skma": the list of frame nfr (0: asked) from a photometry file and its
// mask macro <root>bp.macro.  Always done.
bool skymask(int nfr, const Pics& p);

// The ring sky (irc 1: the sky aperture less aperture nnap; else the whole
// sky aperture) of the tables ap around (io, jo) of the picture ix (ni x nj
// within nu x nv), its sky formula weighted by mix,
// taking only pixels whose value in imask (same geometry) is 0; at most
// msky of them go to skaray.  Out: sky, zsig, n3 (pixels behind the
// statistics), ipr (0, or 999 with no pixel).  iw 1 prints the result.
void masky(const apert_t& ap, SkyMix mix, int irc, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix,
           int nu, int nv, std::span<const std::int32_t> imask, std::span<float> skaray, int msky, int& n3, int iw,
           int& ipr);

}  // namespace xov
