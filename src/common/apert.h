// The aperture tables `apert`: up to 31 circular apertures and the outer sky
// aperture, each as a table of row chord widths.
#pragma once

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxApDiam = 455;
inline constexpr int kMaxApertures = 31;

struct apert_t {
    Vec1<int, kMaxApertures> iap1;         // aperture diameters
    int iap2 = 0;                          // diameter of the sky aperture
    int iapmin = 0;                        // smallest growth-curve diameter (parameter IAPMIN)
    int nap = 0;                           // apertures in use
    Vec1<int, kMaxApertures> irow1;        // half-height of aperture k
    int irow2 = 0;                         // half-height of the sky aperture
    int maxap = 0;                         // largest diameter the callers accept
    Mat1<int, kMaxApDiam, kMaxApertures> it1;  // chord widths of aperture k, row r
    Vec1<int, kMaxApDiam> it2;             // chord widths of the sky aperture
    Vec1<float, 30> qq, rr, pp;            // moment sums of aperture k
    Vec1<int, 30> na;                      // pixels of aperture k
    Vec1<float, 30> x1, x2, x3, x4;        // quadratic-surface solution of aperture k
};
extern apert_t apert;

}  // namespace xov
