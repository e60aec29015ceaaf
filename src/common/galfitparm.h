// The galaxy-fitting records: the settings `galfitsetparm`, the initial
// values of the model components `galfitinit` and the results of the last
// run `galfitres` (built when first used).
#pragma once

#include <string>

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxGfComponents = 10;
inline constexpr int kMaxGfObjects = 15'000;
inline constexpr int kMaxPsfSide = 101;  // largest side of the PSF stamps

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

inline constexpr int kGfResComponents = 2;  // components kept per fitted object

// The results of the last fitting run.  The two-index members hold
// (component, position of the object in nxovg).  The record (some 2.7 MB and
// 30,000 texts) is built on the first call of galfitres(), when a fitting run
// or its table first needs it, not at start-up.
struct galfitres_t {
    int ngftot = 0;                          // objects given to the fitter, at most 15,000
    Vec1<int, kMaxGfObjects> nxovg;          // their object numbers, in the order of fitting
    Mat1<float, kGfResComponents, kMaxGfObjects> gfcx, gfcy;  // centre in stamp pixels
    Mat1<float, kGfResComponents, kMaxGfObjects> gfmag;       // total magnitude
    Mat1<float, kGfResComponents, kMaxGfObjects> gfr;         // radius in pixels
    Mat1<float, kGfResComponents, kMaxGfObjects> gfab;        // axis ratio b/a
    Mat1<float, kGfResComponents, kMaxGfObjects> gfpa;        // position angle
    Mat1<float, kGfResComponents, kMaxGfObjects> gfpwr;       // Sersic index (fifth number of "deV " and "exp ")
    Vec1<float, kMaxGfObjects> chi_nu;                        // reduced chi-square of the fit
    Mat1<float, kGfResComponents, kMaxGfObjects> gfcxe, gfcye, gfmage, gfre, gfabe, gfpae, gfpwre;  // uncertainties
    // "Ser ", "deV ", "exp ", blank, or for component 1 "fail" (no block in
    // the log) or "nrd " (a value of the block could not be read back)
    Mat1<std::string, kGfResComponents, kMaxGfObjects> fgtype;
};
galfitres_t& galfitres();

}  // namespace xov
