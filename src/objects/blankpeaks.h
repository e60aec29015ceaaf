// Peaks beside pixels without data (blank ones, and inside the pipeline a
// chip's empty area): the finders judge a peak from its pixels with a
// value.  A blank pixel holds no light: in a candidate's core it counts as
// the background, and light rising across a blank neighbour belongs to an
// object beyond it, not to a peak here.
#pragma once

#include "objects/engines.h"

namespace xov {

// Whether the pixel at (i, j), a peak among its neighbours with a value,
// is outshone across a blank neighbour: the pixel beyond it, two steps
// away in the same direction, is brighter (at least as bright with
// `strict`).  The light then rises through the blank pixel; the pixel is
// the wing of an object beyond it (a star's other side across a blank
// column), not a peak.  A star's own peak beside a blank pixel has fainter
// pixels beyond it and stays a peak.  The pixels beyond must lie in the
// picture's frame (the neighbours always do).
bool outshone_across_blank(const SearchPicture& s, int i, int j, bool strict);

// Whether one of the 8 neighbours of (i, j) holds no data.
bool blank_beside(const SearchPicture& s, int i, int j);

// The core level B and the level S of the 7 x 7 box outside the core, for
// a candidate whose box holds pixels without data, each from the pixels
// that hold data.  B is the weighted sum of the core's pixels with data (1
// for the centre and the side neighbours, 1/2 for the diagonal ones) over
// 7, wcore their weight, to be completed by core_with_background once the
// background is known.  S is taken as the whole box takes it ((S7 - 7 B) /
// 42: the 40 pixels outside the core and half of each diagonal neighbour),
// a pixel without data there standing at the mean of the box's pixels with
// data outside the core.  Without a blank pixel both are those of the
// whole box.  False when too little of the core holds data (a lone pixel
// amid blanks cannot be told from a hit) or nothing outside it does.
bool core_levels_data(const SearchPicture& s, int i, int j, float& b, float& sout, float& wcore);

// The core level of a candidate whose core pixels with data weigh wcore
// (of 7) and sum to 7 b: a blank pixel holds no light, so it counts as the
// background g.  A star beside a blank pixel keeps nearly all its level;
// the sky's noise beside one is not judged from fewer pixels, where it
// would stand out more often.
float core_with_background(float b, float wcore, float g);

}  // namespace xov
