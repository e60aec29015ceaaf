// Median filters: every pixel of a rectangular section replaced by the
// median of the window around it, stored as a picture of its own ("medf"
// square window, "mdfi" rectangular: 5 x 5 windows by sorting networks on
// eight pixels at a time, other windows by column histograms of the
// values' ranks, or where there are too many distinct values by a running
// histogram along a serpentine path; "mfbf" by sorting every window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/store.h"

namespace xov {

// A section: columns ib..ib+ei-1, rows jb..jb+ej-1 of a picture.
struct MedSection {
    int ib = 1, jb = 1, ei = 0, ej = 0;
};

// histogram: the fastest exact method for the window (sorting networks for
// 5 x 5, column histograms of ranks for larger windows over few distinct
// values, else the running histogram); walk: the running histogram alone;
// sort: every window sorted.  All give the same medians.
enum class MedianMethod { histogram, walk, sort };

// The median of the si x sj window (odd sizes) centred on every pixel of
// the section of frame f, into out: ej rows of ei values, rows ostride
// apart.  Window pixels beyond the picture take the nearest pixel inside
// it, whichever method is used.  A data range too wide for the histogram
// is filtered by sorting.  False when the memory cannot be had.
bool median_section(const Pics& p, int f, const MedSection& s, int si, int sj, MedianMethod method, std::int32_t* out,
                    std::size_t ostride);

// "medf" (square window), "mdfi" and "mfbf" (rectangular): args are the
// command's five integers (frame, section centre I and J, extents I and J;
// values outside the picture are asked; a section reaching beyond the
// picture is cut to it, with a line), result the result frame and size
// the square window size (0: asked).  Neither the result frame nor the
// square window is offered: a blank answer ends the command with a line.
// Always done.
bool medfil(std::span<const int, 5> args, int result, int size, const Pics& p);
bool medfil2(std::span<const int, 5> args, int result, const Pics& p);
bool medfil3(std::span<const int, 5> args, int result, const Pics& p);

}  // namespace xov
