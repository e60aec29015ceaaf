// The whole-pixel shift between two exposures of one field, from their
// stars: what the two-frame commands offer for the shift question, since a
// shift that does not put the stars on each other makes every star a
// difference between the frames (a cosmic ray to clean, a pixel to
// replace) and wipes it out.
#pragma once

#include <cstdint>

#include "common/store.h"
#include "imageops/frameops.h"

namespace xov {

// What the stars of two frames say of the shift between them.
enum class ShiftFound {
    shift,     // the shift that most pairs of peaks share
    no_stars,  // too few peaks in a frame: there is no star to lose
    no_match,  // peaks, but no offset that several pairs agree on
};

// The shift (di, dj) = position in frame f2 − position in frame f1 that
// brings the brightest peaks of f1 onto those of f2, within a quarter of
// the smaller picture side: the offset that most pairs of peaks share,
// well above any other.  di and dj are set only when it is found.
ShiftFound frame_shift(int f1, int f2, const Pics& p, int& di, int& dj);

// The offset (dx, dy) = position in f2 − position in f1 of the stars of
// two frames, to a fraction of a pixel: the median over the bright
// unsaturated peaks of f1 whose peak in f2 lies within a pixel of the
// whole-pixel shift (di, dj), each peak's centre from the three pixels
// across it in each axis.  False when fewer than five such pairs are
// found (the frames' stars then say nothing sure of the fraction, and the
// pair is compared as one aligned to whole pixels).
bool star_offset(int f1, int f2, const Pics& p, int di, int dj, double& dx, double& dy);

// How far from a whole-pixel shift the stars of a pair may lie and still
// have their cores compared pixel by pixel: beyond it a star's core
// differs between the frames by more than the comparisons allow for, and
// the cores look like hits.
inline constexpr double kWholePixel = 0.15;

// Whether a pair compared at the whole-pixel shift (di, dj) is aligned to
// whole pixels: true, unless the stars lie more than kWholePixel off it in
// either axis (star_offset); then the line that says so and that the
// pixels that are stars in both frames are left alone.
bool whole_pixel_pair(int f1, int f2, const Pics& p, int di, int dj);

// The largest valued pixel of frame f within one pixel of (i, j), inside
// its picture r (a blank pixel is no value); the lowest integer where none
// is there.
std::int32_t near_max(const Pics& p, int f, const Region& r, int i, int j);

}  // namespace xov
