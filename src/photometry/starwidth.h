// The width and shape of a measured object against those of the frame's
// stars: what tells a star from a cosmic-ray hit (a pixel or two, all of
// its light in its peak), from a segment of a hot or bleeding column (a line
// one pixel wide, as much light per peak as a star has) and from a galaxy
// (its light spread far beyond its peak) among the objects a reference
// star is taken from.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "photometry/partialpix.h"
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
// wider): the widths of a frame's stars lie close together at the narrow
// end of what is not a point, while galaxies, knots and blends spread
// wider, so it is the middle of the narrowest group of widths within a
// factor kWidthCluster of each other that holds a tenth of them (at least
// 2, at most kWidthGroup); where no group holds 2, the upper median, so
// that of a hit and a star the star sets it.  0 when no width can be
// formed.
inline constexpr float kWidthCluster = 1.25f;
inline constexpr int kWidthGroup = 5;
float typical_width(const PhotTable& t, std::span<const int> objs, float sat);

// The typical width of the widths w (each above 0), by the rule above.
float typical_of(std::vector<float> w);

// Whether a width is that of the stars whose typical width is given:
// within a factor kStarNarrow to kStarWide of it.
inline constexpr float kStarNarrow = 0.6f, kStarWide = 1.4f;
inline bool star_width(float w, float typical) { return typical > 0.0f && w >= kStarNarrow * typical && w <= kStarWide * typical; }

// For each object of cands: 1 when its width is that of the stars among
// them (typical_width of cands), else 0.
std::vector<char> star_widths(const PhotTable& t, std::span<const int> cands, float sat);

// The shape of an object's light on the pixels: the second moments of its
// net light (the pixels less its sky) about its centre within a circle of
// 1.5 times its width (2 to 15 pixels), blank pixels left out.  size2 is
// the sum of the two axes' moments (about 2 sigma^2 + 1/6 for a Gaussian
// star of sigma, 0 for a one-pixel hit, 1/4 for a hit of two pixels);
// ellip 0 for a round object up to 1 for a line (a column segment, a hit of
// two or three pixels in a row, two stars together); off the distance of
// the light's centre from the given one.  Not valid where no net light is
// found.
struct PixelShape {
    bool valid = false;
    float size2 = 0.0f;
    float ellip = 1.0f;
    float off = 0.0f;
};
PixelShape pixel_shape(const FrameView& f, float x, float y, float sky, float width);
// Asks the cache for the pixels pixel_shape reads for an object at (x, y)
// of the given width: a hint, which changes nothing.  Objects taken in an
// order of their own lie anywhere on the picture; asked for a few objects
// ahead, their pixels arrive while the shapes before them are formed.
void prefetch_shape(const FrameView& f, float x, float y, float width);

// A shape narrower than the narrowest star a frame can hold (FWHM 1.5 px:
// size2 about 1): a hit of one to three pixels.
inline constexpr float kPointSize2 = 0.5f;
// The ellipticity a star's shape may have beyond the frame's typical one,
// and the least limit (stars a little trailed or on a pixel's edge).
inline constexpr float kEllipExcess = 0.2f, kEllipLeast = 0.4f;
inline float ellip_limit(float typical) { return std::max(kEllipLeast, typical + kEllipExcess); }
inline bool star_pixels(const PixelShape& s, float ellip_typical) {
    return s.valid && s.size2 >= kPointSize2 && s.ellip <= ellip_limit(ellip_typical);
}

}  // namespace xov
