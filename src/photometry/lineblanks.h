// Samples of a line through the picture (mkline) where the line crosses
// pixels without a value: such a sample is no data, not a value far below
// the sky.  A profile judged along the line takes it from the valued
// samples around it.
#pragma once

#include <cstddef>
#include <span>

#include "common/blankpix.h"

namespace xov {

// Gives every blank sample of line (kBlankReal) the value interpolated
// along the line between the nearest valued samples before and after it,
// or the nearest valued sample's where there is one on one side only.
// `start`, when not blank, is the value of the line's start point, one
// step before its first sample: blank samples at the start are
// interpolated from it (the line runs from an object's centre, and a blank
// beside that centre must not flatten its profile into a valley).  False,
// the line left alone, when no sample holds a value.
inline bool fill_blank_samples(std::span<float> line, float start = kBlankReal) {
    const std::size_t n = line.size();
    std::size_t prev = n;  // the last valued sample, n: none yet
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (line[k] == kBlankReal) continue;
        if (prev == n && start != kBlankReal) {
            const float b = line[k], span = static_cast<float>(k + 1);
            for (std::size_t m = 0; m < k; ++m) line[m] = start + (b - start) * static_cast<float>(m + 1) / span;
        } else if (prev == n) {
            for (std::size_t m = 0; m < k; ++m) line[m] = line[k];
        } else {
            const float a = line[prev], b = line[k];
            const float span = static_cast<float>(k - prev);
            for (std::size_t m = prev + 1; m < k; ++m) line[m] = a + (b - a) * static_cast<float>(m - prev) / span;
        }
        prev = k;
        any = true;
    }
    if (!any) return false;
    for (std::size_t m = prev + 1; m < n; ++m) line[m] = line[prev];
    return true;
}

// Gives the blank samples of line that follow its first valued one a
// value just below `sky`: samples with no valued pixel around them lie in
// a wide area without data, where the line's light is unknown.  Judging a
// neighbour's disc, a valley hidden there is taken where the area begins
// (a profile judged along the line ends where it falls below the sky):
// drawn straight across the area, the line fell from the neighbour to the
// object's wing beyond it, and the disc reached over the object's core.
// The leading ones stay for fill_blank_samples (the neighbour's own
// centre).
inline void hidden_samples_below_sky(std::span<float> line, float sky) {
    bool valued = false;
    for (float& v : line) {
        if (v != kBlankReal) {
            valued = true;
        } else if (valued) {
            v = sky - 1.0f;
        }
    }
}

}  // namespace xov
