// Re-centring of a position list on the pixels that hold the objects'
// light centres: "acen" and the photometry drivers (ccenter), and the
// same iteration for one object measured by the caller (rcentr).
#pragma once

#include "common/store.h"

namespace xov {

// The values of a re-centring given by its caller (the pipeline): the
// centroid diameter, the largest accepted shift (above 3: 3, with a line),
// quiet (no object lines) and the saturation level (0.4 of it is the
// brightness above which a start may lie 3 pixels out).
struct RecentreSetup {
    float cdiam = 0.0f;
    int ishmax = 1;
    bool quiet = false;
    float adusat = 0.0f;
};

// List nfr (0: asked), which is also the frame measured, with the user's
// settings; the centroid diameter and the largest shift are asked.  ipar 1
// ("acen") lists its work and saves the list as a .pos file at the end,
// objects moved onto the pixel of another leaving it; ipar 0 re-centres in
// place for the photometry drivers and keeps every entry under its number.
// Always done.
bool ccenter(int nfr, int ipar, const Pics& p);

// List nfr re-centred in place as ccenter's ipar 0 does, with the values
// of s; nothing is asked.  Always done.
bool recentre(int nfr, const RecentreSetup& s, const Pics& p);

// One object numbered i at the listed position (i0, j0), whose centroid
// (reali, realj) and magnitude rmag the caller measured with the centroid
// diameter set in the aperture tables: (i0, j0) receive the accepted
// position and id gains 4 when it changes.  ipar 1 prints the progress.
void rcentr(int i, int& i0, int& j0, float reali, float realj, float rmag, int& id, int ipar, int nfr, const Pics& p);

}  // namespace xov
