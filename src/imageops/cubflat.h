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
// j1..j2 (either 0: asked), smoothing length n (0: asked; the longest is
// offered where the picture's objects allow it, else none), polynomial
// degree of "pflt" (outside 1 to 5: asked).  Always done.
bool cubflat(int nfr, int j1, int j2, int n, int mode, const Pics& p, int degree = 0);

// The smoothing or flattening itself, with every value given: rows j1..j2
// of frame nfr (cut to its picture) with the smoothing length n (odd, 3 to
// 499), the polynomial degree (1 to 5) of "pflt", and for "lmed" the
// result frame res (checked by the caller), which takes the picture's
// size.  A row whose level or divisor is not clearly above 0 against its
// noise is left as it was (one line counts them).  Returns the number of
// rows smoothed or flattened.
int flatten_rows(int nfr, int j1, int j2, int n, int mode, int degree, int res, const Pics& p);

// The question for the degree of the polynomial row fit ("pflt", at the
// command prompt and in mfo): 1 to 5, `degree` offered and replaced by the
// answer; a degree outside 1 to 5 is refused with a line and asked again.
// False at an end of input.
bool ask_pflt_degree(int& degree);

}  // namespace xov
