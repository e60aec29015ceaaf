// The last transform found between two position lists `transf`: the shift
// to add to a reference position and a small rotation.  The matching of
// reference stars writes it; the picture and list shifts read it.
#pragma once

#include <cmath>

#include "common/rounding.h"

namespace xov {

// What a failed match stores in place of a shift.
inline constexpr float kFailedMatch = 999.0f;

// Until a match is made no shift is known: the shift starts as a failed
// match's, so that no word moves a picture or a list by a shift nobody
// measured.
struct transf_t {
    float dxmean = kFailedMatch;  // shift in I (pixels); 999 when the match failed or none was made
    float dymean = kFailedMatch;  // shift in J (pixels); 999 when the match failed or none was made
    float deltath = 0.0f;  // rotation in radians; 0 when not significant
    float aadelxy = 0.0f;  // constant term of the J correction (equal to dymean)
    float bbdelxy = 0.0f;  // J correction per unit of J (always 0)
    int istretch = 0;      // stretch switch (always 0)
    int nstars = 0;        // reference stars the shift and rotation rest on
    int nref = 0;          // reference stars looked for (not saturated in the frame)
    bool matched = false;  // a match of reference stars has been made in this run
};
extern transf_t transf;

// Whether the last match left a shift to move by.
inline bool shift_known() { return transf.dxmean != kFailedMatch && transf.dymean != kFailedMatch; }

// Why no shift is known, for the lines that refuse to move by it.
inline const char* no_shift_cause() { return transf.matched ? "the last match failed" : "no match made yet"; }

// Degrees per radian as the pipeline reports rotations.
inline constexpr float kMatchDegPerRad = 57.296f;
// A match's rotation of at most this many degrees is left out when the
// pipeline moves positions or pictures by the match: the shift alone
// moves them.
inline constexpr float kSmallRotationDeg = 0.01f;
inline bool rotation_applies(float th) { return std::fabs(th * kMatchDegPerRad) > kSmallRotationDeg; }

// Where a match of shift (dx, dy) and rotation th (radians) puts position
// (i, j) of the reference grid: (i + [dx - th j], j + [dy + th i]), [x]
// rounded half away from zero.  These are the two offsets.
inline int turned_di(float dx, float th, int j) { return nint(static_cast<double>(dx - th * static_cast<float>(j))); }
inline int turned_dj(float dy, float th, int i) { return nint(static_cast<double>(dy + th * static_cast<float>(i))); }

}  // namespace xov
