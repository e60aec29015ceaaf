/*
 * Picks the run's threshold form from the frame's sky and noise: chosen returns a difference,
 * shifted ratio or plain ratio, and detection_threshold adds the measured noise.
 */
#include "objects/detectform.h"

namespace xov {

namespace {

Threshold chosen(float sky, float sig, bool computed, float thresky, float th) {
    const bool adu = sky_near_noise(sky, sig);
    // ADU on a flat sky, near the noise.
    const float excess = finite_threshold(computed ? std::fabs(thresky) * sig : th * kSkyNoises * sig);
    if (!std::isfinite(sky)) return Threshold::difference(excess);
    if (computed) {
        // Without noise any level serves: the fraction is then 0.
        float level = ratio_level(sig);
        if (!(level > 0.0f)) level = sky > 0.0f ? sky : 1.0f;
        return Threshold::shifted(finite_threshold(excess / level), level - sky, adu, finite_threshold(adu ? excess : excess / sky));
    }
    if (!adu) return Threshold(th);
    // A given fraction on a low sky is read at kSkyNoises sigma: sig 10 and sky 20 give level 50
    // and shift 30.
    float level = kSkyNoises * std::fabs(sig);
    if (!(level > 0.0f)) level = 1.0f;
    return Threshold::shifted(th, level - sky, true, excess);
}

}  // namespace

Threshold detection_threshold(float sky, float sig, bool computed, float thresky, float th) {
    Threshold t = chosen(sky, sig, computed, thresky, th);
    // A NaN or negative noise leaves sig at -1, so noise_at falls back to the root of the
    // background.
    if (std::isfinite(sig) && sig >= 0.0f) t.sig = sig;
    return t;
}

}  // namespace xov
