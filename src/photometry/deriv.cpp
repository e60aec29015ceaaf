/*
 * Three-point finite differences of an evenly sampled series, and the clamp-and-damp rule for a
 * centring step. deriv fills the inner points first and then the two ends, which need their own
 * one-sided formulas.
 */
#include "photometry/deriv.h"

#include <cmath>
#include <cstddef>

namespace xov {

void deriv(std::span<const float> y, std::span<float> der1, std::span<float> der2, float dx, int nop) {
    // Fewer than three points, or an output shorter than nop, returns with der1 and der2 left as
    // they were.
    if (nop < 3 || static_cast<std::size_t>(nop) > y.size() || static_cast<std::size_t>(nop) > der1.size() ||
        static_cast<std::size_t>(nop) > der2.size())
        return;
    const float h2 = 2.0f * dx;
    const float hh = dx * dx;
    for (int i = 1; i < nop - 1; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        der1[u] = (y[u + 1] - y[u - 1]) / h2;
        der2[u] = (y[u - 1] - 2.0f * y[u] + y[u + 1]) / hh;
    }
    const std::size_t e = static_cast<std::size_t>(nop - 1);
    der1[0] = (-3.0f * y[0] + 4.0f * y[1] - y[2]) / h2;
    der1[e] = (y[e - 2] - 4.0f * y[e - 1] + 3.0f * y[e]) / h2;
    der2[0] = (y[0] - 2.0f * y[1] + y[2]) / hh;
    der2[e] = (y[e - 2] - 2.0f * y[e - 1] + y[e]) / hh;
}

float damp_step(float v) {
    if (std::fabs(v) > 1.0f) v = v > 0.0f ? 1.0f : -1.0f;
    // v = 2 is cut to 1 and gives 0.8, v = 0.1 gives 0.075, and exactly 0.15 takes the 0.75
    // factor.
    return v * (std::fabs(v) > 0.15f ? 0.8f : 0.75f);
}

}  // namespace xov
