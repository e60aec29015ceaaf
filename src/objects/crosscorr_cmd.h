// The cross-correlation commands: "pcro" (pcross), "rcro" (rcross) and
// "icro" (icross), the pairings of objects/crosscorr.h with the user's
// settings.  Each puts its two list numbers through the frame question
// (count nposfil + 1, FIRST and SECOND; 0 is asked), refuses a number that
// names no list, and asks the reference objects (offering the last answer
// while it names objects of both lists, else the pair the lists give) and
// the radius of recognition.  Always done.
#pragma once

#include "common/store.h"
#include "objects/crosscorr.h"

namespace xov {

// The values of the user's settings: listing with iprt 1, the reference
// diameter napcen, the bell ibell and the centroid's rules.
CrossSetup user_cross_setup();

bool pcross(int nfp1, int nfp2, const Pics& p);
bool rcross(int nfp1, int nfp2, const Pics& p);
bool icross(int nfp1, int nfp2, const Pics& p);

}  // namespace xov
