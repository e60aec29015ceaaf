// Two exposures of one field, the second shifted by whole pixels: cosmic
// rays cleaned by comparing them ("clcr"), and their signal-weighted
// average ("wtav").
#pragma once

#include <cstdint>
#include <vector>

#include "common/store.h"
#include "imageops/transforms.h"

namespace xov {

// "clcr": frames f1 and f2 (0: ask); the shift is asked.  Always done.
bool clcos(int f1, int f2, int mode, const Pics& p);

// "wtav": frames f1 and f2 (0: ask) into frame res (outside 1..kf-1:
// ask); the shift is asked.  With the whole transform (the survey
// pipeline's form) nothing is asked: frame f2 follows the last match, its
// rotation included, and an average into f1 itself records which of its
// pixels f2 alone holds (`last_second_alone`).  Always done.
bool combine2(int f1, int f2, int res, const Pics& p, MatchPlacing placing = MatchPlacing::shift_only);

// The sky and noise of each frame that the last "wtav" measured, and the
// first frame's saturation.
struct PairSkies {
    float b1 = 0.0f, s1 = 1.0f, b2 = 0.0f, s2 = 1.0f;
    std::int32_t sat1 = INT32_MAX, sat2 = INT32_MAX;
};
extern PairSkies last_pair_skies;

// Inside the pipeline the average of two filters is the image objects are
// found on.  A pixel that the first frame gives alone (its partner holds
// no data, lies off the second frame or is bad in the second filter's
// mask) is noisier than an average of two by about the square root of two,
// and a search judged by the average's noise would take its noise peaks
// for objects: its departure from the sky is scaled to the noise of the
// average instead.  Saturated pixels stay as they are.
std::int32_t alone_in_average(std::int32_t a, const PairSkies& k);

// The mirror case: where the first frame holds no data (blank, a chip's
// empty area, a filter's gap) and the second does, the finding image takes
// the second frame's pixel b, its departure from its own sky scaled to the
// noise of the average and set on the first frame's sky, so that the
// second filter's stars there are found as elsewhere.  Saturated pixels
// stay as they are.
std::int32_t second_in_average(std::int32_t b, const PairSkies& k);

// The pixels of the last finding image (the average inside the pipeline)
// that the second frame gave alone: 1 at (i, j) of the first frame's
// picture, row after row over ni columns; empty when there are none.
struct SecondAlone {
    int ni = 0, nj = 0;
    long long count = 0;
    std::vector<char> map;
    bool at(int i, int j) const {
        return !map.empty() && i >= 1 && i <= ni && j >= 1 && j <= nj &&
               map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] != 0;
    }
    void unmark(int i, int j) {
        if (!at(i, j)) return;
        map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] = 0;
        --count;
    }
};
extern SecondAlone last_second_alone;

}  // namespace xov
