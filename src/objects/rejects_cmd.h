// The reject commands: "rejp"/"rejc" (rchkpos), "zapc" (zapcosray) and
// "rejh" (chalopos), the passes of objects/rejects.h with the user's
// settings, the list number asked where 0.
#pragma once

#include "common/store.h"

namespace xov {

// "rejp", "rejc": the sharp test on every object of list nfr (0: asked).
// Always done.
bool rchkpos(int nfr, const Pics& p);

// "rejh": the halo test around every bright object of list nfr (0:
// asked), with the halo map built in frame nfm (asked when not a usable
// frame).  A thresky below 0.01 is asked, and the answer stays in the
// settings.  Always done.
bool chalopos(int nfr, int nfm, const Pics& p);

// "zapc" at the " posf> " prompt: the second sharp test on list nfr (0:
// asked), each sharp object deleted at once.  Always done.
bool zapcosray(int nfr, const Pics& p);

}  // namespace xov
