// One object listed twice, as the photometries of a list judge it: each
// object is measured once, and no object is masked against its own second
// entry (the rule itself: objects/onestar.h).
#pragma once

#include <span>

#include "common/photparm.h"
#include "objects/onestar.h"
#include "photometry/partialpix.h"

namespace xov {

// Entries 1..n at [k - 1]: cx, cy their measured centres, li, lj their
// list pixels, sky and noise their sky and its sigma; entries marked in
// `skip` (not measured: off the picture, without data) are no other's
// twin.  judge_twins within the centroid circle's radius (napcen / 2),
// the light's centre from photcen without a neighbour mask and with the
// entry's sky; napcen, itercen and censtep are those of parm.
TwinMarks find_twins(int n, std::span<float> cx, std::span<float> cy, std::span<const int> li, std::span<const int> lj,
                     std::span<const char> skip, std::span<const float> sky, std::span<const float> noise, const FrameView& f,
                     const PhotParm& parm);

// The line that gives the count of entries kept without a measurement
// (nothing for none).
void say_twins(int count);

}  // namespace xov
