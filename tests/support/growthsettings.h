// The settings of the growth-curve photometry runs of the tests and the
// benchmark: no printing, no sky sectors, series of 2-pixel steps up to 30,
// the error aperture 3, five centring apertures, the classification
// constants, a saturation level of 29000 and the smallest aperture 3,
// outside the pipeline.
#pragma once

#include "common/apert.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "interp/parmtable.h"

namespace xovtest {

// The settings themselves on a record.
inline void growth_values(xov::PhotParm& p) {
    p.iprt = 0;
    p.iskysec = 0;
    p.skcmed = 2.0f;
    p.skcmean = 1.0f;
    p.iapis = 28;
    p.ideld = 2;
    p.iexap = 30;
    p.ise = 3;
    p.napcen = 5;
    p.npc = 3;
    p.der1x = 1.0f;
    p.derx = 0.5f;
    p.irefmin = 1;
    p.adusat = 29000.0f;
    p.isdap = 2;
    p.clpc(1) = 0.3f;
    p.clpc(2) = 0.2f;
    p.clpc(3) = -0.35f;
    p.clsc(1) = -0.175f;
    p.clsc(2) = -0.075f;
    p.clsc(3) = 0.1f;
}

// The settings on the user's record, for the commands and the engines
// that read it.
inline void growth_settings() {
    using namespace xov;
    growth_values(xovarm);
    apert.iapmin = 3;
    pipeparm.itqspipe = 0;
}

// The settings as a value, for an engine given them: the built-in
// defaults with those above.
inline xov::PhotParm growth_parm() {
    xov::PhotParm p = xov::default_photparm();
    growth_values(p);
    return p;
}

}  // namespace xovtest
