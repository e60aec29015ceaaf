// Masks of multi-object spectra drawn from a slit file ("spma": 10 where
// spectra and slit edges fall, 100 on the bright night-sky lines), and the
// quietest stretch along one spectrum made statistics box 1 ("spbx").
#pragma once

#include "common/store.h"

namespace xov {

// "spma": mask frame f (0: asked).  Always done.
bool spectromask(int f, const Pics& p);

// The frame "spma" last drew its mask into in this run; 0 before it did.
int spma_frame();

// "spbx": picture f1 and mask f2 (0s: asked).  Always done.
bool pickspecbox(int f1, int f2, const Pics& p);

}  // namespace xov
