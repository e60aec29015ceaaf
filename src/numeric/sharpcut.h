// The cut of the sharp-spike test: whether a neighbour of a peak is low
// enough for the peak to be a cosmic-ray hit or hot pixel rather than an
// object.  The finders, the list cleaning and the one-frame cosmic-ray
// map all judge neighbours by it.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/rounding.h"

namespace xov {

// A sharpness divisor of 1 or below (in size) would call every neighbour
// of every peak low: there is then no sharpness test.
inline bool sharp_test_runs(float rwd) { return std::fabs(rwd) > 1.0f; }

// The test of the neighbours of a peak P on a background `level` whose
// noise is `noise`, with the divisor d: the base lies the noise below the
// level (the level's square root only on a sky whose noise it is), and
// the step is t = nint((P - base) / d).  A neighbour is low when its value
// minus the base is at most t, and either it stands below the cut by more
// than its noise, or it holds no light (it lies within one and a half
// noises above the level).  A faint star's neighbours hold light: where
// the step lies only a few noises above them, their noise alone would put
// some below the plain cut and the star would pass for a hit.  A hit's
// neighbours hold none: where the cut lies within a few noises of the
// level (a large divisor, a faint hit) they count as the plain cut counts
// them, and above that the cut never falls below the band of the sky's
// noise that holds them.  So faint stars keep their neighbours and hits
// are as sharp as the plain cut finds them.
struct SharpCut {
    long long base = 0;
    long long step = 0;
    float noise = 0.0f;

    SharpCut(std::int32_t peak, float level, float sig, float d) : noise(std::fabs(sig)) {
        base = nint(level - noise);
        step = nint(static_cast<float>(static_cast<long long>(peak) - base) / d);
    }
    bool low(std::int32_t v) const {
        const long long e = static_cast<long long>(v) - base;
        if (e > step) return false;
        // Within the band of no light: the base lies one noise below the
        // level.
        const float f = static_cast<float>(e);
        return f <= 2.5f * noise || f <= static_cast<float>(step) - noise;
    }
};

}  // namespace xov
