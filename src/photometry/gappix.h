// The gap-pixel file (.gpx) of "appg": for every object of a list, how
// many pixels of the transformation mask in frame 2 are gaps, missing or
// double inside its isolation aperture and inside the largest aperture.
// Mask codes: 100 or more a double pixel, exactly -50 a gap pixel, -100 or
// less a missing pixel; any other value is not counted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// Adds 1 to n when the squared distance r2 is at most the squared limit.
void checkids(float r2, float limit2, int& n);

// The file name: the photometry file name up to its first "." (of its last
// path component), and ".gpx": field.phm and field.phm.3 give field.gpx.
std::string gpxname(std::string_view name);

// Writes the gap-pixel file for list nfr (its objects' list positions and
// count from objcat) with the centres reali, realj and isolation apertures
// ids (object n at [n - 1]), the photometry file name, the run's comment
// and the aperture diameters iap1(1..nap) of the first measuring pass
// (aperture k at [k - 1]), reading the mask from frame 2 of p.  Refuses
// list 2 and an empty frame 2 with a message.
void savegappix(int nfr, const Pics& p, std::string_view name, std::span<const float> reali, std::span<const float> realj,
                std::span<const int> ids, std::string_view comment, int nap, std::span<const int> iap1);

}  // namespace xov
