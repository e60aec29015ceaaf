// The slits of a multi-object mask (.vorn slit definition file) as region
// boxes over a frame's picture ("dssl"): an excluded box over each slit and
// an included box over the area its spectrum covers.
#pragma once

#include <istream>
#include <vector>

#include "common/store.h"

namespace xov {

inline constexpr int kMaxVornSlits = 1200;

// Slits read from a .vorn file: centre x (I), y (J), length and width.
struct VornSlits {
    std::vector<float> x, y, length, width;
    int size() const { return static_cast<int>(x.size()); }
};

// Reads the slit lines ("MOS" in columns 2 to 4) of an open .vorn file into
// slits, at most nmax of them, listing each slit read; a line whose fields
// do not read is reported with its line number in the file and left out.
void read_vorn_lines(std::istream& in, VornSlits& slits, int nmax);

// Asks "  Enter vorn file name: " (".vorn" added to a name without a dot;
// asked again when the file does not exist) and reads its slits.  Returns 0
// with the slits read, or 1 at an end of input at the name.
int rdvorn(VornSlits& slits, int nmax);

// Writes the region file of frame f with two boxes per slit (the slit
// excluded, its spectrum of length specl shifted by specsh in J included);
// an existing file is moved aside.
void saoslit(int f, const VornSlits& slits, float specl, float specsh);

// "dssl": the slits of a .vorn file as the region file of frame f (asked
// when 0).  Always done.
bool dispslit(int f, const Pics& p);

}  // namespace xov
