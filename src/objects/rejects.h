// Removal of false objects from a position list: sharp spikes (cosmic-ray
// hits and hot pixels) by "rejp"/"rejc" (rchkpos) and "zapc" (zapcosray),
// and bumps in the halos of bright stars by "rejh" (chalopos).  The passes
// of "rejp", "rejc" and "rejh" mark their rejects and end in adjposf, which
// closes up the list and writes the reject file.
#pragma once

#include "common/store.h"

namespace xov {

// "rejp", "rejc" and the pipeline: the sharp test on every object of list
// nfr (0: asked).  Always done.
bool rchkpos(int nfr, const Pics& p);

// "rejh": the halo test around every bright object of list nfr, with the
// halo map built in frame nfm (asked when not a usable frame).  Always done.
bool chalopos(int nfr, int nfm, const Pics& p);

// "zapc" at the " posf> " prompt: the second sharp test on list nfr, each
// sharp object deleted at once.  Always done.
bool zapcosray(int nfr, const Pics& p);

}  // namespace xov
