// The median of every window of a padded section in constant time per
// pixel: the values are replaced by their ranks among the distinct values
// present, every column of a strip of the section keeps a histogram of its
// ranks as the window moves down, and the window moves right along each
// row.  Ranks fall in coarse bins of sixteen.  The window's count of ranks
// below the median's coarse bin changes by the ranks of the column that
// enters and the one that leaves; the window's sixteen counts of a coarse
// bin are brought up to date from the column histograms only when the
// median lies in that bin (a vector added and one subtracted per step).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xov {

// The most distinct values the method takes (ranks and counts are 16-bit),
// the most pixels and rows of a window.
inline constexpr int kColsMaxRanks = 32768;
inline constexpr int kColsMaxWindow = 32767;
inline constexpr int kColsMaxRows = 64;

// pad: (ei + si - 1) x (ej + sj - 1) values, row by row, the section with a
// margin of half a window on each side; out: ej rows of ei medians of the
// si x sj windows (odd sizes), rows ostride apart.  False, with nothing
// written, when pad holds more than kColsMaxRanks distinct values or spans
// more than 2^20 values, the window has more than kColsMaxWindow pixels or
// kColsMaxRows rows, or its column histograms would take more than 64 MB
// or memory cannot be had.
bool median_by_columns(const std::int32_t* pad, int ei, int ej, int si, int sj, std::int32_t* out, std::size_t ostride);

}  // namespace xov
