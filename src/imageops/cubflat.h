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
// j1..j2 (either 0: asked), smoothing length n (0: asked), polynomial
// degree of "pflt" (outside 1 to 5: asked).  Always done.
bool cubflat(int nfr, int j1, int j2, int n, int mode, const Pics& p, int degree = 0);

// The question for the degree of the polynomial row fit ("pflt", at the
// command prompt and in mfo): 1 to 5, `degree` offered and replaced by the
// answer; a degree outside 1 to 5 is refused with a line and asked again.
// False at an end of input.
bool ask_pflt_degree(int& degree);

}  // namespace xov
