// The cosmological parameters `cpar`: Omega_matter and Omega_Lambda.  Both
// start at 0; only the calculator's settings ("qo"/"qn", "om", "ol") change
// them, and they keep their values for the rest of the process.  The
// cosmology functions, the image simulation and the plot scale bars read
// them.
#pragma once

namespace xov {

struct cpar_t {
    float om = 0.0f;  // Omega_matter
    float ol = 0.0f;  // Omega_Lambda
};
extern cpar_t cpar;

}  // namespace xov
