// Cross-correlation of the two position lists: only the objects with a
// counterpart in the other list stay, entry k of each list the same star.
// "pcro" (pcross) pairs integer positions by a city-block test after the
// shift between two reference objects; "rcro" (rcross) centres every
// object, thins crowded groups and pairs the centroids; "icro" (icross)
// thins and pairs integer positions.  Each puts its two list numbers
// through the frame question (count nposfil + 1, FIRST and SECOND; 0 is
// asked) and refuses a number that names no list.  Always done.
#pragma once

#include "common/store.h"

namespace xov {

bool pcross(int nfp1, int nfp2, const Pics& p);
bool rcross(int nfp1, int nfp2, const Pics& p);
bool icross(int nfp1, int nfp2, const Pics& p);

}  // namespace xov
