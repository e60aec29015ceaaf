// Two exposures of one field, the second shifted by whole pixels: cosmic
// rays cleaned by comparing them ("clcr"), and their signal-weighted
// average ("wtav").
#pragma once

#include <cstdint>

#include "common/store.h"

namespace xov {

// "clcr": frames f1 and f2 (0: ask); the shift is asked.  Always done.
bool clcos(int f1, int f2, int mode, const Pics& p);

// "wtav": frames f1 and f2 (0: ask) into frame res (outside 1..kf-1:
// ask); the shift is asked, or taken from the last match inside the
// survey pipeline.  Always done.
bool combine2(int f1, int f2, int res, const Pics& p);

// The sky and noise of each frame that the last "wtav" measured, and the
// first frame's saturation.
struct PairSkies {
    float b1 = 0.0f, s1 = 1.0f, b2 = 0.0f, s2 = 1.0f;
    std::int32_t sat1 = INT32_MAX;
};
extern PairSkies last_pair_skies;

// Inside the pipeline the average of two filters is the image objects are
// found on.  A pixel that the first frame gives alone (its partner holds
// no data, lies off the second frame or is bad in the second filter's
// mask) is noisier than an average of two by about the square root of two,
// and a search judged by the average's noise would take its noise peaks
// for objects: its departure from the sky is scaled to the noise of the
// average instead.  Saturated pixels stay as they are.
std::int32_t alone_in_average(std::int32_t a, const PairSkies& k);

}  // namespace xov
