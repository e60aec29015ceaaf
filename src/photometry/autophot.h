// Growth-curve aperture photometry (apdri): objects measured through a
// series of concentric apertures, with their growth curves, ring profiles
// and isolation apertures.  "auph" does every object of a position list,
// chooses the reference stars, extrapolates the magnitudes, classifies the
// objects and writes a .phm file; "1aup" and "laup" measure one object,
// "see" one object and its FWHM (also the display's "w" key, which passes
// the position and the largest diameter).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/store.h"

namespace xov {

enum : int { kAuphList = 0, kAuphOne = 1, kAuphLoop = 2, kAuphSeeing = 3 };

// Places of a ring profile: sp(0) the net peak, sp(1) aperture 1 without
// the centre pixel, sp(k) ring k, up to 30.
inline constexpr int kProfileSlots = 31;

// nfra: frame, I, J (modes 1 to 3), the largest object diameter Dmax
// (entry 4; entry 3 for "auph" with the file name "n"); a 0 is asked for,
// and a Dmax of iapmin + 4 or less too.  Entries are set to 0 once used.
// strf: the file name (mode 0; its first 18 characters), tcomment: the
// comment (blank: asked; "c": the list's own).  The aperture series stays
// in the aperture tables; the parameter ideld is raised to 2 when below.
// Always done.
bool apdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, int ikind, const Pics& p);

// Crowding correction of the isolation apertures ids(1..noj) of objects
// centred at (reali, realj), given their surface-brightness profiles sp
// (kProfileSlots places per object, sp(k, n) at [(n - 1) 31 + k], in
// magnitudes, above 30 for no value): an object's isolation aperture is cut
// back to the ring where a neighbour's profile outshines its own, in a pass
// over the earlier and then over the later neighbours.  An ids of 2 or
// less is never changed, and a cut to 2 gives 3.  Prints its work.
void idscor(int noj, int nap, std::span<int> ids, std::span<const float> reali, std::span<const float> realj,
            std::span<const float> sp);

}  // namespace xov
