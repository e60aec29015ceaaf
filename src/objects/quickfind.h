// The quick finder of the matching steps as a plain call: the list of
// frame nfr's objects at the matching levels, with no file, name or
// comment and nothing asked.
#pragma once

#include "common/store.h"
#include "objects/findsetup.h"

namespace xov {

// "qfnd" on frame nfr (1 or 2, its picture loaded) with the setup s: the
// list replaced by the objects found.  Nothing is written to a file;
// nothing is asked.
void quickfind(int nfr, const FindSetup& s, const Pics& p);

}  // namespace xov
