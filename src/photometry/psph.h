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

// The net peak from which an object takes the sinc path: cplx per cent of
// the room between the saturation level adusat (the frame's: its SATURATE
// card where it has one, photsat.h) and a working level below
// the backup sky bsky.  That level was half the backup sky (500 on a sky
// of 1000), which moved the limit with the sky's level (at 30,000 stars of
// S/N 11 took the sinc path, and the copy's centring wandered off them);
// it is the frame's read with its sky at kRatioSky (numeric/skyratio.h):
// half of kRatioSky below the sky, so that the same pixels and saturation
// level shifted by a constant give the same limit, and a sky of 1000 the
// limit it always had.
float sinc_peak_limit(float cplx, float adusat, float bsky);

// The per-object tables of the last "psph" (rad: 1 for an object measured
// on the shifted copy, else 0).
const CrowdTables& psphtables();

// The command: nfr holds the frame and the diameter as argument 4
// (argument 3 with the name "n"); strf the name, tcomment the comment, as
// typed (blank: asked); ipart the mode code; first_diameter the diameter
// offered before any is typed.  Always done.
bool sapdri(std::array<int, 4> nfr, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p,
            int first_diameter = kFirstDiameter);

}  // namespace xov
