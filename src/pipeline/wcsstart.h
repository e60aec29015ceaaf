// The start shift of a match from world co-ordinates: where the pixel
// (1,1) of a filter's reference picture falls in another frame.
#pragma once

namespace xov {

// The start shift of frame nb from the world co-ordinates of pixel (1,1)
// of filter nf's reference picture (ipar 2, `fwcspar`); ipar 1 says it is
// not available and changes nothing.
void wcsshift(int nb, int nf, int& ishift, int& jshift, int ipar);

// The start shift of a match of the reference stars in `refobj` onto frame
// nb, in wcsshift's form (where pixel (1,1) falls): where the world
// co-ordinates of filter nf's reference picture put the middle of those
// stars, less that middle, plus one.  A filter turned against
// the reference one moves its pixels the less the nearer they lie to
// where the shift is taken: taken at pixel (1,1) of a chip 4096 rows long
// and turned 0.6 degrees, the start was 40 pixels off at the far rows and
// the match of a chip whose stars lay there failed.  Without stars,
// wcsshift's.
void wcsshift_stars(int nb, int nf, int& ishift, int& jshift);

}  // namespace xov
