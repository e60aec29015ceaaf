// Colour-term correction of two frames of one field taken in two filters:
// every pixel of a frame is scaled by a factor taken from a colour map, the
// ratio of the two frames smoothed by the 3 x 3 box mean.  No command word
// calls cc1 or cc2.
#pragma once

#include "common/store.h"

namespace xov {

// The colour map of frame nfr over frame nfr2 into frame nres (which takes
// nfr's picture size): value(nfr) * scal / value(nfr2) truncated, or 1
// where value(nfr2) is below ic (or 0) or the ratio exceeds 32767 in size.
// ic 0 and scal 0 are asked.  A frame equal to the scratch frame is taken
// without the scratch question.  False at an end of input.
bool cmap1(int nfr, int nfr2, int nres, float scal, int ic, const Pics& p);

// The sky level of frame nfr for the map's scale: the mean of the modes of
// rows nii/3 and 2 nii/3 (pstat, which cuts a row number beyond the
// picture to its last row).
float colour_sky(int nfr, const Pics& p);

// cc1: frames nfr1 and nfr2 (0: asked) corrected through the colour map
// built in frame nfrc (0: the frame before the scratch frame).
// c1 != 0: nfr1 * 10^(-0.4 c1) / 1000 * map; c2 != 0: nfr2 * 10^(-0.4 c2)
// * 1000 / map where the map is positive.  Always done.
bool cc1(int nfr1, int nfr2, int nfrc, const Pics& p);

// cc2: as cc1, the frames aligned by a real shift before each map is made;
// nfr1 * (map / 1000)^c1 and nfr2 * (map / 1000)^c2 where the map is
// positive.  Always done.
bool cc2(int nfr1, int nfr2, int nfrc, const Pics& p);

}  // namespace xov
