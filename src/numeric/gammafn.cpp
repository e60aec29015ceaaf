// The incomplete gamma function Q(a, x) with its series and continued-
// fraction parts, and ln Gamma.
#include <cmath>

#include "numeric/numlib.h"

namespace xov {

namespace {

constexpr int kItmax = 100;
constexpr float kEps = 3.0e-7f;
constexpr const char* kTooLarge = "A too large, ITMAX too small";

}  // namespace

float gammln(float xx) {
    // Lanczos series with six coefficients (gamma = 5), in double precision.
    static const double cof[6] = {76.18009172947146,  -86.50532032941677,     24.01409824083091,
                                  -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5};
    constexpr double stp = 2.5066282746310005;
    const double x = xx;
    double y = x;
    double tmp = x + 5.5;
    tmp = (x + 0.5) * std::log(tmp) - tmp;
    double ser = 1.000000000190015;
    for (double c : cof) {
        y += 1.0;
        ser += c / y;
    }
    return static_cast<float>(tmp + std::log(stp * ser / x));
}

void gser(float& gamser, float a, float x, float& gln) {
    gln = gammln(a);
    if (x <= 0.0f) {
        if (x < 0.0f) numpause("");
        gamser = 0.0f;
        return;
    }
    float ap = a;
    float sum = 1.0f / a;
    float del = sum;
    bool converged = false;
    for (int n = 1; n <= kItmax; ++n) {
        ap += 1.0f;
        del = del * x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kEps) {
            converged = true;
            break;
        }
    }
    // Continued after the pause: the sum reached so far is used.
    if (!converged) numpause(kTooLarge);
    gamser = sum * std::exp(-x + a * std::log(x) - gln);
}

void gcf(float& gammcf, float a, float x, float& gln) {
    gln = gammln(a);
    // The continued fraction evaluated by its recurrence, renormalised at
    // each step to avoid overflow.
    float gold = 0.0f;
    float g = 0.0f;
    float a0 = 1.0f, a1 = x, b0 = 0.0f, b1 = 1.0f, fac = 1.0f;
    bool converged = false;
    for (int n = 1; n <= kItmax; ++n) {
        const float an = static_cast<float>(n);
        const float ana = an - a;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const float anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        if (a1 != 0.0f) {
            fac = 1.0f / a1;
            g = b1 * fac;
            if (std::fabs((g - gold) / g) < kEps) {
                converged = true;
                break;
            }
            gold = g;
        }
    }
    // Continued after the pause: the last convergent is used.
    if (!converged) numpause(kTooLarge);
    gammcf = std::exp(-x + a * std::log(x) - gln) * g;
}

float gammq(float a, float x) {
    if (x < 0.0f || a <= 0.0f) numpause("");
    float gln = 0.0f;
    if (x < a + 1.0f) {
        float gamser = 0.0f;
        gser(gamser, a, x, gln);
        return 1.0f - gamser;
    }
    float gammcf = 0.0f;
    gcf(gammcf, a, x, gln);
    return gammcf;
}

}  // namespace xov
