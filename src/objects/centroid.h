// The fractional-pixel centroid of the whole system (pcentr): a first
// estimate from the one-aperture measurement, then first moments inside a
// circle whose edge pixels count with the part of them inside it, until
// the estimate stands still.  The commands "cent" (one object, with its
// iterations shown) and "csli" (the flux-weighted centre of a slit).
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "common/store.h"

namespace xov {

// The 5 x 5 sub-points of a pixel at offset (dx, dy) from a centre (the
// pixel's position less the centre's) that lie within the squared radius
// r2 of it: their count n and the sums sp, sq of their offsets in fifths
// of a pixel.
void centroid_subpoints(float dx, float dy, float r2, int& n, int& sp, int& sq);

// The sub-point offsets of the pixels at offset d from a centre on one
// axis (the pixel's position less the centre's): d, and bounds on the five
// squared offsets as centroid_subpoints forms them.  The offsets grow with
// the sub-point, so the greatest square is that of the first or the last,
// and the least that of the first when the first is not negative, of the
// last when the last is not positive, and 0 or more otherwise.
struct CentroidAxis {
    float d = 0.0f, lo = 0.0f, hi = 0.0f;
};
inline CentroidAxis centroid_axis(float d) {
    const float e1 = d + static_cast<float>(-2) / 5.0f, e5 = d + static_cast<float>(2) / 5.0f;
    const float s1 = e1 * e1, s5 = e5 * e5;
    return {d, e1 >= 0.0f ? s1 : e5 <= 0.0f ? s5 : 0.0f, std::max(s1, s5)};
}

// centroid_subpoints of the pixel whose axes are x and y.  A sum of two
// rounded values rounds monotonically in each, so the test of a sub-point
// holds at all 25 when it holds for the two greatest squared offsets, and
// at none when it fails for two values at or below the least: such a
// pixel needs no count.
inline void centroid_subpoints(const CentroidAxis& x, const CentroidAxis& y, float r2, int& n, int& sp, int& sq) {
    if (x.hi + y.hi <= r2) {
        n = 25;
        sp = sq = 0;
    } else if (x.lo + y.lo > r2) {
        n = sp = sq = 0;
    } else {
        centroid_subpoints(x.d, y.d, r2, n, sp, sq);
    }
}

// Centres objects 1..nn of frame nfr from their integer starts (ijoi,
// ijoj) into reali, realj and their magnitudes rmag; sky receives the sky
// of the last object measured (and skysig, when given, its noise).  robjt
// (centroid diameter) at least 0.01 or iia2 (outer sky diameter) not 0
// rebuilds the aperture tables first; otherwise the current iap1(1) is the
// diameter.  iconv 1 iterates (at most itcen estimates), any other value
// makes one step.  ipo 1 prints the progress lines.  A start outside the
// picture, or one with no net counts, gives the start and 99.0; one whose
// aperture holds no net light clearly above the sky's noise gives the
// start and its magnitude.  A centre is never farther from its start than
// the aperture's radius, nor off the picture: a refinement that would
// take it there falls back to the first estimate (numeric/centreguard.h).
void pcentr(int nfr, int ipo, const Pics& p, std::span<float> reali, std::span<float> realj, std::span<float> rmag,
            float& sky, std::span<const int> ijoi, std::span<const int> ijoj, int nn, float robjt, int iia2, int iconv,
            int itcen, float* skysig = nullptr);

// "cent" (ipar 1) and the display's one-object centring (ipar 0): nfra the
// command's frame, I, J, object and sky diameters (0s: asked).  Always done.
bool dpcent(std::array<int, 5>& nfra, const Pics& p, int ipar);

// "csli": frame nfr (0: asked).  Always done.
bool centslit(int nfr, const Pics& p);

}  // namespace xov
