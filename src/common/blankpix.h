// Blank pixels: a picture's pixels without a value (NaN, BLANK, ZBLANK)
// are read as the lowest 32-bit value.  They are no data: never part of
// an object, a sky, a statistic or a fit; arithmetic on a blank gives a
// blank; a written picture marks them so that they read back blank.  A
// value never becomes the marker: conversions hold values one above it
// (rounding.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace xov {

inline constexpr std::int32_t kBlankPixel = INT_MIN;

inline bool is_blank(std::int32_t v) { return v == kBlankPixel; }

// A blank pixel among reals (a section, a line sample or a sky sample
// copied as reals): the marker as a real.  The lowest value a pixel can
// hold, one above the marker, converts to the same real, so a sample of
// reals leaves both out alike.
inline constexpr float kBlankReal = -2147483648.0f;

// The n values at v with the blank ones taken out (the others close up in
// their order); returns how many are left.
inline int without_blanks(std::int32_t* v, int n) { return static_cast<int>(std::remove(v, v + n, kBlankPixel) - v); }

// The blank pixels of a picture of ni x nj pixels whose rows lie stride
// values apart.
inline long long count_blanks(const std::int32_t* base, std::size_t stride, int ni, int nj) {
    long long n = 0;
    for (int j = 0; j < nj; ++j) {
        const std::int32_t* row = base + static_cast<std::size_t>(j) * stride;
        for (int i = 0; i < ni; ++i) n += static_cast<long long>(row[i] == kBlankPixel);
    }
    return n;
}

// The line of a measurement whose pixels are all blank.
inline constexpr const char* kOnlyBlankPixels = "  *** only pixels without a value (blank) there: nothing measured ***";

}  // namespace xov
