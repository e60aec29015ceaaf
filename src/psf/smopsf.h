// Azimuthal smoothing of a PSF picture ("smps"): the picture is cut into
// thin rings round a centre, and every ring pixel is replaced, in
// proportion to its area inside the ring, by the area-weighted mean of the
// ring within an azimuth sector centred on it.  The sector widens with
// radius as the user prescribes; the core inside the first radius keeps its
// values.
#pragma once

#include <vector>

#include "common/store.h"

namespace xov {

// The largest picture the smoothing takes, in either direction.
inline constexpr int kSmoothMaxSize = 250;

// One pixel of a circle or ring list: its fraction inside the circle (or
// inside the ring) and the azimuths where the circle (or ring) enters and
// leaves it.  The exit azimuth lies in (-pi, pi] and the entry at or below
// it, so that a pixel across the direction of smallest I starts below -pi.
struct RingPixel {
    int i = 0, j = 0;
    double frac = 0.0;
    double ea = 0.0, xa = 0.0;
};

// The pixels of the picture 1..ni x 1..nj that the circle of radius r round
// (ci, cj) crosses (r >= 1), each once, in order of increasing entry
// azimuth.  The circle is followed from pixel to pixel round its whole
// length, also where it runs outside the picture, until it closes.
void trace_circle(double ci, double cj, double r, int ni, int nj, std::vector<RingPixel>& list);

// The ring between two traced circles (the inner one first): a pixel on
// both lists gets the difference of its fractions and the means of its
// azimuths, a pixel crossed by the inner circle alone 1 - its fraction, one
// crossed by the outer circle alone its fraction.  Entries of fraction not
// above 1e-6 are left out; the result is in order of increasing entry
// azimuth.  ni, nj: the picture the lists were traced in.
void merge_ring(const std::vector<RingPixel>& inner, const std::vector<RingPixel>& outer, int ni, int nj,
                std::vector<RingPixel>& ring);

// The smoothing table: radii in pixels, strictly increasing from at least
// 1, and full sector angles in radians, not decreasing.
struct SmoothSets {
    std::vector<float> rayon, azim;
};

// Half the sector angle at radius rm: interpolated linearly in radius
// between the sets round it, or half the last angle beyond the last radius.
float half_sector(const SmoothSets& sets, float rm);

// Smooths frame nfr of p round (ci, cj) with rings of width w from the
// first to the last radius of the table (at least two sets), in place, and
// prints the change of total flux.  No prompts.  Pictures larger than 250
// in either direction are left alone.
void smooth_rings(int nfr, float ci, float cj, const SmoothSets& sets, float w, const Pics& p);

// Asks for the centre, the smoothing table and the ring width and smooths
// frame nfr (a picture of at most 250 x 250).  End of input at any prompt
// leaves the frame unchanged.
void smopsf(int nfr, const Pics& p);

// The command "smps": the frame is checked (asked for when not valid) and
// smoothed.  Always done.
bool smopsfd(int nfr, const Pics& p);

}  // namespace xov
