// The sharp-spike test shared by the finders and the list cleaning: a
// cosmic-ray hit or hot pixel stands so far above the base level that
// its neighbours look low next to it.
#pragma once

#include "common/store.h"

namespace xov {

// The neighbours of the pixel of frame nfr at (ic, jc) judged by the cut
// of numeric/sharpcut.h (background `level` with its noise, divisor d):
// side and diag receive the low side and the low diagonal neighbours.  A
// neighbour beyond the picture reads the nearest pixel inside it; a blank
// one is never low.
void sharp_counts(const Pics& p, int nfr, int ic, int jc, float level, float noise, float d, int& side, int& diag);

// The verdict of the list cleaning: at least one low side neighbour and
// at least two low diagonal ones.
inline bool sharp_object(int side, int diag) { return side >= 1 && diag >= 2; }

}  // namespace xov
