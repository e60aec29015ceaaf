// Saturated stars of a position list: the several detections one
// saturated star gives are made into one object centred on the star's wings
// (satstar), and the pipeline's saturated stars that a list lacks are added
// to it (addsatstars).
#pragma once

#include "common/store.h"

namespace xov {

// Saturated stars of list nfr on frame nfr.  Objects whose pixel exceeds
// 90 % of iadu are centred, gathered within +-10 pixels into one object of
// code 0 each, and the list is sorted by J.  iadu is then lowered to 90 %
// (truncated) and every object above it is placed at the mean position of
// the pixels between two contour levels: with ibflag 1 iadu and 70 % of
// it, otherwise 70 % of iadu and 9 % of the way from the sky bkg up to
// that.  The list is left sorted by J.
void satstar(int nfr, const Pics& p, int& iadu, float bkg, int ibflag);

// Adds to list nfr, with code 1, each saturated star of the pipeline
// (`satstars`) inside the picture of frame nfr that no object of the list
// lies within 3 pixels of; one line per star added, then the total.  The
// list stays sorted by J; a full list stops the additions with the list's
// full message.
void addsatstars(int nfr, const Pics& p);

}  // namespace xov
