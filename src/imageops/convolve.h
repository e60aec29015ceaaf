// A picture convolved with a kernel held in another frame ("conv"), and a
// smoothed picture given back the noise of a raw exposure ("addn").
#pragma once

#include "common/store.h"

namespace xov {

// "conv": picture frame pf, kernel frame kf_, result frame rf (0s: asked).
// The kernel's window is square, of side 2c+1 with c = nii(kernel)/2,
// centred on each pixel and not mirrored; kernel places beyond the
// kernel's picture and picture places beyond the picture count as 0.  The
// sum is exact and divided by the sum of all the kernel's pixels, then
// rounded half away from zero.  Blank pixels are no data: a blank picture
// pixel stays blank, a window holding blanks takes its valued pixels
// divided by the kernel's sum less the kernel values on the blanks (blank
// when nothing is left), and a blank kernel pixel counts as 0.  The result
// may be the picture or the kernel frame.  Always done.
bool convolve(int pf, int kf_, int rf, const Pics& p);

// "addn": frame f (0: asked).  Always done.
bool addnoise(int f, const Pics& p);

}  // namespace xov
