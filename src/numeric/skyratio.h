// Tests against the sky read in units of the sky's noise.
//
// Several tests were first written as ratios of the sky level: "a peak
// above 2.5 times the sky", "the median less its square root", "a net peak
// above 3 times the sky".  They were set for a sky of about kRatioSky ADU,
// whose noise is its square root, and hold only there: on a sky of 0 they
// pass everything, on a sky of 30,000 nothing.  Here they keep what they
// ask on such a sky and are read in units of the frame's own noise, so
// that the same pixels shifted by a constant give the same answer.
#pragma once

#include <algorithm>
#include <cmath>

namespace xov {

// The sky the level ratios were set for.
inline constexpr float kRatioSky = 1000.0f;

// The level that stands for the sky in such a ratio: the sky whose noise,
// in the proportion of kRatioSky to its square root, is sig.  On a sky of
// kRatioSky whose noise is its square root it is the sky itself.  A ratio
// f of the sky becomes f * ratio_level(sig) ADU above (or below) it.
inline float ratio_level(float sig) { return std::sqrt(kRatioSky) * std::fabs(sig); }

// A sky measured without noise (a simulation, a test frame) still has the
// noise of its whole-ADU pixels, 1/sqrt(12) ADU: a test in units of the
// sky's noise reads sig as at least that, so that a pixel at the sky
// itself never stands above it.
inline constexpr float kWholeAduNoise = 0.2887f;
inline float least_noise(float sig) { return std::max(std::fabs(sig), kWholeAduNoise); }

}  // namespace xov
