// The result of the last single-object aperture measurement `photdata`:
// its fitted centre, net counts and signal-to-noise ratio.  The pipeline's
// bleeding-column step reads the counts after measuring a saturated star.
#pragma once

namespace xov {

struct photdata_t {
    float reali = 0.0f;   // I of the fitted centre of the last object measured
    float realj = 0.0f;   // J of the same
    float counts = 0.0f;  // net counts in the object aperture (single-object measurements only)
    float terr = 0.0f;    // signal-to-noise ratio of the last object
};
extern photdata_t photdata;

}  // namespace xov
