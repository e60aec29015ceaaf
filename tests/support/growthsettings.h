// The settings of the growth-curve photometry runs of the tests and the
// benchmark: no printing, no sky sectors, series of 2-pixel steps up to 30,
// the error aperture 3, five centring apertures, the classification
// constants, a saturation level of 29000 and the smallest aperture 3,
// outside the pipeline.
#pragma once

#include "common/apert.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"

namespace xovtest {

inline void growth_settings() {
    using namespace xov;
    xovarm.iprt = 0;
    xovarm.iskysec = 0;
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    xovarm.iapis = 28;
    xovarm.ideld = 2;
    xovarm.iexap = 30;
    xovarm.ise = 3;
    xovarm.napcen = 5;
    xovarm.npc = 3;
    xovarm.der1x = 1.0f;
    xovarm.derx = 0.5f;
    xovarm.irefmin = 1;
    xovarm.adusat = 29000.0f;
    xovarm.isdap = 2;
    xovarm.clpc(1) = 0.3f;
    xovarm.clpc(2) = 0.2f;
    xovarm.clpc(3) = -0.35f;
    xovarm.clsc(1) = -0.175f;
    xovarm.clsc(2) = -0.075f;
    xovarm.clsc(3) = 0.1f;
    apert.iapmin = 3;
    pipeparm.itqspipe = 0;
}

}  // namespace xovtest
