// Catalogue bright stars on and near a frame's picture: the list
// `bstarxy` with a quick-mask radius for each star.  The command "get*".
#pragma once

namespace xov {

// Asks the catalogue service for the stars around the picture of frame
// |nfrt| (a negative nfrt asks the search radius and takes stars at any
// distance), keeps the first 20 on or near the picture in `bstarxy`.
// igetstar: 1 Tycho-2, 2 USNO-B1.0, other values no stars.  Always done.
bool usnodri(int nfrt, int kf, float bsmag1, float bsmag2, int igetstar);

// The quick-mask radius (pixels) of a star of catalogue magnitude m.
float qkmaskrad(float m);

}  // namespace xov
