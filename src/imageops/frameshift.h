// The whole-pixel shift between two exposures of one field, from their
// stars: what the two-frame commands offer for the shift question, since a
// shift that does not put the stars on each other makes every star a
// difference between the frames (a cosmic ray to clean, a pixel to
// replace) and wipes it out.
#pragma once

#include "common/store.h"

namespace xov {

// What the stars of two frames say of the shift between them.
enum class ShiftFound {
    shift,     // the shift that most pairs of peaks share
    no_stars,  // too few peaks in a frame: there is no star to lose
    no_match,  // peaks, but no offset that several pairs agree on
};

// The shift (di, dj) = position in frame f2 − position in frame f1 that
// brings the brightest peaks of f1 onto those of f2, within a quarter of
// the smaller picture side: the offset that most pairs of peaks share,
// well above any other.  di and dj are set only when it is found.
ShiftFound frame_shift(int f1, int f2, const Pics& p, int& di, int& dj);

}  // namespace xov
