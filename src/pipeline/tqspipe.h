// The survey pipeline's drivers: a whole pointing reduced chip by chip
// ("pipe" finding, masks and photometry; "pipf" finding and masks; "piph"
// photometry), the photometry of filters added to a pointing already
// measured ("pipa"), and the check of how much chip area the shifts
// between filters lose.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// The modes of tqspipe.
enum : int { kPipeFind = 1, kPipePhot = 2, kPipeAll = 3 };

// Runs chips nch1 to nch2 (nch1 0: every chip; nch2 0: nch1 alone) in mode
// 3, 1 or 2, asking for the image line, the mask line and (when finding)
// the two finding filters.  The pipeline switch is on for the run and off
// again however it ends.  Always done.
bool tqspipe(int nch1, int nch2, int mode, const Pics& p);

// "pipa": the old and new image lines, the filter order and reference
// colours of the control files, the mask line; then the shifts of the new
// filters, the area check and the photometry of chips nch1 to nch2 in the
// new filters.  Always done.
bool tqspipeadd(int nch1, int nch2, const Pics& p);

// The area that the shifts of filters nfil1 to `nfilt` (record
// `matchinfo`, chips jc1 to jc2) lose beyond the gaps between chips.
// iresult: 1 passed, 0 too few well-matched chips to judge, -1 too much
// lost.  Below 1 the note <pointing>.RESAMPLE is written (an older note
// moved aside).
void checkshift(int nfil1, int jc1, int jc2, int& iresult, std::string_view pname);

}  // namespace xov
