// Two exposures of one field, the second shifted by whole pixels: cosmic
// rays cleaned by comparing them ("clcr"), and their signal-weighted
// average ("wtav").
#pragma once

#include "common/store.h"

namespace xov {

// "clcr": frames f1 and f2 (0: ask); the shift is asked.  Always done.
bool clcos(int f1, int f2, int mode, const Pics& p);

// "wtav": frames f1 and f2 (0: ask) into frame res (outside 1..kf-1:
// ask); the shift is asked, or taken from the last match inside the
// survey pipeline.  Always done.
bool combine2(int f1, int f2, int res, const Pics& p);

}  // namespace xov
