// Cosmic-ray maps from two exposures of one field compared pixel by pixel
// through their ratio: with global statistics ("cr2o") or with the
// statistics of small boxes around each pixel as well ("crm2").
#pragma once

#include "common/store.h"

namespace xov {

// "cr2o": searched frame f1 and comparison frame f2 (0s: asked); the map
// frame, shift, background method and threshold are asked.  Always done.
bool clcosa(int f1, int f2, int mode, const Pics& p);

// "crm2": the same with local boxes of boxi by boxj pixels (even sizes act
// as the next odd size).  Always done.
bool clcosb(int f1, int f2, int boxi, int boxj, int mode, const Pics& p);

}  // namespace xov
