// Shifts and rotations between the filters of a mosaic pointing, chip by
// chip: stars found on the reference filter's chip are matched on the same
// chip of every other filter from a start taken from the world
// coordinates; chips whose match fails are matched again from the average
// shift of the good chips of their half of the mosaic.  Results go to
// `matchinfo` and to the report <pointing>.shf.  The command "cshi".
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "common/arrays.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// Average shifts of the good chips (`imatch` 1) of the two halves of the
// mosaic, per filter: chips up to the split form the first set, the later
// chips the second.  999.9 for a set without chips.
struct ShiftAverages {
    int nsplit = 0;
    Vec1<float, kMaxFilters> avxshif1, avyshif1, avxshif2, avyshif2;
    Vec1<int, kMaxFilters> naver1, naver2;
};

// The split chip: nextendt / 2 rounded half away from zero.
int shiftsplit(int nextendt);

// Fills av for every filter but the reference over chips jc1 to jc2;
// prints " *** no data for computing aver shifts" for a set without chips.
void avshifts2(ShiftAverages& av, int jc1, int jc2, int nextendt);

// Matches chips jc1 to jc2 (of nextendt) of the filters of the image line
// filestr (its words in `words`; `nfilt` filters, filter 1 the reference)
// from filter ifilbeg on, writes the .shf report and matches the failed
// chips again.  Leaves `itqspipe` at 1.  A range outside chips 1 to 40 or
// more filters than image names is refused with a message.
void mulshift(int jc1, int jc2, int nextendt, std::string_view filestr, int ifilbeg, const PipeLine& words,
              const Pics& p);

// Matches again, from the averages av, every chip of the range whose
// outcome is -1 or less, and appends a line for each to the report idev.
void fixshift(std::ostream& idev, int jc1, int jc2, int nextendt, const ShiftAverages& av,
              std::string_view filestr, const PipeLine& words, const Pics& p);

// The report's lines (without line end).
std::string shfchipline(int jj, int i);                // one chip of filter i's block
std::array<std::string, 2> shfaverlines(const ShiftAverages& av, int i, int nextendt);  // filter i's two average lines
std::string shfnewline(int jj, int i);                 // a chip matched again

// "cshi": asks for the image line and matches chips nch1 to nch2 (0: all;
// nch2 0: nch1 alone).  Clears `itqspipe` at its end.  Always done.
bool mulshdri(int nch1, int nch2, const Pics& p);

}  // namespace xov
