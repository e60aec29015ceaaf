// The simulation parameters at their built-in defaults, for the tests and
// the benchmark of the simulation driver.
#pragma once

#include "common/xovarm.h"

namespace xovtest {

inline void sim_defaults() {
    using namespace xov;
    xovarm.modgal = 2;
    xovarm.bbd = 0.33f;
    xovarm.ncosray = 0;
    xovarm.genlim = 1.0f;
    xovarm.sigfac = 0.0f;
    xovarm.tef = 0.6f;
    xovarm.zmct = 9.0e6f;
    xovarm.ck = 0.5f;
    xovarm.nfgrid = 9;
    xovarm.ireadbk = 0;
    xovarm.isavebk = 0;
    xovarm.bemags = 17.0f;
    xovarm.bemagg = 18.5f;
    xovarm.ipreview = 0;
    xovarm.dmormag = 2.0f;
    xovarm.inoise = 0;
}

}  // namespace xovtest
