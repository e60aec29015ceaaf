// The commands that act on a whole position list: the object near a point
// ("objn"), the count cleared and restored ("del", "rec"), the list limits
// ("pfli") and a list copied onto the other ("move", "copy").
#pragma once

#include "common/store.h"

namespace xov {

// "objn": list nfr, point (iint, jint) (0s: asked).  Always done.
bool objnum(int nfr, int iint, int jint, const Pics& p);

// "del" (ipar 0) and "rec" (ipar 1) on list nfp (0: asked).  Always done.
bool delrec(int nfp, int ipar, const Pics& p);

// "pfli": the limits of list nfr (0: asked).  Always done.
bool pfbound(int nfr, const Pics& p);

// "move", "copy": list nfp1 copied onto list nfp2 (0s: asked).  Always done.
bool pfmove(int nfp1, int nfp2, const Pics& p);

}  // namespace xov
