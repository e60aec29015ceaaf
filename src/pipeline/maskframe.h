// Mask frames: a frame beside a picture holding 1 for a masked pixel and 0
// for a usable one.  The bad-pixel layer from the picture itself, the
// quick bleeding columns of the brightest catalogue stars, and the command
// "cmas".
#pragma once

#include <cstdint>
#include <string_view>

#include "common/store.h"

namespace xov {

// Marks of the pipeline's finding mask beside the plain 1: a pixel where
// the first finding filter holds no data is marked kMaskNoData; where the
// finding image takes the second filter's pixel alone there, it is marked
// kMaskSecondFills instead, which the search passes (it skips marks above
// 0 only) and the written mask file still marks bad (the first filter has
// no data there).
inline constexpr std::int32_t kMaskNoData = 2;
inline constexpr std::int32_t kMaskSecondFills = -2;

// The bad-pixel layer: a picture pixel between -2 and 2 (inclusive) is
// bad.  ixpic, ixmask: the first words of the picture's and the mask's
// frames (nu x nv each; they may be the same frame); niip x njjp the
// picture's size, niim x njjm the mask's (set to the picture's by ipar 0).
// ipar 0 builds a fresh mask over the picture's area; 1 adds the bad
// pixels to an existing mask, warning when the two sizes differ.
void createmask(const std::int32_t* ixpic, std::int32_t* ixmask, int nu, int nv, int niip, int njjp, int& niim,
                int& njjm, int ipar);

// Quick bleeding columns (rows on chips 3, 12 and 34) of the stars of
// `bstarxy` of magnitude 9 or brighter in mask frame nfr, for a chip of
// ni x nj pixels; cext the chip number as text; ipar 0 clears the mask
// first, 1 adds.
void qkbsmask(int ni, int nj, int nfr, std::string_view cext, const Pics& p, int ipar);

// "cmas": the bad-pixel mask of frame nfr1's picture into frame nfr2
// (asked when not a frame).  Always done.
bool mkmask(int nfr1, int nfr2, const Pics& p);

}  // namespace xov
