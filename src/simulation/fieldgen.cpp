/*
 * Draws the random parts of a simulated field: a count from a number-count law, uniform positions,
 * magnitudes, amplitudes, noisy sky pixels, bulge fractions and orientations. The generators that
 * draw call simseed first and then draw through the shared state that simidum returns; genpos,
 * genmag and rotab do this through seeded, which also prints the seed. Before writing, each
 * array's size goes to detail::need with the count it must hold, and object k sits at element k -
 * 1.
 */
#include "simulation/fieldgen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"
#include "simulation/simseed.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

// Seeds from the clock and prints the seed line text with the seed.
int& seeded(std::string_view text) {
    // Seeds before the state is taken, so the caller's draws come after the seed printed here.
    const int seed = simseed();
    outln(textnum(text, seed));
    return simidum();
}

}  // namespace

int intpld(float alpha, float c0, float begmag, float rml, float area, float sigfac) {
    if (alpha == 0.0f) return 0;
    // The law integrated over magnitude is 10^(alpha m + c0) / (alpha ln 10); 2.303 is ln 10, and
    // 3600 turns square degrees into the area's square arcminutes. For alpha 0.4, c0 -4, begmag
    // 20, rml 22 and area 100, span is 63096 - 10000 = 53096, and 53096 x 100 / 3316.3 rounds to
    // 1601.
    const float span = std::pow(10.0f, alpha * rml + c0) - std::pow(10.0f, alpha * begmag + c0);
    int n = nint(span * area / (alpha * 2.303f * 3600.0f));
    if (std::fabs(sigfac) >= 0.001f) {
        outln(textnum("   expected total number:", n));
        // A negative count, as when rml is brighter than begmag, is held at 0 so the square root
        // stays real.
        const float sigma = std::sqrt(static_cast<float>(std::max(n, 0))) * sigfac;
        simseed();
        const float g = gasdev(simidum());
        n += nint(g * sigma);
        outln("   rms:" + fmt::F(sigfac, 5, 2) + " sigma,  total cts:" + fmt::I(n, 5));
    }
    return n;
}

void genpos(int nob, std::span<float> x, std::span<float> y, int ni, int nj) {
    detail::need("genpos x", nob, x.size());
    detail::need("genpos y", nob, y.size());
    int& idx = seeded(" iseed x for genpos: ");
    for (int k = 1; k <= nob; ++k) x[el(k)] = ran1(idx) * static_cast<float>(ni);
    int& idy = seeded(" iseed y for genpos: ");
    for (int k = 1; k <= nob; ++k) y[el(k)] = ran1(idy) * static_cast<float>(nj);
}

int genmag(int nob, float alpha, float begmag, float rml, std::span<float> smag) {
    detail::need("genmag", nob, smag.size());
    int& idum = seeded(" iseed  for genmag: ");
    // The seed line is printed even when nothing is drawn.
    if (nob < 1 || alpha == 0.0f) return 0;
    if (!(rml > begmag)) {
        // No room between the ends: the draw below would never end.
        std::fill_n(smag.begin(), nob, rml);
        return nob;
    }
    for (int k = 1; k <= nob; ++k) {
        float m;
        do {
            // m = log10(u)/alpha + rml gives P(m < M) = 10^(alpha (M - rml)), and draws brighter
            // than begmag are redrawn. With alpha 0.4 and rml 22, u 0.1 gives 19.5. The floor
            // keeps log10 finite.
            const float u = std::max(ran1(idum), 0.000001f);
            m = std::log10(u) / alpha + rml;
        } while (m < begmag);
        smag[el(k)] = m;
    }
    return nob;
}

void genamp(int nob, float amp1, float amp2, std::span<float> amp) {
    detail::need("genamp", nob, amp.size());
    simseed();
    int& idum = simidum();
    for (int k = 1; k <= nob; ++k) {
        const float u = ran1(idum);
        // Squaring the deviate crowds values toward amp1: u 0.5 lands a quarter of the way to
        // amp2.
        amp[el(k)] = u * u * (amp2 - amp1) + amp1;
    }
}

void skygen(float skyadu, float skynoise, int ni, int nj, std::span<float> x, int nu, int nv) {
    simseed();
    if (ni < 1 || nj < 1 || ni > nu || nj > nv) return;
    detail::need("skygen", nu * nv, x.size());
    int& idum = simidum();
    for (int j = 1; j <= nj; ++j) {
        // Rows start nu apart, the declared width, and only the first ni of each are set.
        float* row = x.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        for (int i = 0; i < ni; ++i) row[i] = skyadu + gasdev(idum) * skynoise;
    }
}

float bbd_of(float u, float efrac) {
    // The floor keeps the divisor positive for efrac near or above 1. With efrac 0.2, u 0.6 gives
    // 0.4 x 0.6 / 0.8 = 0.3; fractions below 1 stay under 0.6.
    const float esp = std::max(1.0f - efrac, 0.01f);
    return u <= efrac ? 1.0f : (u - efrac) * 0.6f / esp;
}

void bbdmake(int ngal, int nstar, std::span<float> bbd, float efrac) {
    if (ngal < 1) return;
    detail::need("bbdmake", nstar + ngal, bbd.size());
    simseed();
    int& idum = simidum();
    const float esp = std::max(1.0f - efrac, 0.01f);
    for (int k = nstar + 1; k <= nstar + ngal; ++k) {
        const float u = ran1(idum);
        bbd[el(k)] = bbd_of(u, efrac);
        outln(textnum(" random number for BBD", k, u, esp, bbd[el(k)]));
    }
}

void rotab(int ng, float rm, float dmormag, std::span<const float> sm, std::span<float> rot, std::span<float> ab) {
    detail::need("rotab sm", ng, sm.size());
    detail::need("rotab rot", ng, rot.size());
    detail::need("rotab ab", ng, ab.size());
    const float rml = std::max(rm - dmormag, 21.0f);
    int& idum = seeded(" iseed for rotab: ");
    // Thirteen deviates are thrown away before the first one used.
    for (int k = 0; k < 13; ++k) ran1(idum);
    for (int k = 1; k <= ng; ++k) {
        // Only galaxies at or brighter than the limit draw, two deviates each, so faint ones leave
        // the sequence untouched.
        if (sm[el(k)] <= rml) {
            rot[el(k)] = 180.0f * ran1(idum);
            ab[el(k)] = 1.0f - 0.85f * ran1(idum);
        } else {
            rot[el(k)] = 0.0f;
            ab[el(k)] = 1.0f;
        }
    }
}

}  // namespace xov
