// Blank pixels: a picture's pixels without a value (NaN, BLANK, ZBLANK)
// are read as the lowest 32-bit value.  They are bad pixels: never part
// of an object, a sky or a fit.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace xov {

inline constexpr std::int32_t kBlankPixel = INT_MIN;

inline bool is_blank(std::int32_t v) { return v == kBlankPixel; }

// The n values at v with the blank ones taken out (the others close up in
// their order); returns how many are left.
inline int without_blanks(std::int32_t* v, int n) { return static_cast<int>(std::remove(v, v + n, kBlankPixel) - v); }

}  // namespace xov
