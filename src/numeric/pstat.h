// Pixel statistics of a window, a row or a column of one frame: "psta",
// "pmod", "csta", "rsta", "cmod", "rmod", and the silent service other
// routines call for a sky level.
#pragma once

#include <span>

#include "common/store.h"
#include "numeric/mmm.h"

namespace xov {

// Mode codes: the magnitude selects region and statistics, a negative sign
// makes the call silent (no result line, no notes about cut regions).
//   0 window, average      1 window, mode
//   2 column asked, avg    3 column asked, mode
//   4 row asked, average   5 row asked, mode
//   6 column kx1, average  7 column kx1, mode
//   8 row kx1, average     9 row kx1, mode
// Average: mean, sigma, largest and smallest value of every pixel of the
// region (sums in double precision).  Mode: the robust mode and sigma of mmm
// over at most the first 100,000 pixels, taken row by row, those at or
// above the frame's saturation (saturation_limit) left out unless nothing
// else is there.
inline constexpr int kPstatMaxModePixels = 100'000;

// Statistics of frame nfr (asked when not a valid frame).  Window modes use
// the corners kx1, ky1 (first column and row) and kx2, ky2 (last), or the
// current box when kx1 is 0; a window is cut at the picture's edges on all
// four sides.  Out: ave (average or mode), sig, npix (all pixels of the
// region for the average, the number mmm kept for the mode); they are left
// alone when nothing was measured (empty frame, window outside the picture,
// end of input at a prompt).  The two refusals print their message also for
// silent codes.  Always done.
bool pstat(int nfr, int kx1, int ky1, int kx2, int ky2, float& ave, float& sig, int& npix, int ipar,
           const Pics& p);

// pstat over a window its caller has worked out: a first column or row
// below 1 is cut to 1 like the window's other sides (a first column of 0
// would otherwise select the current box).
inline bool pstat_window(int nfr, int i1, int j1, int i2, int j2, float& ave, float& sig, int& npix, int ipar,
                         const Pics& p) {
    return pstat(nfr, i1 < 1 ? 1 : i1, j1 < 1 ? 1 : j1, i2, j2, ave, sig, npix, ipar, p);
}

// The sky of a window for the self-flattenings: pstat's window mode (ipar
// 1, or -1 silent, printing as pstat does; other codes measure nothing),
// of the window's pixels without the blank ones and without those far
// above its lower part (a bleed trail below the saturation level known, a
// star's core), which would otherwise raise a line's mode once they fill a
// good part of it.  A first column or row below 1 is cut to 1.
bool pstat_sky(int nfr, int i1, int j1, int i2, int j2, float& ave, float& sig, int& npix, int ipar, const Pics& p);

// The value above which a pixel of a sky sample of 20 pixels or more is
// no sky (pstat_sky): a sky's noise is measured on its low side, from the
// 5th to the 25th percentile (0.97 sigmas apart for a normal sample),
// where neither stars nor bleed trails reach unless they cover three
// quarters of the sample; a pixel more than six and a half such sigmas
// above the 10th percentile (about five sigmas above the sky), and one
// count beyond for whole values, is no sky.  The percentiles are the
// values at place q (n - 1), rounded down, of the sorted sample (from 0).
double sky_cut(double p05, double p10, double p25);
inline constexpr int kSkyCutFewest = 20;

// The mode of column n (column true) or row n of frame f's picture, as the
// silent mode codes -7 and -9 give it, without the frame question (n is
// cut to the picture; an empty picture gives 0).
float line_mode(const Pics& p, int f, int n, bool column);

// The mode statistics of a sample already sorted, with its exact sums:
// what the mode codes compute from the same pixels.  Out: the mode (the
// result), sig and npix.
float sorted_mode(std::span<float> sample, int n, const MmmSorted& sums, float& sig, int& npix);

}  // namespace xov
