// Pixels flagged by a map repaired from another exposure: the donor's
// pixels shifted and scaled or offset ("rppi"), the same sparing discs
// around listed objects ("rppo"), or the donor's value times a local ratio
// written into the map ("rppr").
#pragma once

#include "common/store.h"

namespace xov {

// "rppi" (mode 0) and "rppo" (mode 1): receiving frame f1, donor f2, map m
// (0s: asked).  Always done.
bool repix(int f1, int f2, int m, int mode, const Pics& p);

// "rppr": everything asked (mode 0).  Always done.
bool ratrepix(int mode, const Pics& p);

}  // namespace xov
