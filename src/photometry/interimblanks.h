// Blank pixels of the interim copy of "psph": the sinc shift weighs every
// pixel along its kernel, and one blank pixel among them made the whole
// shifted box blank, so that the object had no light left.  Blank pixels
// are no data: before the shift they hold a stand-in taken from the
// object's valued pixels (blanklight.h), and after it the pixels their content went to are
// blank again, so that the photometry leaves them out and takes their
// light from the object's own profile (and marks the object).
#pragma once

#include <utility>
#include <vector>

#include "common/store.h"

namespace xov {

// The places (i, j) of the blank pixels of the nii x njj picture of frame
// f, each now holding the sky and the light pixel_light (blanklight.h)
// gives it for the object centred at (cx, cy) of the picture (the sky
// alone where it gives none).
std::vector<std::pair<int, int>> fill_interim_blanks(const Pics& p, int f, int nii, int njj, float sky, float cx, float cy);

// Whether some of the blank places (from fill_interim_blanks) of the
// nii x njj picture lie within `radius` of (cx, cy) in a wider area
// without data: fewer than kMinNeighbours of their 8 neighbours hold data.
bool wide_blanks_near(const std::vector<std::pair<int, int>>& blanks, int nii, int njj, float cx, float cy, float radius);

// Blanks the copy again after its box (ic - half .. ic + half, jc - half
// .. jc + half) was shifted by (xsh, ysh): every pixel of the box that a
// blank pixel's content overlaps after the shift, and every blank pixel
// outside the box at its own place.
void reblank_interim(const Pics& p, int f, int nii, int njj, const std::vector<std::pair<int, int>>& blanks, int ic, int jc, int half,
                     float xsh, float ysh);

}  // namespace xov
