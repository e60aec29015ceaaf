// PSF subtraction: "psfs" removes one object with a PSF star shifted onto
// its sub-pixel position and scaled by hand or by a search that stops when
// the object's centre is flat; "mpsf" removes up to ten objects with one
// PSF, each with its own shift and scale.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// Walks frame nfr from (i1, j1) towards (i2, j2) along a row, a column or
// a 45-degree diagonal, collecting at most 20 values and stopping at the
// picture's edge.  Outcome 1 (itg -1) when a value is smaller than the
// next one outward; otherwise outcome 2 with itg 0 when two neighbouring
// values among the pairs (1, 2) .. (n - 3, n - 2) are equal, else itg 1.
int setder(int i1, int j1, int i2, int j2, int& itg, int nfr, const Pics& p);

// "psfs": the object in frame nfr; str "*" reuses the previous answers
// without asking them.  Always done.
bool psfsub(int nfr, std::string_view str, const Pics& p);

// "mpsf": the objects in frame nfr; str "*" as for "psfs".  Always done.
bool mpsfsub(int nfr, std::string_view str, const Pics& p);

}  // namespace xov
