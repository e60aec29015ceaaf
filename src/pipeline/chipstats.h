// Chip statistics of a mosaic exposure: every chip measured once for its
// sky, sky noise and catalogue bright stars into `imagestats`, with a
// report that flags chips standing out ("pstm").
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// Measures chips jc1 to jc2 (1 to 50) of the multi-extension image filen
// (without extension suffix) and writes the report <pointing>.sta,
// .sta.check or .sta.CHECK.  Leaves `itqspipe` at 1.
void frstats(int jc1, int jc2, std::string_view filen, const Pics& p);

// "pstm": asks for the image and the chip range and runs frstats.  Always
// done.
bool frstdri(const Pics& p);

}  // namespace xov
