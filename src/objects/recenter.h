// Re-centring of a position list on the pixels that hold the objects'
// light centres: "acen" and the photometry drivers (ccenter), and the
// same iteration for one object measured by the caller (rcentr).
#pragma once

#include "common/store.h"

namespace xov {

// List nfr (0: asked), which is also the frame measured.  ipar 1 ("acen")
// asks its values, lists its work and saves the list as a .pos file at the
// end, objects moved onto the pixel of another leaving it; ipar 0
// re-centres in place for the photometry drivers (asking nothing while the
// pipeline runs) and keeps every entry under its number.  Always done.
bool ccenter(int nfr, int ipar, const Pics& p);

// One object numbered i at the listed position (i0, j0), whose centroid
// (reali, realj) and magnitude rmag the caller measured with the centroid
// diameter set in the aperture tables: (i0, j0) receive the accepted
// position and id gains 4 when it changes.  ipar 1 prints the progress.
void rcentr(int i, int& i0, int& j0, float reali, float realj, float rmag, int& id, int ipar, int nfr, const Pics& p);

}  // namespace xov
