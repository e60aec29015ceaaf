// "galf": every suitable galaxy of a photometry file fitted by the outside
// fitter, one at a time - a galaxy stamp, a mask stamp, a PSF stamp and a
// control file per object, the fitter run and waited for, and at the end
// its log read into the result table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"
#include "photometry/phmread.h"

namespace xov {

inline constexpr int kMaxGfPhm = 10'000;  // objects read from the photometry file
inline constexpr int kMaxNeigh = 200;     // neighbours kept per object

// 1 when an object at distance dist, fainter by delmag, counts as a
// neighbour of an object with aperture radius radids; else 0.
int nchkn(float dist, float delmag, float radids);

// The neighbours of object kk of the list of frame nfr: every other object
// within the list's box kk +- (nxh + 1, nyh + 1) whose S/N is at least
// 0.1 snlim and that nchkn accepts, in object order, at most 200.
std::vector<int> findneig(int nfr, int kk, const PhmLoaded& objs, float radids, float snlim, int nxh, int nyh);

// The title of the result table made from the photometry file's comment:
// the writers' date (its first ":" in columns 15 to 50) replaced by
// "(.phm file: ", month, day and year, and ") "; any other comment as it
// stands.  60 characters at most.
std::string galftitle(std::string_view comment);

// The shell line that runs the fitter galfitpath on the control file: both
// quoted for the shell, a leading "~/" of the path left outside the quotes
// so that the shell expands it.
std::string galfcommand(std::string_view galfitpath, std::string_view feedmename);

// "galf" on the list of frame nfr (0: asked).  Always done.
bool galfitdri(int nfr, const Pics& p);

}  // namespace xov
