// Geometric transforms of one frame: block shrinking ("shk"), resampling by
// a real factor ("shr"), mirrors ("mirj", "miri"), quarter and half turns
// ("r90", "r90c", "r180"), the transpose, shifts by whole or fractional
// pixels ("shif", "shtr", "isht") and rotation about a point ("rot").
// Frame numbers of 0 are asked for; every routine reports done.
#pragma once

#include "common/store.h"

namespace xov {

// "shk": factor x factor blocks summed and scaled (factor 0: ask factor and
// scale; a factor from the command line takes the scale 1, the block mean).
bool shrinki(int nfr, int factor, const Pics& p);

// "shr": the picture resampled by the factor about pixel (0, 0) (0: ask).
bool shrink(int nfr, float factor, const Pics& p);

// "miri" (mode 1, rows reversed) and "mirj" (mode 0, columns reversed).
bool mirror(int nfr, int mode, const Pics& p);

// "r90" (mode 0), "r90c" (mode 1), "r180" (mode 2).
bool rot90(int nfr, int mode, const Pics& p);

// The transpose: pixel (i, j) goes to (j, i).
bool transp(int nfr, const Pics& p);

// How a picture follows the last match: as the commands place it (its
// shift alone; a rotation is reported and left out), or as the survey
// pipeline places its position lists (the whole transform, its rotation
// included).
enum class MatchPlacing { shift_only, whole_transform };

// "shif" (mode 0: the shift given, asked when both parts are below
// 0.00001), "shtr" (mode 1: the negated shift of the last match) and
// "isht" (mode 2: the same in whole pixels).  New F(i + sx, j + sy) =
// old F(i, j).  Modes 1 and 2 place the picture as `placing` says.
bool shiftp(int nfr, float sx, float sy, const Pics& p, int mode,
            MatchPlacing placing = MatchPlacing::shift_only);

// "rot": rotation by angle degrees (clockwise positive) about (x0, y0).
bool rotate(int nfr, float x0, float y0, float angle, const Pics& p);

}  // namespace xov
