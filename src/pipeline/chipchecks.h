// Checks of a chip read by the pipeline: the empty-chip test, the
// saturation level, and the copy of frame 1's header values into the
// per-filter tables.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

enum : int { kChipHasData = 1, kChipEmpty = 2 };

// Samples frame nfr on a grid from pixel (200, 200) in steps of 50; a
// direction under 400 pixels at the middles of bands of about 50 pixels
// instead, so that a chip of any size is sampled.  Outcome kChipHasData
// (flag 0) at the first sample above 1; otherwise kChipEmpty (flag 1) with
// the two-line message.
int chzeros(int nfr, const Pics& p, int& flag);

// The saturation level for masks and finding from the frame's SATURATE
// value and the pipeline's adusatpipe (a negative value overrides).
void getadusat(float& level, float saturate, float adusatpipe);

// Copies frame 1's header values into filter slot k (1 to 10) of the
// per-filter tables, with `name` as its photometry name.  A slot outside
// 1 to 10 is refused with a message; false then.
bool smspars(int k, std::string_view name);

}  // namespace xov
