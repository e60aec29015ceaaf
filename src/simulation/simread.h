// Reading simulation list files (.sim) back: as the object source of a new
// simulation (rdxymag) and as a position list ("rpsm").
#pragma once

#include "simulation/simlist.h"

namespace xov {

// Asks for a .sim file and fills the object table t from it, stars first
// (1..nstar) and galaxies after them, leaving out objects fainter than
// smaglim and objects of any class but 1 and 3.  Asks for the pixel scale
// (the file's by default): scale receives it and scrat the file's scale
// over it; the file's picture size times scrat, held to nu x nv, is offered
// and ni, nj receive the size chosen.  At most kSimMaxObj object lines are
// read; a line says how many more the file holds.  modg receives the
// galaxy model (the file's, or the one typed) and bbdt the fixed bulge
// fraction.  A file that does not read prints its message and keeps what
// was read, without the ordering; an end of input at a question returns
// what was read.
void rdxymag(SimTable& t, float& scale, float& scrat, int& ni, int& nj, int nu, int nv, int& modg, float& bbdt,
             float smaglim);

// "rpsm": the objects of a .sim file brighter than a limit asked for go
// into the position list of frame nfr (1 or 2; asked while missing), in
// the file's order with code -1.  kf: the frame count.  Always done.
bool simposf(int nfr, int kf);

}  // namespace xov
