// Zero-order images of bright objects in slit or grism spectra filled in
// from clean background ("fixz"): each row of a zero-order box takes the
// mean of the same row over a clean box's columns.
#pragma once

#include "common/store.h"

namespace xov {

// "fixz": frame nfr (0: asked); the boxes are typed or read from a box
// file.  Always done.
bool fixzerord(int nfr, const Pics& p);

}  // namespace xov
