// Removal of false objects from a position list: sharp spikes (cosmic-ray
// hits and hot pixels) by "rejp"/"rejc" (rchkpos) and "zapc" (zapcosray),
// and bumps in the halos of bright stars by "rejh" (chalopos).  The passes
// of "rejp", "rejc" and "rejh" mark their rejects and end in adjposf, which
// closes up the list and writes the reject file.  Each pass takes the
// settings it follows as a value; the commands are in
// rejects_cmd.cpp.
#pragma once

#include <span>

#include "common/photparm.h"
#include "common/store.h"

namespace xov {

// The checks every pass makes of list nfr: a list number and a picture
// to examine, each refusal with its line.
bool reject_list_usable(int nfr);

// The sharp test on every object of list nfr ("rejp", "rejc" and the
// pipeline) with the settings parm: the sky ring iir, ior (ior at most
// 51), the object aperture iobjdiam (held to 3..7), the sharpness divisor
// rwd and the ring sky's weights.  Always done.
bool rchkpos(int nfr, const PhotParm& parm, const Pics& p);

// The halo test ("rejh") around every bright object of list nfr, with the
// halo map built in frame nfm (a frame other than nfr, below the scratch
// frame; another is refused with a line) and the settings parm: the
// threshold thresky in sky noises (above 0: one of 0 rejects nothing),
// the contour level conthres, the object aperture iobjdiam, the sky ring
// iir, ior and the ring sky's weights.  Always done.
bool chalopos(int nfr, int nfm, const PhotParm& parm, const Pics& p);

// The second sharp test ("zapc") on list nfr with the settings parm (the
// sky ring, ior at most 21, and the divisor rwd with its sign), each
// sharp object deleted at once.  Always done.
bool zapcosray(int nfr, const PhotParm& parm, const Pics& p);

// Closes up the list whose count is nob and whose columns are ijoi, ijoj
// and idob, dropping every entry coded -999 (order kept), and writes the
// nrej entries of the reject table (irej, jrej) to "reject<|iadd|>.pos",
// an older file of that name moved aside; each line carries the mark iadd
// and the pixel value of frame nfr (0 off its picture).  The list stays
// closed up when the file cannot be opened.
void adjposf(int& nob, std::span<int> ijoi, std::span<int> ijoj, std::span<int> idob, int nrej, std::span<const int> irej,
             std::span<const int> jrej, int iadd, int nfr, const Pics& p);

}  // namespace xov
