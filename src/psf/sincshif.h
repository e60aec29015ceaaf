// Sub-pixel shifts of a frame by tapered sinc interpolation: the whole
// frame ("sshi") or a square window around a point.  The I pass writes the
// scratch frame; the J pass writes the shifted frame back.
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// The kernel of the PSF tools: a shift, the zero spacing nscale and the
// length isincf in; the centre tap is2, the whole-pixel part ish and the
// weights sinc(0..isincf-1) out; prints the normalisation line.
void makesinc(float shift, int nscale, int isincf, int& is2, int& ish, std::span<float> sinc);

// Shifts frame nfr (asked when not a valid frame) by xsht along I and ysht
// along J; when both are below 1e-7 the shifts are asked for, the last
// shifts used being the defaults.  Sets the changed flag.  Always done.
bool sincshif(int nfr, float xsht, float ysht, const Pics& p);

// The shift of sincshif on a work frame its caller has filled (the scratch
// frame included), without questions: shifts below 1e-5 leave an axis as
// it is.
void sinc_shift_work(int nfr, float sx, float sy, const Pics& p);

// Shifts the square of half-width nps around (i0, j0) of frame nfr by
// (xsh, ysh), cut to the picture; every other pixel of the frame keeps its
// value.  No prompts.
void psincshif(int nfr, float xsh, float ysh, int i0, int j0, int nps, const Pics& p);

}  // namespace xov
