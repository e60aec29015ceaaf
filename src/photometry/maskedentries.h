// The pipeline's entries on pixels without data, or beside a mask file's
// bad pixels: the light of a masked pixel is not known (the stages fill
// it by interpolating across it, which cuts a star's peak or smears its
// neighbours' light), so a magnitude over one would look good and be
// wrong.  Such an entry is kept under its number without a magnitude.
// The photometry runs these where its caller gives that rule
// (CrowdSetup::pixels_without_data); the remembered places are those of
// list 1's chip.
#pragma once

#include <cstddef>
#include <vector>

#include "photometry/crowdsteps.h"

namespace xov {

// The entries of list nfr that stand on a pixel remembered as without
// data, with their places.
struct HeldPlaces {
    std::vector<std::size_t> at;
    std::vector<int> i, j;
};
HeldPlaces held_places(int nfr, const Pics& p);

// Puts the held entries back at their places: the re-centring never moves
// an entry off such a pixel, where it would escape the rule.
void put_back(int nfr, const HeldPlaces& h);

// After the measuring pass: an entry measured with its
// centre on a pixel without data is kept without a measurement, as an
// entry on such a pixel is; one with a mask file's bad pixels inside the
// aperture of its magnitude has its sums repaired from its own profile
// (repair_from_profile), or, where that cannot be done or its centre lies
// on such a pixel, is kept without a measurement too.  Returns the number
// kept without one (a line says how many were repaired and how many not
// measured).
int unmeasure_masked(CrowdRun& r, const CrowdSeries& s);

// After the measuring pass, in every command: an entry whose centre
// stands on a column's light (a warm or hot column no mask marks, a
// trail: numeric/columnlight.h) below the saturation level reads the
// column's light, not a star's (a star even on such a column is outshone
// by it where its light has that shape).  It is kept without a
// measurement; a line gives the count.  Returns it.
int unmeasure_columns(CrowdRun& r);

// Whether pixel (i, j) of f holds a column's light (numeric/columnlight.h;
// pixels off f and blank pixels are missing).
bool on_column_light(const FrameView& f, int i, int j);

// The line that gives that count (none for 0).
void say_column_entries(int count);

}  // namespace xov
