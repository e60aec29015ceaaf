// The picture view a command is given: the store with its geometry, the
// user's saturation level (adusat) for frames whose header gives none, and
// the survey pipeline's rules for pixels without data while the pipeline's
// switch (`itqspipe`) is on, as the pipeline's commands leave it and as a
// user may set it.
#pragma once

#include "common/pipeparm.h"
#include "common/store.h"
#include "common/xovarm.h"

namespace xov {

inline Pics command_pics(int kf) {
    Pics p = pics(kf);
    p.chip_rules = pipeparm.itqspipe == 1;
    p.adusat = xovarm.adusat;
    return p;
}

}  // namespace xov
