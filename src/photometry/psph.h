// Sinc-shifted stellar photometry ("psph"): the crowded-field photometry
// of a position list, except that an object whose peak reaches a
// threshold is copied with its neighbourhood into frame 2, shifted by sinc
// interpolation until its centre sits on a pixel centre, and measured
// there in whole-pixel apertures.  The reference stars and classes follow
// (without questions after the reference stars), and the .phm file tags
// the objects measured on the shifted copy.
#pragma once

#include <array>
#include <string_view>

#include "common/store.h"
#include "photometry/crowdphot.h"

namespace xov {

// The frame that holds the interim copy and its backup block.
inline constexpr int kInterimFrame = 2;

// The per-object tables of the last "psph" (rad: 1 for an object measured
// on the shifted copy, else 0).
const CrowdTables& psphtables();

// The command: nfr holds the frame and the diameter as argument 4
// (argument 3 with the name "n"); strf the name, tcomment the comment, as
// typed (blank: asked); ipart the mode code.  Always done.
bool sapdri(std::array<int, 4> nfr, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p);

}  // namespace xov
