/*
 * Runs the shared object finder on frame nfr in its quick-match mode.
 */
#include "objects/quickfind.h"

#include "objects/finder.h"

namespace xov {

void quickfind(int nfr, const FindSetup& s, const Pics& p) { find_objects(nfr, kFindQuickMatch, s, p); }

}  // namespace xov
