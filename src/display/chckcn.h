// Interactive re-centring of a position list ("ccen"): the objects whose
// centroid lies off their integer position are listed, then moved one by
// one to the start pixel whose centroid stays on it, by themselves where
// the trials agree and otherwise as the user chooses; the list can then be
// saved as a position file.
#pragma once

#include "common/store.h"

namespace xov {

// nfr: the frame and its position list (0: asked).  ipo is not used.
// Moved objects get the new pixel and 4 added to their code; the list
// keeps its order.  Always done.
bool chckcn(int& nfr, int ipo, const Pics& p);

}  // namespace xov
