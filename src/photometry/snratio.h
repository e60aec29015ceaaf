// The signal-to-noise ratio of a sum of `counts` over `area` pixels whose
// sky has the noise `zsig` per pixel.  A sky without noise (a simulation,
// a test frame) is a legal sky: light above it stands out beyond any ratio
// a file writes (kSnNoNoise), none stands out by 0.
#pragma once

#include <algorithm>
#include <cmath>

namespace xov {

inline constexpr float kSnNoNoise = 999.9f;

inline float signal_to_noise(float counts, float area, float zsig) {
    const float den = std::sqrt(std::max(area, 0.0f)) * zsig;
    if (den > 0.0f) return counts / den;
    return counts > 0.0f ? kSnNoNoise : 0.0f;
}

}  // namespace xov
