// A position list of the reference filter carried onto the chip of
// another filter through the two chips' world coordinates.
#pragma once

#include "common/store.h"

namespace xov {

// Gives frame 2's world coordinates those stored for filter `nfilref`
// (`fwcspar`), then moves every object of list nfr from that grid to sky
// and back into frame nfr's grid, rounded half away from zero.  Either
// matrix singular: a message, the list stays as it was.
void pfshiftwcs(int nfr, const Pics& p);

}  // namespace xov
