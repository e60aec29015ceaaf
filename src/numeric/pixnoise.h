// The noise of a picture's pixels from the differences of neighbours along
// its rows or columns: a slope, a galaxy or a step in the sky level across
// the lines hardly moves it, and stars, saturated and blank pixels do not.
#pragma once

#include <cstdint>

#include <span>

#include "common/store.h"
#include "numeric/mmm.h"

namespace xov {

// The sigma of one pixel's noise in columns i1..i2 and rows j1..j2 of
// frame f's picture (cut to it): 1.4826 times the median of the
// differences |p(k+1) - p(k)| of neighbours along the rows (along_rows) or
// along the columns, over pairs of pixels below sat and not blank, over
// the square root of 2.  At most 256 lines, evenly spread, are taken.  0
// when no pair is there.
float neighbour_noise(const Pics& p, int f, int i1, int i2, int j1, int j2, bool along_rows, std::int32_t sat);

// The same over the n values of one line.
float neighbour_noise(const std::int32_t* v, int n, std::int32_t sat);

// The same over neighbours within each run of pixels (a ring's chords),
// about a hundred pairs spread over the runs, pairs with a pixel that holds
// no data left out.
float neighbour_noise(std::span<const PixelRun> runs, bool chip_rules);

}  // namespace xov
