// Checks of a chip read by the pipeline: the empty-chip test, the
// saturation level, blank pixels, the raw-count test, and the copy of frame 1's header values into the
// per-filter tables.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

enum : int { kChipHasData = 1, kChipEmpty = 2 };

// Whether frame nfr holds data: outcome kChipHasData (flag 0) at its first
// pixel above 1, wherever it lies (a chip covered only in part holds its
// data anywhere); otherwise kChipEmpty (flag 1) with the two-line message,
// which counts every pixel of the picture.
int chzeros(int nfr, const Pics& p, int& flag);

// The saturation level for masks and finding from the frame's SATURATE
// value and the pipeline's adusatpipe (a negative value overrides).
void getadusat(float& level, float saturate, float adusatpipe);
// The log line that names a chip's saturation level (getadusat's) and
// where it came from: adusatpipe, the SATURATE card, or the default for a
// chip without one.
void say_saturation(float level, float saturate, float adusatpipe);

// The saturation value every step of the pipeline takes for a chip whose
// header gives `saturate`: that value, or, for a chip without SATURATE (0
// or below), |adusatpipe| when adusatpipe is negative, else getadusat's
// level for a missing value.
float satvalue(float saturate, float adusatpipe);

// Blank pixels of frame nfr (read as INT_MIN) become 0, a bad pixel for
// the pipeline's masks.  Returns their number.  For frame 1, the working
// chip, the pixels without data are remembered (keep_nodata).
long long blankpixels(int nfr, const Pics& p);

// Whether frame nfr holds raw counts: the sky (the median of its nonzero
// pixels, sampled every fourth pixel of every fourth row) at least two of
// its deviations (median less the 16th percentile) above the bad-pixel
// limit 2.  Otherwise the chip `chipname` is refused with one line.
bool chkrawsky(int nfr, std::string_view chipname, const Pics& p);

// Whether the chip `chipname` read into frame nfr holds data the pipeline
// can measure: not empty (chzeros) and raw counts (chkrawsky); each test
// says why not with its line.
bool chipholdsdata(int nfr, std::string_view chipname, const Pics& p);

// Copies frame 1's header values into filter slot k (1 to 10) of the
// per-filter tables, with `name` as its photometry name.  A slot outside
// 1 to 10 is refused with a message; false then.
bool smspars(int k, std::string_view name);

}  // namespace xov
