// Saturated plateaus given a peak: every pixel at or above a top value
// moves by a small seeded random amount.  The command "rpsa".
#pragma once

#include "common/store.h"

namespace xov {

// Adds to every pixel of frame nfr at or above `top` a normal deviate
// clamped to -1..1 times 10, rounded; counts them.  nfr 0 and top <= 0
// are asked for.  The generator restarts at every call, so that the same
// frame always gets the same perturbation.  Always done.
bool fixsatpix(int& nfr, int& top, const Pics& p);

}  // namespace xov
