// Bright stars left out of skies (`bstarxy`), the last cursor readings
// (`curspos`) and the named values read by the number prompts (`variables`).
#pragma once

#include "common/arrays.h"

namespace xov {

struct bstarxy_t {
    int nbstar = 0;         // stars in the list, 0 to 20
    Vec1<float, 20> bstx;   // I position
    Vec1<float, 20> bsty;   // J position
    Vec1<float, 20> bsrad;  // radius left out
    Vec1<float, 20> bsmag;  // magnitude
};
extern bstarxy_t bstarxy;

struct curspos_t {
    Vec1<int, 10> icur;  // pixel I of reading k, newest first
    Vec1<int, 10> jcur;  // pixel J
    Vec1<int, 10> ipro;  // 0 the two-level display, 1 the contour plot
};
extern curspos_t curspos;

// Named values that a number prompt accepts instead of a number.  Nothing
// sets them, so they read as zero.
struct variables_t {
    float sky = 0.0f;
    int icor = 0;
    int jcor = 0;
    int nf = 0;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
};
extern variables_t variables;

}  // namespace xov
