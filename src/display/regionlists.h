// A position list shown in SAOimage or ds9 as a region file, and the list
// rebuilt from the file the user edited and saved: `saocoo` writes the
// frame's region file (one excluded box per object, or the object numbers
// as text, over a coarse grid), `saoposf` reads it back (boxes kept, new
// marks added, marked objects and objects along arrows deleted).
#pragma once

#include <span>
#include <string>

#include "common/store.h"

namespace xov {

// saocoo modes.
enum : int { kSaoBoxes = 1, kSaoBoxesRange = -1, kSaoNumbers = 2, kSaoBoxesQuiet = 0 };

// Writes the region file of list nfr (the frame question first; a number
// past the lists is refused): ipart 1 object boxes, -1 object boxes of a
// range asked for, 2 object numbers as text entries, 0 as 1 without the
// two closing lines.  Always done.
bool saocoo(int nfr, int ipart);

// Rebuilds list nfr from its region file; p holds the frame's pixels for
// the ellipse snap and the saturation test of the arrows.  A format error
// leaves the list as it was.  The line of counts takes a box at no place
// of the old list as an object added.  Always done.
bool saoposf(int nfr, const Pics& p, int ipar);

// An arrow entry of a region file: the characters of its columns 2 and 3
// and its number text (30 characters).
struct Arrow {
    std::string cols;
    std::string numbers;
};

// Deletes the objects of list nfr that lie in the band of half-width iwd
// along the arrows; an arrow whose column 2 is blank spares objects whose
// pixel is at or above iadu.  ndel receives the number deleted.
void deline(int nfr, std::span<const Arrow> arrows, int iwd, int iadu, int& ndel, const Pics& p, float delx, float dely);

// Moves (i, j) to the largest pixel of frame nfr (picture ni x nj) within
// irad of it; ties keep the earlier position, (i, j) first.
void localmax(const Pics& p, int nfr, int ni, int nj, int& i, int& j, int irad);

}  // namespace xov
