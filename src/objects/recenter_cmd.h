// The re-centring with the user's settings: "acen" and the photometry
// commands' re-centring, which ask the centroid diameter and the largest
// shift (ccenter), and the one-object iteration (objects/recenter.h) for
// the callers that have no settings of their own to give.
#pragma once

#include "common/store.h"
#include "objects/recenter.h"

namespace xov {

// The values of the user's settings: the centroid diameter napcen, the
// saturation level adusat, the iterations itercen and the centroid's
// rules.
RecentreSetup user_recentre_setup();

// List nfr (0: asked), which is also the frame measured, with the user's
// settings; the centroid diameter (offering napcen) and the largest shift
// are asked.  ipar 1 ("acen") lists its work and saves the list as a .pos
// file at the end, objects moved onto the pixel of another leaving it;
// ipar 0 re-centres in place for the photometry drivers and keeps every
// entry under its number.  Always done.
bool ccenter(int nfr, int ipar, const Pics& p);

// rcentr with the user's settings.
inline void rcentr(int i, int& i0, int& j0, float reali, float realj, float rmag, int& id, int ipar, int nfr, const Pics& p) {
    rcentr(i, i0, j0, reali, realj, rmag, id, ipar, nfr, user_recentre_setup(), p);
}

}  // namespace xov
