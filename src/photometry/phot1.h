// Single-aperture photometry (phodri): every object of a position list
// through one circular aperture with a sky ring around it ("phot"), or one
// object at a typed or given position ("1pho", and "lpho" with its loop of
// new apertures and positions).  The display's "*" key and the pipeline's
// bleeding-column step call it in mode 1 with the position (and the
// pipeline with both diameters) given.
#pragma once

#include <array>
#include <string_view>

#include "common/store.h"

namespace xov {

enum : int { kPhotList = 0, kPhotOne = 1, kPhotLoop = 2 };

// nfra: frame, I, J (modes 1 and 2), object diameter D, sky diameter S;
// a 0 is asked for ("phot": D and S in entries 4 and 5 as well).  Entries
// are set to 0 once used.  strf: the file name (mode 0; its first 18
// characters), strc: the comment (blank: asked).  Every object measured
// sets photdata's centre and S/N; modes 1 and 2 also its counts.  The
// aperture tables keep D, the inner sky diameter and S.  Always done.
bool phodri(std::array<int, 5>& nfra, std::string_view strf, std::string_view strc, int ikkkk, const Pics& p);

}  // namespace xov
