// Cosmic-ray hits of one picture found and written as a 0/1 map frame or
// as a macro file of "crbp" code lines ("crm1", "crmo", "crms"), the
// median-and-sigma routine the search uses, and masks cleared around the
// objects of a position list ("objm").
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

// Median and sigma of x(1..n): n 1 the value and sigma 0.00001; n 2 the
// mean, the values not reordered; n 3 and more the middle value (the mean
// of the two middle values for even n), and x(1..n) is left sorted.
// sigma = sqrt((sum of squares about the mean) / (n - 1)), the quotient at
// least 0.00001, the sums in double precision so that the sigma is the same
// on any sky level.
void medsigr(std::span<float> x, float& median, float& sigma, int n);

// The search's settings: filter box, threshold in local sigmas, mask frame
// with its sign (0 none), and whether the result is the macro file.
struct CrSearch {
    int isb = 0, jsb = 0;
    float sigcrit = 0.0f;
    int mask = 0;
    bool macro = false;
};

// Whether a filter box of isb x jsb (each taken as 2*(size/2)+1, sizes
// below 0 as 0) can judge a pixel: at most 1600 pixels in all, and at
// least 5 around the centre.  False with the line that says why.
bool crm_filter_ok(int isb, int jsb);

// The search of frame f1 into map frame f2 with the settings given: mode 0
// everywhere ("crm1"), 1 only where the mask is 10 ("crmo"), 2 only where it
// is 100 ("crms").  nscrit: candidates deviate from the sky by more than
// nscrit sky sigmas; rwd: the sharpness limit (above 1 to test).
void crsearch(int f1, int f2, const CrSearch& s, int nscrit, float rwd, int mode, const Pics& p);

// The map of frame f1 into f2 (0: ask) with the search's settings given,
// asking nothing else: the form other subsystems call (the survey
// pipeline with its own filter box, threshold and exclusion mask).  A mask
// frame outside the frames, or one of f1 and f2, is reported and not
// used.  Always done.
bool crmap_given(int f1, int f2, const CrSearch& s, int nscrit, int mode, float rwd, const Pics& p);

// "crm1" (mode 0), "crmo" (1), "crms" (2): frames f1, f2 (0: ask), the
// rest asked.  Always done.
bool cosraymap(int f1, int f2, int nscrit, int mode, float rwd, const Pics& p);

// "objm": the mask frame m cleared (positive pixels set to 0) in discs
// around the objects of frame f's position list (0s: asked).  Always done.
bool objmask(int f, int m, const Pics& p);

}  // namespace xov
