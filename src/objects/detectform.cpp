#include "objects/detectform.h"

namespace xov {

Threshold detection_threshold(float sky, float sig, bool computed, float thresky, float th) {
    if (!sky_near_noise(sky, sig)) return Threshold(computed ? std::fabs(thresky) * sig / sky : th);
    return Threshold::difference(computed ? std::fabs(thresky) * sig : th * kSkyNoises * sig);
}

}  // namespace xov
