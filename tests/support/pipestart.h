// The state the pipeline's stage tests start from, as a driver leaves it
// before its first stage: default parameters and pipeline settings, the
// built-in ghost data, empty shift and statistics records, the pipeline
// switch on, no catalogue, filter 1 the reference and plots on the null
// device.
#pragma once

#include "common/apert.h"
#include "common/devices.h"
#include "common/pipeparm.h"
#include "interp/setparm.h"
#include "pipeline/ghostmask.h"
#include "pipeline/settqspipe.h"
#include "support/testsupport.h"

namespace xovtest {

inline void pipe_stage_start() {
    ConsoleCapture cap("");
    xov::parmdefaults();
    xov::settqspipe("", "", 0, 0.0f, 0);
    xov::apert.maxap = xov::kMaxApDiam;
    xov::plotdev.hplot = "/null";
    xov::initghost();
    xov::matchinfo = xov::matchinfo_t{};
    xov::imagestats = xov::imagestats_t{};
    xov::pipeparm.itqspipe = 1;
    xov::pipeparm.igetstar = 0;
    xov::filinfo.nfilref = 1;
}

}  // namespace xovtest
