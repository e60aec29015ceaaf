// Bright-star ghost masks: discs around the reflection images that the
// camera throws beside every bright star, at a position given by a
// bilinear polynomial per chip and ghost class (record `bsmaskdata`).
// The commands "rdgh" (read the polynomials) and "pout" (write them out).
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// The ghost centre (xgho, ygho) of class igh (1 to 3) on chip nchip (1 to
// 36) for a star at (bstx, bsty).
void goffset(float bstx, float bsty, int igh, int nchip, float& xgho, float& ygho);

// Loads the radii and magnitude limits that go with the compiled-in
// polynomials and marks the ghost data loaded.
void initghost();

// Masks the ghosts of the bright stars of `bstarxy` in mask frame nfm for
// the picture in frame nfr.  cext: the chip number as text; ipar 0 clears
// the mask first (and gives it the picture's size), 1 adds; ntier1,
// ntier2: magnitude tier (1 or 2) of the first and second ghost slot, 0
// for none.  The first slot marks its discs with 1, the second with -1.
void bstarmask(int nfm, int nfr, const Pics& p, std::string_view cext, int ipar, int ntier1, int ntier2);

// Masks the first ghost of one saturated star at (ic, jc) in mask frame
// nfr, on the chip `ich_id` of the chip statistics.
void addbstarmask(int nfr, int ic, int jc, const Pics& p);

// "rdgh": reads starghost.poly.dat.  Always done.
bool rdghostpoly();

// "pout": writes the polynomials to polyfortran.out.  Always done.
bool polywrt();

}  // namespace xov
