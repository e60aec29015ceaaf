// The test of a mask frame before a command treats a frame as a mask.
#pragma once

#include "common/store.h"

namespace xov {

// Whether frame m passes the test of a mask: too many sampled pixels of
// size 10 or more (a picture, not a 0/1 map) ask the user whether to go
// on, "n" being the default.  False when the command is to end.
bool mask_like(int m, const Pics& p);

}  // namespace xov
