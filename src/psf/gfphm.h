// The photometry file (.phm) of a galaxy-fitting run: asked for by name,
// its objects put into a position list, and what the fits need of each
// object (position, magnitude, S/N, sky, class, aperture radius) with the
// file's reference stars.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "photometry/phmread.h"

namespace xov {

inline constexpr int kMaxGfRefs = 200;  // reference stars kept

// Asks for the photometry file (a name without extension gets ".phm", one
// ending in ".B" opens as typed, a frame holding a section adds "." and its
// number), asks again while it does not exist, and reads it with readrad3:
// at most nmax objects into objs and the list of frame nfr, the reference
// stars into nmrefst (nref of them).  comstr receives the file's
// 60-character comment, filroot the name up to its first ".".  Returns 0
// when read, 1 at an end of input (nothing read).
int mordaper2(int nfr, PhmLoaded& objs, int nmax, std::vector<int>& nmrefst, int& nref, std::string& comstr,
              std::string& filroot);

// Reads an open photometry file: the header (comment, aperture series,
// reference stars, at most 200), then at most nmax objects, with the
// reader's messages.  Positions are kept as read (one decimal) in ri, rj
// and to the nearest pixel in ii, jj.
void readrad3(std::istream& in, PhmLoaded& objs, std::vector<int>& iref, int& nref, int nmax);

}  // namespace xov
