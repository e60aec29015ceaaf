// The reference stars `refobj` chosen from a position list: their
// fractional centres, list numbers and the integer positions the matching
// works with.
#pragma once

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxRefStars = 200;

struct refobj_t {
    int nobref = 0;                          // reference stars held, 0..200
    Vec1<float, kMaxRefStars> refx, refy;    // fractional centre (pixels from 1)
    Vec1<int, kMaxRefStars> nxovref;         // object number in the list chosen from
    Vec1<int, kMaxRefStars> newi, newj;      // integer position (set by the selection, moved by matching)
};
extern refobj_t refobj;

}  // namespace xov
