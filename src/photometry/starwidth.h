// The width of a measured object against the width of the frame's stars:
// what tells a star from a cosmic-ray hit (a pixel or two, all of its
// light in its peak) and from a galaxy (its light spread far beyond its
// peak) among the bright objects a reference star is taken from.
#pragma once

#include <span>
#include <vector>

#include "photometry/phottable.h"

namespace xov {

// The width of object n in pixels: the square root of its light within
// aperture kWidthAperture (its isolation aperture when that is smaller)
// over its net peak, the side of the square its light would fill at the
// level of its peak (about 3.8 for a star of FWHM 3.5, 1 for a one-pixel
// hit).  0 when it cannot be formed (no magnitude, no peak).  The
// aperture holds nearly all of a star's light at the smallest aperture
// settings.
inline constexpr int kWidthAperture = 6;
float peak_width(const PhotTable& t, int n);

// The typical width of the objects objs whose peak with its sky stays
// below the saturation level sat (a clipped star's flat top makes it
// wider): their upper median, so that of a hit and a star the star sets
// it.  0 when no width can be formed.
float typical_width(const PhotTable& t, std::span<const int> objs, float sat);

// Whether a width is that of the stars whose typical width is given:
// within a factor kStarNarrow to kStarWide of it.
inline constexpr float kStarNarrow = 0.6f, kStarWide = 1.4f;
inline bool star_width(float w, float typical) { return typical > 0.0f && w >= kStarNarrow * typical && w <= kStarWide * typical; }

// For each object of cands: 1 when its width is that of the stars among
// them (typical_width of cands), else 0.
std::vector<char> star_widths(const PhotTable& t, std::span<const int> cands, float sat);

}  // namespace xov
