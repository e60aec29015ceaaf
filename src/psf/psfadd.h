// PSF addition ("psfa"): a scaled PSF shifted by sinc interpolation to a
// sub-pixel position, absolute or relative to an object, and added to a
// picture inside a circle.
#pragma once

#include "common/store.h"

namespace xov {

// "psfa": the target frame nfr, the PSF frame kpsf (0: asked).  The
// target's changed flag stays as it was.  Always done.
bool psfadd(int nfr, int kpsf, const Pics& p);

}  // namespace xov
