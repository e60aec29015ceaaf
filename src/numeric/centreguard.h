// When a centre measured from the light around a start position stands for
// the object there.  A first moment weighs each pixel by its excess over
// the sky; where the aperture holds next to no net light (a blank-sky
// place, a very faint object) those weights nearly cancel and the moment
// runs off, as far as outside the picture.  So a measured centre is taken
// only where its aperture's net counts stand clearly above their noise
// from the sky, and only where it stays within the aperture's radius of
// the start and on the picture; elsewhere the object keeps its start.
#pragma once

namespace xov {

// Net counts above this many times their noise from the sky carry a centre.
inline constexpr float kCentreSnr = 3.0f;

// Whether the net counts `net` of an aperture of npix pixels, on a sky whose
// noise is zsig per pixel, are light enough to centre on: above 0 and above
// kCentreSnr times zsig * sqrt(npix).  Counts that are not a finite number
// are not.
bool centre_light(float net, float zsig, float npix);

// Whether (x, y) may be the centre of the object started at (io, jo) with an
// aperture of diameter d: no farther from the start than the aperture's
// radius as its chord table draws it (pixel centres up to sqrt(d^2 + 1)/2
// off), and on the picture of ni x nj pixels (pixel l covers l - 0.5 to
// l + 0.5, so the nearest pixel is one of the picture's).
bool centre_near(float x, float y, int io, int jo, float d, int ni, int nj);

// The offsets (dx, dy) of a centre measured from (io, jo) through an
// aperture of diameter d and npix pixels holding the net counts net, on a
// sky of noise zsig: kept where centre_light and centre_near allow them,
// otherwise set to 0 (the start).  Returns whether they were kept.
bool keep_centre_offsets(float net, float zsig, float npix, float d, int io, int jo, int ni, int nj, float& dx, float& dy);

}  // namespace xov
