// The bleeding trails of a filter's own saturated stars, as the photometry
// of every filter of a chip meets them: the chip's list comes from the
// position reference (or the finding image), whose trails may be shorter
// or lie elsewhere, so entries of that list can fall on this filter's
// trails where the reference shows plain sky.
#pragma once

#include <span>
#include <utility>

#include "common/store.h"

namespace xov {

// Pixels within this many of a trail's bright ones still hold its spilt
// charge: its last, partly filled wells and their neighbours.
inline constexpr int kTrailEdge = 2;

// The trails of the saturated stars of frame 1 (its own pixels, before
// the stages repair them; saturation level sat), away from the stars'
// cores, are remembered as pixels without data (keep_marked): an entry on
// one is kept under its number without a magnitude in this filter, no
// sky is taken from one, and no entry is re-centred onto one.  A core is
// the star itself: the pixels within 3 of one (the rule by which a
// saturated star placed from elsewhere is found listed) stay measurable.
// The cores are those the finder takes from the pixels (saturated_cores)
// and the places `known` of the chip's saturated stars on this filter's
// grid (its saturated-star list, the catalogue's included: two stars close
// on one column may show one core) that have a star's wings beside their
// saturated run (an entry up a trail has the sky beside it).  Returns the number of cores.
int keep_trails(float sat, const Pics& p, std::span<const std::pair<int, int>> known = {});

}  // namespace xov
