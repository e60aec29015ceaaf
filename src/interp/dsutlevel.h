// The viewer utility level ("dsut F"), with the prompt "    ds>> ", and its
// reference-star list editor ("ref", "rfe"), with the prompt
// "    >>ref>: ": dispatchers over the display routines that measure at
// the marks of the frame's hand-mark file and build files from them.
#pragma once

#include "common/store.h"

namespace xov {

// Runs the level on frame nfr (checked first; end of input there leaves
// at once) until "q" or an end of input.  Always handled.
bool dsutil(int nfr, const Pics& p);

}  // namespace xov
