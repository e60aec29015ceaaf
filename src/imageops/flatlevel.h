// The one rule of the flattenings that divide a picture by a level taken
// from the picture itself (by blocks, rows, columns, or along rows): a
// level that is not clearly above 0 against the noise of the pixels it
// comes from cannot be divided by.  On a sky-subtracted picture the levels
// are 0 give or take their noise, and their ratios would blow lines up or
// wipe them out.
#pragma once

#include <algorithm>

namespace xov {

// Levels from this many sigmas of the pixels' noise up are clearly above 0.
inline constexpr float kClearLevelSigmas = 5.0f;

inline bool clear_level(float level, float noise) {
    return level > 0.0f && level > kClearLevelSigmas * std::max(noise, 0.0f);
}

}  // namespace xov
