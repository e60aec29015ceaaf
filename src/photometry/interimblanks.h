// Blank pixels of the interim copy of "psph": the sinc shift weighs every
// pixel along its kernel, and one blank pixel among them made the whole
// shifted box blank, so that the object had no light left.  Blank pixels
// are no data: before the shift they hold a stand-in taken from the
// object's valued pixels, and after it the pixel their content went to is
// blank again, so that the photometry leaves it out and takes its light
// from the object's own profile (and marks the object).
#pragma once

#include <utility>
#include <vector>

#include "common/store.h"

namespace xov {

// The places (i, j) of the blank pixels of the nii x njj picture of frame
// f, each now holding a stand-in for the object centred at (cx, cy) of the
// picture: the light of the point opposite it through the centre (between
// valued pixels holding at least half its weight), at most the largest
// light pixel_light (blanklight.h) gives it; elsewhere the light
// pixel_light gives it (the sky alone where it gives none).  A stand-in
// below the light of a round object (the mean of a core pixel's
// neighbours) moved the centre the shift is centred on by a quarter of a
// pixel.
std::vector<std::pair<int, int>> fill_interim_blanks(const Pics& p, int f, int nii, int njj, float sky, float cx, float cy);

// Whether some blank pixel of the nii x njj picture of frame f within
// `radius` of (cx, cy) lies in a wider area without data (fewer than
// kMinNeighbours of its 8 neighbours valued); asked before the stand-ins
// are put in.
bool wide_blanks_near(const Pics& p, int f, int nii, int njj, float cx, float cy, float radius);

// Blanks the copy again after its box (ic - half .. ic + half, jc - half
// .. jc + half) was shifted by (xsh, ysh): the pixel of the box nearest to
// where a blank pixel's content went with the shift (blanking all four it
// overlapped left a star with blanks beside its peak a core of blank
// pixels, and its profile took a third of its light away), and every
// blank pixel outside the box at its own place.
void reblank_interim(const Pics& p, int f, int nii, int njj, const std::vector<std::pair<int, int>>& blanks, int ic, int jc, int half,
                     float xsh, float ysh);

}  // namespace xov
