// Small commands of the command level: threshold search and replacement of
// pixel values ("nega", "posi", "rple", "rpge"), saving the command history
// as a command script ("savh"), the saved cursor readings ("curp", savecur),
// lists of random numbers ("gran", "uran") and switchord.
#pragma once

#include <string_view>

#include "common/store.h"
#include "interp/mainstate.h"

namespace xov {

// Modes of searchpix.
enum : int {
    kSearchReplaceBelow = 1,  // "rple": replace pixels below the limit
    kSearchReplaceAbove = 2,  // "rpge": replace pixels above the limit
    kSearchCountBelow = 3,    // "nega": count pixels below the limit
    kSearchCountAbove = 4,    // "posi": count pixels above the limit
};

// Counts (and in modes 1 and 2 replaces) the pixels of frame nfr strictly
// below (modes 1, 3) or above (modes 2, 4) the limit, over the whole picture
// or over box n named by a word "box<n>" in t2 or else t3.  n2 is the limit
// given on the command line (used when t2 is neither blank nor a box word).
// Asks for the frame when nfr <= 0, for the limit when t2 does not give it
// and for the replacement value; while the survey pipeline runs (itqspipe 1)
// the limit and the replacement value are irplim and irprep and nothing is
// asked about them.  The scan is clipped to the picture.  Always done.
bool searchpix(int nfr, int n2, std::string_view t2, std::string_view t3, int mode, const Pics& p);

// "savh": writes the non-blank history lines 1 to 40, oldest first, to a
// command script (name.scr; a blank name is asked, default xovcom.scr).  An
// existing file is left as it is and nothing is written.  Always done.
bool comfil(std::string_view name, const History& h);

// "curp": lists the saved cursor readings that lie inside the picture of
// frame nfr (asked when nfr <= 0), oldest first, with the pixel values.
// mode is not used.  Always done.
bool curpos(int nfr, int mode, const Pics& p);

// Pushes one cursor reading (pixel i, j; source 0 the two-level display,
// 1 the contour plot) onto the ten saved readings, newest first.
void savecur(int i, int j, int ipro);

// Exchanges a and b.
void switchord(float& a, float& b);

// "gran" (mode 1, Gaussian with a mean and sigma) and "uran" (mode 0,
// uniform over a range): asks the parameters, the count and a seed, and
// prints the numbers.  Always done.
bool genrandoms(int mode);

}  // namespace xov
