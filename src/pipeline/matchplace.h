// How the pipeline places another filter's chip on the position
// reference's: the match of the reference stars as the pipeline takes it,
// and the world coordinates where no match can be trusted.
#pragma once

#include "common/store.h"

namespace xov {

// A shift and rotation measured on fewer stars than this are not used: two
// stars give the turn of the one line between them, which their centring
// errors make tenths of a degree on a sparse field (the far end of a chip
// moved by many pixels); one star, or a chance pairing of noise peaks,
// gives another star's place altogether.
inline constexpr int kMinMatchStars = 3;

// The match of the reference stars (`refobj`) onto frame nfr from the
// start shift in iinitpipe, jinitpipe, with its outcome (kMatchGood,
// kMatchCheck or kMatchFailed) into `transf` as simposmat leaves it; a
// match on fewer than kMinMatchStars stars is refused with a line naming
// chip and filter, and fails.  It also judges whether the chip's world
// coordinates may place it where the match fails (wcs_may_place).
int pipe_match(int nfr, int chip, int filter, const Pics& p);

// Whether the last pipe_match leaves the world coordinates fit to place
// the chip: it had fewer than kMinMatchStars reference stars to look for
// (nothing to tell them by), or at least two of its stars stand within 3
// pixels of where the world coordinates put them.  World coordinates off
// by more than the match's search box find none of many stars: the chip
// is then not placed by them.
bool wcs_may_place();

// Keeps the world coordinates of frame nfr, which holds the chip of the
// position reference just read, for wcs_transf.
void keep_reference_wcs(int nfr);

// The shift and rotation that the world coordinates give between the
// position reference's chip (as last kept) and frame nfr's, into
// `transf`, in the match's form.  False, with `transf` unchanged, when
// either has no world coordinates.
bool wcs_transf(int nfr);

// A line saying that chip `chip` of filter `filter` is placed by its world
// coordinates, the match being refused or failed.
void say_wcs_placed(int chip, int filter);

}  // namespace xov
