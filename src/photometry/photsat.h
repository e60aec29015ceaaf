// The saturation level of a frame as the photometry reads it: the level
// that a reference star's peak must stay below and from which an object is
// classed as saturated.
#pragma once

#include "common/header.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "common/xovarm.h"

namespace xov {

// The level above which a pixel value of frame nfr is saturated: the
// frame's SATURATE card when its header gave one, else adusat.  The card
// names the value at which saturation sets in, so a pixel at that value is
// saturated and the level is half a unit below it.  The survey pipeline
// sets adusat from each chip's card (with its margin, or the level the
// user gave), so inside it adusat is the level.  A test against the sky's
// own level ("adusat" on a sky of 33,000 would call every star saturated)
// never stands in for it.
inline float phot_saturation(int nfr) {
    if (pipeparm.itqspipe == 1) return xovarm.adusat;
    const float card = nfr >= 1 && nfr <= kMaxFrames ? fitspar.saturate(nfr) : 0.0f;
    return card > 0.0f ? card - 0.5f : xovarm.adusat;
}

}  // namespace xov
