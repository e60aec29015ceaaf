// The galaxy-fitting records: the settings `galfitsetparm`, the initial
// values of the model components `galfitinit` and the results of the last
// run `galfitres`.
#pragma once

#include <string>

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxGfComponents = 10;
inline constexpr int kMaxGfObjects = 15'000;

struct galfitsetparm_t {
    galfitsetparm_t();
    int igalfittype = 0;
    float snlim = 0;       // S/N limit of the fitted objects
    float rmlim = 0;
    int ists = 0;
    int igfitsave = 0;     // 1: each object's output image has its own name
    int igfout = 0;        // output option of the Z) lines
    float gsts = 0;        // stamp size in aperture diameters
    float confrac = 0;     // convolution area as a fraction of the stamp
    int igsi = 0, jgsj = 0;  // explicit convolution area
    int ngftype = 0;       // model components per object
    Vec1<std::string, kMaxGfComponents> gftype;  // component types, 20 characters
    int nupsf = 0;         // side of the PSF image
    std::string galfitpath;  // the command that starts the fitter, 48 characters
    int iginit = 0;
    int noo1 = 0, noo2 = 0;  // object numbers fitted: noo1 < n <= noo2
    int maskopt = 0;       // 2: neighbours fitted as extra components
    int nmaskfr = 0;       // mask frame; 0 none
    int irungalfit = 0;    // 1: run the fitter; 0: stamps and control files only
};
extern galfitsetparm_t galfitsetparm;

struct galfitinit_t {
    float xgc = 0, ygc = 0;
    float gzpt = 0;        // photometric zero point
    float gfrad0 = 0;      // initial radius in pixels (used above 0.9)
    float gfradf = 0;      // initial radius as a fraction of the aperture radius
    float gfpa0 = 0;       // initial position angle
    float gfbarat0 = 0;    // initial axis ratio
    float sersicexp0 = 0;  // initial Sersic index
};
extern galfitinit_t galfitinit;

}  // namespace xov
