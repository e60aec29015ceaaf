// "cpap" and "cpat": two photometry runs of the same objects compared in
// SAOimage, only the objects whose aperture changed drawn.
#pragma once

#include <span>
#include <vector>

namespace xov {

// The numbers (from 1) of the objects whose radii differ by more than 0.5
// pixel, in object order, at most 1000 ("  ++ max array size for dif
// reached (1000)" when more would follow).
std::vector<int> changed_apertures(std::span<const float> rad1, std::span<const float> rad2);

// The comparison of frame nfr; ipar 0 ("cpap") and 1 ("cpat") alike.
// Always done.
bool compaper(int nfr, int ipar);

}  // namespace xov
