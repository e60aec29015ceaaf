// The repair pass of a pipeline run whose shifts between filters are found
// chip by chip: chips whose world coordinates failed the match are matched
// again from the average shift of the filter's well-matched chips, and
// measured.
#pragma once

#include <string_view>

#include "common/arrays.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// Per filter (ten slots): the average column and row shifts estimated from
// the world coordinates over the chips that matched well (999.9 for a
// filter without any), and their number.
struct AvShifts {
    Vec1<float, kMaxFilters> avx, avy;
    Vec1<int, kMaxFilters> nav;
};

// The averages over chips jc1 to jc2 for every filter but `nfilref`; the
// reference filter's slot is left as it was.  ifix is set to 1 when some
// chip of those filters failed its match (status -1 or less), else 0.
void avshifts(AvShifts& av, int jc1, int jc2, int& ifix);

// Checks chips jc1 to jc2 and repairs each failed filter and chip; filters
// without a well-matched chip are not repaired.  filestr, maskstr: the
// image and mask lines with their words iw, mw; nmask the mask word count
// (-1: masks built from the images).
void photbadchips(int jc1, int jc2, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
                  const PipeLine& mw, const Pics& p);

// Repairs filter nfil on chip cext: the reference filter's chip read for
// its reference stars, then the filter's chip matched from the rounded
// averages, its lists moved by the match, masked and measured.  After a
// good repair the chip's control file is written again with the filter's
// photometry file (the old one moved aside).
void fixphotpipe(const AvShifts& av, int nfil, std::string_view filestr, std::string_view maskstr, int nmask,
                 const Pics& p, const PipeLine& iw, const PipeLine& mw, std::string_view cext);

}  // namespace xov
