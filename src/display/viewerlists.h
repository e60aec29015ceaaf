// The position lists and the outside viewer: the hand marks of the mark
// file xovtemp<N>.COO into a list ("coo", "dcoo"), a list out as a region
// file ("scoo") and a region file back into a list ("spos").
//
// The exchange itself is not built yet: each routine puts its list number
// through the frame question (count nposfil + 1; end of input ends the
// command), refuses a number that names no list with
// "  +++ no position file on frame # >=" and nposfil + 1, and otherwise
// says that the exchange is not available.  No list, file or record is
// changed.  Always done.
#pragma once

#include "common/store.h"

namespace xov {

// ipar 1 adds the hand marks of list nfr, 0 deletes the objects at them.
bool makecoo(int nfr, int ipar);

// Writes the region file of list nfr (ipart 1: object boxes).
bool saocoo(int nfr, int ipart);

// Rebuilds list nfr from its region file, with the pixels of frame nfr.
bool saoposf(int nfr, const Pics& p, int ipar);

}  // namespace xov
