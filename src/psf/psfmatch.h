// PSF matching ("psfm") and centring ("cpsf"): a cut-out is shifted by
// sinc interpolation, trial after trial, until its pixels near the peak
// match an object's ("psfm") or stand symmetric about the centre pixel
// ("cpsf").  Every trial shifts a saved copy of the unshifted cut-out,
// kept in the same frame beside the picture at (m + i, m + j).
#pragma once

#include "common/store.h"

namespace xov {

// "psfm": the object in frame nfr, the PSF star in frame nfr2 (0: asked);
// the PSF is cut into frame kf - 1.  Always done.
bool matpsf(int nfr, int nfr2, const Pics& p);

// The matching iterations on the cut-out in frame kf1 centred at (ipsff,
// jpsff), against the object at (iob, job) of frame nfr with their skies;
// (xsh, ysh) the starting shift in, the last increments out; (txsh, tysh)
// the total shift the cut-out shows at the end.  False when the input
// ended at the kind of matching, or when the frame cannot hold the saved
// copy (nothing shifted).
bool psfmat(int nfr, int kf1, int iob, int job, int ipsff, int jpsff, float objsky, float psfsky, float& xsh,
            float& ysh, float& txsh, float& tysh, const Pics& p);

// "cpsf": the object in frame nfr, the result in frame kf1 (0s: asked).
// Always done.
bool cenpsf(int nfr, int kf1, const Pics& p);

// The centring iterations on the cut-out in frame kf1 centred at (ipsff,
// jpsff): centroid diameter cdiam, outer sky diameter irobj; (txsh, tysh)
// the total shift out.  False when the input ended at a question, or when
// the frame cannot hold the saved copy.
bool psfcen(int kf1, int ipsff, int jpsff, float cdiam, int irobj, float& txsh, float& tysh, const Pics& p);

}  // namespace xov
