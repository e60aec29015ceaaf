// The value from which a pixel counts as saturated: it then carries no
// level of the sky and stays out of modes, skies and fits.
#pragma once

#include <cstdint>
#include <limits>

#include "common/header.h"
#include "common/rounding.h"
#include "common/store.h"
#include "common/xovarm.h"

namespace xov {

// The frame's SATURATE when its header gave one, else the parameter
// adusat, less 50 as for "near saturation" elsewhere; none (the largest
// value) when neither gives a level above 0.
inline std::int32_t saturation_limit(int f) {
    const float header = f >= 1 && f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    const float level = header > 0.0f ? header : xovarm.adusat;
    if (!(level > 0.0f)) return std::numeric_limits<std::int32_t>::max();
    return trunc_int(level - 50.0f);
}

}  // namespace xov
