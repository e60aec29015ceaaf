// Writing masked pixels into a mask frame: clearing its picture area,
// filling rectangles and discs.  Every write is cut to the area given and
// to the frame, so that nothing lands outside it.
#pragma once

#include <cstdint>

#include "common/store.h"

namespace xov {

// Sets the first ni x nj pixels (columns x rows) of frame f to 0.
void clear_area(const Pics& p, int f, int ni, int nj);

// Sets columns i1..i2 of rows j1..j2 of frame f to v, within the first
// ni x nj pixels.
void fill_rect(const Pics& p, int f, int ni, int nj, int i1, int i2, int j1, int j2, std::int32_t v);

// Sets to v every pixel (i, j) of the first ni x nj pixels of frame f with
// (i - i0)^2 + (j - j0)^2 < r^2.
void mask_disc(const Pics& p, int f, int ni, int nj, int i0, int j0, float r, std::int32_t v);

}  // namespace xov
