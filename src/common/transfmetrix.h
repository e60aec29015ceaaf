// The last transform found by the blind search between two position lists
// `transfmetrix`: it carries a position (I, J) of the second list onto the
// first, I' = I cosxn + J sinxn + xn(1), J' = -I sinxn + J cosxn + xn(2).
#pragma once

#include "common/arrays.h"

namespace xov {

struct transfmetrix_t {
    Vec1<double, 3> xn;     // offsets in I and J; the coarse rotation angle (radians)
    double sinxn = 0.0;     // sine coefficient
    double cosxn = 1.0;     // cosine coefficient
    int ixncompute = 0;     // 0 none yet, 1 by the rotation search, 2 by the search with scale
    int nfit = 0;           // objects the transform rests on (each of the second list once)
};
extern transfmetrix_t transfmetrix;

}  // namespace xov
