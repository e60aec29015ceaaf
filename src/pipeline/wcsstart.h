// The start shift of a match from world co-ordinates: where the pixel
// (1,1) of a filter's reference picture falls in another frame.
#pragma once

namespace xov {

// The start shift of frame nb from the world co-ordinates of pixel (1,1)
// of filter nf's reference picture (ipar 2, `fwcspar`); ipar 1 says it is
// not available and changes nothing.
void wcsshift(int nb, int nf, int& ishift, int& jshift, int ipar);

}  // namespace xov
