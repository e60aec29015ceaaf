// The settings a centring follows (as "set" names them), as a value: the
// form of the first estimate, the step at which the iteration stands
// still, and the weights of the ring sky the centring measures.  The
// commands take them from the user's settings (centroid_cmd.cpp),
// the pipeline and the other callers from the settings they are given.
#pragma once

#include "common/photparm.h"

namespace xov {

struct CentroidRules {
    int ict = 1;             // first estimate: 0 the moments' offsets, else the fitted surface's
    float censtep = 0.005f;  // the iteration stands when a step moves less on both axes
    float skcmed = 2.0f, skcmean = 1.0f;  // ring sky: skcmed x median - skcmean x mean
};

// The rules of the given settings.
inline CentroidRules centroid_rules(const PhotParm& parm) { return {parm.ict, parm.censtep, parm.skcmed, parm.skcmean}; }

}  // namespace xov
