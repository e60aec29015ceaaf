// Whether the sky measured in a ring around an object can be its sky.
//
// A ring sky is the object's sky whatever its level or its noise against a
// frame-wide figure: the row sky of a frame whose middle is a big galaxy is
// the galaxy's light, not the sky of a star in a clean corner; on a
// galaxy's nucleus the ring's light, and its spread, are the object's local
// background; and on a sky at or below 0 a fraction of the level asks
// nothing sensible.  A ring fails only when too few pixels remain behind
// its statistics after the estimator's clipping of stars and bad pixels
// (a ring cut away by the picture's edge or by blank pixels), or when its
// figures are no numbers.  The frame-wide back-up sky stays for rings that
// fail.
#pragma once

#include "numeric/ringsky.h"
