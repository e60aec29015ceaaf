// The " posf> " word "merp" (merobjd): the merging of close objects of a
// list (objects/listedit.h) with the user's settings.
#pragma once

#include "common/store.h"

namespace xov {

// "merp": close objects of list nfr (0: asked) merged with the settings
// imerad, napcen, itercen and the centroid's rules.  Always done.
bool merobjd(int nfr, const Pics& p);

}  // namespace xov
