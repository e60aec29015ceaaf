// The objects a picture holds, seen along its rows, and what they allow the
// flattenings that take a picture's level from the picture itself: a
// running median along the rows keeps an object only when it is much
// longer than the object is wide, and a block's mode is its sky only when
// the block is much larger than the objects in it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/store.h"

namespace xov {

// Saturated pixels (at or above sat) and blank ones carry no level of the
// row: they are marked in `bad`, and in the row (ni values) they take the
// level of the good pixels beside them, straight across a run of them
// (the good pixel on the one side at a row's end).  False when the row has
// no good pixel.
bool bridge_bad_pixels(std::int32_t* row, int ni, std::int32_t sat, std::vector<char>& bad);

// The longest smoothing length of the running medians (odd).
inline constexpr int kLongestSmoothing = 499;

// The width along I of the widest object of frame f's picture: the longest
// run of pixels of a row more than 2 sigmas of the picture's noise above
// the row's smooth level (a polynomial of the third degree fitted to the
// row without what stands above it; a slope or a curve of the sky is
// part of it, a galaxy is not), runs less than three pixels apart joined,
// that holds a pixel more than 5 sigmas above it or a saturated one; runs
// that reach the row's first or last pixel are left out.  0 when there is
// none.
int widest_object(const Pics& p, int f);

// The smoothing length a row flattening offers for objects of the given
// width: the longest, when it is at least five times the width; else 0
// (none keeps them).
int offered_smoothing(int widest);

// The block size the block flattening offers for objects of the given
// width, blocks of 3 to `most` pixels being possible: 41, or three times
// the width when that is larger, but not above `most`; 0 (none) when three
// times the width is above `most`.
int offered_block(int widest, int most);

}  // namespace xov
