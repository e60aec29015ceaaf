// The "mfo" sub-level: operations on pictures of the picture directory on
// disk, at its own prompt, until "q", "xov" or "qns".
#pragma once

#include "interp/mainstate.h"

namespace xov {

// Runs the sub-level; always done.
bool mulfil(MainState& m);

}  // namespace xov
