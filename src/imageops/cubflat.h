// Rows smoothed by a running median along I ("lmed"), or flattened by it
// ("lflt") or by a polynomial fitted to it ("pflt").
#pragma once

#include <cstdint>

#include "common/store.h"

namespace xov {

// The running median of n values (odd) along a row: out[i] is the median
// of row[i .. i + n - 1] for i = 0 .. count - 1.
void running_median(const std::int32_t* row, int n, int count, std::int32_t* out);

// "lmed" (mode 2), "lflt" (mode 1), "pflt" (mode 0) on frame nfr, rows
// j1..j2 (either 0: asked), smoothing length n (0: asked).  Always done.
bool cubflat(int nfr, int j1, int j2, int n, int mode, const Pics& p);

}  // namespace xov
