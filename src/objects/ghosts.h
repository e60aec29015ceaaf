// Ghost images: objects at given offsets from the bright objects of a list
// are removed (ghostbuster).
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// Deletes from list nfr the objects found at the ngh offsets (idgh(m),
// jdgh(m)) from each object of frame nfr brighter than 75 % of iadusat:
// within 3 pixels of the offset position for an object above 90 % of
// iadusat, else within 2; at most ngh for one bright object and at most 600
// in all, each deleted once.  The list keeps its order.
void ghostbuster(int nfr, const Pics& p, int iadusat, std::span<const int> idgh, std::span<const int> jdgh, int ngh);

}  // namespace xov
