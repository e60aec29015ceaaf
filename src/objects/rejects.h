// Removal of false objects from a position list: sharp spikes (cosmic-ray
// hits and hot pixels) by "rejp"/"rejc" (rchkpos) and "zapc" (zapcosray),
// and bumps in the halos of bright stars by "rejh" (chalopos).  The passes
// of "rejp", "rejc" and "rejh" mark their rejects and end in adjposf, which
// closes up the list and writes the reject file.
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// "rejp", "rejc" and the pipeline: the sharp test on every object of list
// nfr (0: asked).  Always done.
bool rchkpos(int nfr, const Pics& p);

// "rejh": the halo test around every bright object of list nfr, with the
// halo map built in frame nfm (asked when not a usable frame).  Always done.
bool chalopos(int nfr, int nfm, const Pics& p);

// "zapc" at the " posf> " prompt: the second sharp test on list nfr, each
// sharp object deleted at once.  Always done.
bool zapcosray(int nfr, const Pics& p);

// Closes up the list whose count is nob and whose columns are ijoi, ijoj
// and idob, dropping every entry coded -999 (order kept), and writes the
// nrej entries of the reject table (irej, jrej) to "reject<|iadd|>.pos",
// an older file of that name moved aside; each line carries the mark iadd
// and the pixel value of frame nfr (0 off its picture).  The list stays
// closed up when the file cannot be opened.
void adjposf(int& nob, std::span<int> ijoi, std::span<int> ijoj, std::span<int> idob, int nrej, std::span<const int> irej,
             std::span<const int> jrej, int iadd, int nfr, const Pics& p);

}  // namespace xov
