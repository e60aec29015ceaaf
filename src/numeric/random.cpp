// Uniform and Gaussian random deviates.  The generators keep their state in
// process-wide storage between calls.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "numeric/numlib.h"

namespace xov {

namespace {

// ran1: multiplier, modulus and Schrage's factors of the minimal-standard
// generator, and the Bays-Durham shuffle table.
constexpr int kIa = 16807;
constexpr int kIm = 2147483647;
constexpr int kIq = 127773;
constexpr int kIr = 2836;
constexpr int kNtab = 32;
constexpr int kNdiv = 1 + (kIm - 1) / kNtab;
const float kAm = 1.0f / static_cast<float>(kIm);
const float kRnmx = 1.0f - 1.2e-7f;

struct Ran1State {
    std::array<int, kNtab + 1> iv{};  // iv[1..32]
    int iy = 0;                       // last output; 0 before the first call
};
Ran1State ran1st;

struct GasdevState {
    int iset = 0;      // 1 while a second deviate is kept
    float gset = 0.0f;
};
GasdevState gasst;

// One step of the generator, idum = 16807 idum mod (2^31 - 1), by Schrage's
// method (no overflow in 32 bits).
void step(int& idum) {
    const int k = idum / kIq;
    idum = kIa * (idum - k * kIq) - kIr * k;
    if (idum < 0) idum += kIm;
}

}  // namespace

float ran1(int& idum) {
    Ran1State& s = ran1st;
    if (idum <= 0 || s.iy == 0) {
        // Fresh sequence: 8 warm-up steps, then 32 to fill the table.
        idum = std::max(idum == INT_MIN ? INT_MAX : -idum, 1);
        for (int j = kNtab + 8; j >= 1; --j) {
            step(idum);
            if (j <= kNtab) s.iv[static_cast<std::size_t>(j)] = idum;
        }
        s.iy = s.iv[1];
    }
    step(idum);
    const int j = 1 + s.iy / kNdiv;
    s.iy = s.iv[static_cast<std::size_t>(j)];
    s.iv[static_cast<std::size_t>(j)] = idum;
    return std::min(kAm * static_cast<float>(s.iy), kRnmx);
}

float gasdev(int& idum) {
    GasdevState& g = gasst;
    if (idum < 0) g.iset = 0;
    if (g.iset == 0) {
        float v1, v2, rsq;
        // Pairs outside the unit circle are drawn again.
        do {
            v1 = 2.0f * ran1(idum) - 1.0f;
            v2 = 2.0f * ran1(idum) - 1.0f;
            rsq = v1 * v1 + v2 * v2;
        } while (rsq >= 1.0f);
        const float fac = std::sqrt(-2.0f * std::log(rsq) / rsq);
        g.gset = v1 * fac;
        g.iset = 1;
        return v2 * fac;
    }
    g.iset = 0;
    return g.gset;
}

}  // namespace xov
