// The median of every 5 x 5 window of a padded section by sorting
// networks on several pixels at a time: each window column of five is
// sorted once for the five windows that share it, the window's five sorted
// columns sorted again across, and the median is the middle one of the
// thirteen values that the two sorts leave as candidates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xov {

// pad: (ei + 4) x (ej + 4) values, row by row, the section with a margin
// of two on each side; out: ej rows of ei medians, rows ostride apart.
void median5x5(const std::int32_t* pad, int ei, int ej, std::int32_t* out, std::size_t ostride);

}  // namespace xov
