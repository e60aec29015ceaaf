// Contour maps of a section of a frame ("cplt": the section by its centre,
// "cpl": by its corners; the viewer utility's "con"), with levels scaled by
// the peak, by the sky noise or typed, optional labels and a bar, hard
// copies named from a title, and on a screen a cursor menu for readouts,
// distances, list marks and edits and measurements at the cursor.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

inline constexpr int kMaxContourSide = 670;

// nfr the frame (0: asked); device the device word (a number or blank: the
// screen device; "*": the previous plot's section, level kind and
// fraction); icent, jcent the centre (0: asked); inputpar 0 the section by
// its centre and extents, other values by its corners.  Always done.
bool contourpg(int nfr, std::string_view device, int icent, int jcent, int inputpar, const Pics& p);

// Levels of the kind 'e' (2 i^2 cplx sigma + background) or 's' (scaled by
// the peak: frac < 0 equal steps up to |frac| of the peak, frac > 0 a
// geometric series down from frac of the peak by the ratio cplevel,
// stopping below cplx sigma) for count levels, into clevel.ctl.  Returns
// the number of levels; the geometric series prints how many it keeps.
int contour_levels(char kind, int count, float frac, float peak, float background, float sigma, float cplx,
                   float cplevel);

}  // namespace xov
