// The fitter's control file (.gfitin) of one object: stamp names, fitting
// region, convolution area, zero point and plate scale, then the initial
// values of the object's model components, of its neighbours (when they
// are fitted too) and of the sky.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "photometry/phmread.h"

namespace xov {

// Called before each control file is written; does nothing.
void gfinit();

// Writes the control file of object numxov (an existing file of that name
// is deleted first): its name is gfitname without ".fits" and with
// ".gfitin", returned in feedmename also when the file could not be
// written.  igals x jgals is the stamp size, (gfx, gfy) the initial centre
// in stamp pixels; objs holds the photometry file's objects (magnitude,
// radius, class, position, sky by object number) and nng the numbers of
// the neighbours.  Settings come from galfitsetparm and galfitinit, the
// plate scale from frame 1.  True when the file was written whole.
bool mkfeedme(int numxov, std::string& feedmename, std::string_view gfitname, std::string_view psfname,
              std::string_view maskname, int igals, int jgals, float gfx, float gfy, const PhmLoaded& objs,
              std::span<const int> nng);

}  // namespace xov
