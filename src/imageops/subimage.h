// Sections and whole frames: a section scaled ("ssca"), cut out as a
// picture of its own ("cut"), pasted into another frame ("past"); every
// pixel mapped by a plane ("lmap", "lsub"); two frames added or subtracted
// at an offset ("ssum", "ssub").  Frame numbers 0 are asked.  All report
// done.
#pragma once

#include "common/store.h"

namespace xov {

bool ssscale(int nfr, const Pics& p);
bool cutpic(int nfr, int nfres, const Pics& p);
bool paste(int nfp, int nfh, const Pics& p);
bool linmap(int nfr, const Pics& p);
bool linsub(int nfr, const Pics& p);
// ipar 1 "ssum", -1 "ssub".
bool shifsum(int nfr1, int nfr2, int nfr3, int ipar, const Pics& p);

}  // namespace xov
