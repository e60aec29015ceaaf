// Bleeding columns and diffraction spikes of saturated stars in a mask
// frame ("bldm", "+bld"), and the saturated pixels of a picture.
#pragma once

#include "common/store.h"

namespace xov {

// Masks the bleeding areas, growth layers and spikes of the saturated
// objects of frame nfr's position list in mask frame nfm (0: asked).
// ipar is not used; inew 1 clears the mask first, 0 adds; imkcen 1 masks
// the star cores too and starts the spikes at the centre, 0 spares the
// cores and starts the spikes 13 pixels out.  Inside the pipeline the
// growth layers are `npadpipe`, otherwise asked.  Always done.
bool bleedmap(int nfr, int nfm, const Pics& p, int ipar, int inew, int imkcen);

// Sets to 1 in mask frame nfm every pixel of frame nfr at or above
// round(adusat) - 1000.  ipar 0 first gives the mask the picture's size,
// marks it changed and clears it; 1 adds.
void satumap(int nfr, int nfm, float adusat, const Pics& p, int ipar);

}  // namespace xov
