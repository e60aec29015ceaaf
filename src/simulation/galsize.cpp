/*
 * Gives the magnitude and size relations of simulated galaxies: K-corrections by type,
 * interpolated on a redshift grid and continued linearly past it, linear sizes from absolute
 * magnitude and bulge fraction, angular sizes and distance moduli through costerm, and redshifts
 * drawn from cumulative tables per apparent-magnitude bin. galdiam chains these per galaxy:
 * magnitude bin, random redshift, K-correction, absolute magnitude, K-corrected bulge fraction,
 * then size and arcseconds. galdiamfz does the same at one fixed redshift without a K-correction.
 * rs, rk, dism and disz clamp their indices, so an index outside a table reads its nearest end.
 */
#include "simulation/galsize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/console.h"
#include "common/textfmt.h"
#include "numeric/cosmology.h"
#include "numeric/numlib.h"
#include "simulation/simseed.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

// kRs and kRk share this row count; row 19 is z = 1, where interpolation ends.
constexpr int kRkRows = 19;

// Redshifts of the K-correction grid.
constexpr std::array<float, kRkRows> kRs = {0.0f, 0.02f, 0.04f, 0.06f, 0.08f, 0.1f, 0.12f, 0.14f, 0.16f, 0.18f,
                                            0.2f, 0.3f,  0.4f,  0.5f,  0.6f,  0.7f, 0.8f,  0.9f,  1.0f};

// K-corrections (magnitudes) of types 1 to 4 on the grid.
constexpr std::array<std::array<float, 4>, kRkRows> kRk = {{
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.019f, 0.016f, 0.005f, -0.008f},
    {0.038f, 0.031f, 0.011f, -0.016f},
    {0.057f, 0.047f, 0.016f, -0.022f},
    {0.073f, 0.062f, 0.021f, -0.024f},
    {0.089f, 0.078f, 0.026f, -0.026f},
    {0.106f, 0.096f, 0.032f, -0.029f},
    {0.125f, 0.115f, 0.041f, -0.029f},
    {0.15f, 0.139f, 0.051f, -0.028f},
    {0.178f, 0.166f, 0.06f, -0.029f},
    {0.206f, 0.192f, 0.069f, -0.043f},
    {0.337f, 0.311f, 0.11f, -0.121f},
    {0.499f, 0.438f, 0.171f, -0.097f},
    {0.801f, 0.66f, 0.292f, -0.029f},
    {1.237f, 0.969f, 0.477f, 0.037f},
    {1.64f, 1.289f, 0.717f, 0.15f},
    {1.916f, 1.537f, 0.976f, 0.324f},
    {2.045f, 1.717f, 1.229f, 0.514f},
    {2.151f, 1.889f, 1.486f, 0.639f},
}};

// The linear continuation K = a z' + b beyond the grid, z' held to 1.8 for
// types 1 to 3.
constexpr std::array<float, 4> kContA = {1.06f, 1.72f, 2.55f, 1.25f};
// At z = 1 the continuation meets the grid's last row: for type 1, 1.06 + 1.091 = 2.151.
constexpr std::array<float, 4> kContB = {1.091f, 0.169f, -1.064f, -0.611f};

// The 19 edges in kDism bound 20 bins; bin 20 takes everything fainter than the last edge.
constexpr int kMagBins = 20;
constexpr int kZEdges = 16;  // edges 1..16 after edge 0

constexpr std::array<float, kMagBins - 1> kDism = {15.0f,  15.25f, 15.75f, 16.25f, 16.75f, 17.25f, 17.75f,
                                                   18.25f, 18.75f, 19.25f, 19.75f, 20.25f, 20.75f, 21.25f,
                                                   21.75f, 22.25f, 22.75f, 23.25f, 23.75f};

constexpr std::array<float, kZEdges + 1> kDisz = {0.02f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f,
                                                  0.9f,  1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f};

// Cumulative redshift fractions: one row per magnitude bin, edges 1..16.
constexpr std::array<std::array<float, kZEdges>, kMagBins> kZmdist = {{
    {0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.98f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.919f, 0.9995f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.796f, 0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.629f, 0.987f, 0.9995f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.456f, 0.941f, 0.999f, 0.9996f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.308f, 0.841f, 0.989f, 0.999f, 0.9997f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.197f, 0.691f, 0.946f, 0.997f, 0.9995f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.122f, 0.526f, 0.853f, 0.978f, 0.998f, 0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.076f, 0.38f, 0.723f, 0.927f, 0.991f, 0.998f, 0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.048f, 0.266f, 0.577f, 0.833f, 0.963f, 0.995f, 0.998f, 0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.031f, 0.185f, 0.444f, 0.713f, 0.902f, 0.981f, 0.997f, 0.9985f, 0.999f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.02f, 0.129f, 0.334f, 0.584f, 0.806f, 0.94f, 0.988f, 0.998f, 0.999f, 0.9995f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.014f, 0.092f, 0.249f, 0.463f, 0.687f, 0.861f, 0.955f, 0.989f, 0.998f, 0.999f, 0.9995f, 1.0f, 1.001f, 1.001f, 1.001f, 1.001f},
    {0.01f, 0.066f, 0.185f, 0.36f, 0.563f, 0.753f, 0.887f, 0.958f, 0.987f, 0.997f, 0.9985f, 0.9995f, 1.0f, 1.001f, 1.001f, 1.001f},
    {0.007f, 0.048f, 0.137f, 0.274f, 0.447f, 0.629f, 0.785f, 0.893f, 0.955f, 0.985f, 0.996f, 0.999f, 0.9995f, 1.001f, 1.001f, 1.001f},
    {0.005f, 0.035f, 0.102f, 0.208f, 0.348f, 0.508f, 0.664f, 0.794f, 0.888f, 0.947f, 0.977f, 0.991f, 0.997f, 0.999f, 1.0f, 1.001f},
    {0.003f, 0.028f, 0.08f, 0.168f, 0.27f, 0.4f, 0.56f, 0.68f, 0.8f, 0.89f, 0.95f, 0.97f, 0.98f, 0.99f, 0.999f, 1.001f},
    {0.002f, 0.02f, 0.06f, 0.15f, 0.235f, 0.35f, 0.47f, 0.64f, 0.73f, 0.8f, 0.86f, 0.91f, 0.95f, 0.97f, 0.99f, 1.0f},
    {0.001f, 0.015f, 0.05f, 0.13f, 0.21f, 0.32f, 0.44f, 0.59f, 0.7f, 0.78f, 0.85f, 0.9f, 0.94f, 0.98f, 0.985f, 1.0f},
}};

// Used by galdiam and galdiamfz in place of any caller's qn.
constexpr float kQn = 0.02f;  // deceleration parameter of the simulation

std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

// K-correction of type it (1..4) at a redshift above 0.
float ktype(float z, int it) {
    // Below z 1 the loop finds the first grid redshift at or above z, which always exists since
    // the last is 1, and interpolates linearly: type 1 at z 0.25 gives 0.206 + 0.131 x 0.5 =
    // 0.2715.
    const std::size_t t = static_cast<std::size_t>(it - 1);
    if (z < 1.0f) {
        for (int i = 2; i <= kRkRows; ++i)
            if (rs(i) >= z) return rk(i - 1, it) + (rk(i, it) - rk(i - 1, it)) * (z - rs(i - 1)) / (rs(i) - rs(i - 1));
    }
    // From z = 1 on, types 1 to 3 stop growing at z 1.8, so type 1 at z 2 gives 1.06 x 1.8 + 1.091
    // = 2.999; type 4 keeps rising.
    const float zc = it <= 3 ? std::min(z, 1.8f) : z;
    return kContA[t] * zc + kContB[t];
}

// K-correction at one redshift: 0 at or below 0, the type's own, or the
// weighted sum of the four types.
float kone(float z, int it, const std::array<float, 4>& ck) {
    // The negated test sends NaN to 0 as well.
    if (!(z > 0.0f)) return 0.0f;
    if (it >= 1 && it <= 4) return ktype(z, it);
    float k = 0.0f;
    // Any type outside 1..4, such as the 0 the callers pass, mixes the four by the weights ck.
    for (int t = 1; t <= 4; ++t) k += ck[static_cast<std::size_t>(t - 1)] * ktype(z, t);
    return k;
}

// The distance-modulus term max((1 + z) C 299790 / hn, 1e-8).
float lumdist(float z, float hn, float qn) {
    // The floor keeps the log10 in apmag and abmag finite.
    return std::max((1.0f + z) * costerm(qn, z) * 299790.0f / hn, 1.0e-8f);
}

}  // namespace

float rs(int i) { return kRs[el(std::clamp(i, 1, kRkRows))]; }
float rk(int i, int it) { return kRk[el(std::clamp(i, 1, kRkRows))][el(std::clamp(it, 1, 4))]; }
float dism(int bin) { return kDism[el(std::clamp(bin, 1, kMagBins - 1))]; }
float disz(int i) { return kDisz[static_cast<std::size_t>(std::clamp(i, 0, kZEdges))]; }
float zmdist(int i, int bin) {
    // Edge 0 reads 0, the cumulative fraction below the first redshift edge; edges past 16 read
    // edge 16.
    if (i <= 0) return 0.0f;
    return kZmdist[el(std::clamp(bin, 1, kMagBins))][el(std::min(i, kZEdges))];
}

// A zrefk of 0 makes kref 0, so the usual call returns the plain K-correction and prints nothing.
float rkcor(float z, int it, const std::array<float, 4>& ck, float zrefk) {
    const float kz = kone(z, it, ck);
    const float kref = kone(zrefk, it, ck);
    const float k = kz - kref;
    if (zrefk != 0.0f) outln(textnum(" K-correction ", k, kz, kref));
    return k;
}

float diammet(float bbd, float abm) {
    // Fractions above 0.99 use the bulge law, clamped to 0.4..14 and then tripled, giving 1.2..42.
    if (bbd > 0.99f) {
        const float d = std::pow(10.0f, -4.59f - 0.2423f * (abm + 0.2f));
        return std::clamp(d, 0.4f, 14.0f) * 3.0f;
    }
    // c is 2.5 log10 of the disk's share, held at 0 when that share is within 0.01 of 0 to keep
    // the log away from zero. For bbd 0.5 and abm -20, c = -0.753, the exponent is 0.359 and the
    // size is about 2.29.
    const float c = std::fabs(1.0f - bbd) > 0.01f ? 2.5f * std::log10(1.0f - bbd) : 0.0f;
    const float d = std::pow(10.0f, -3.35f - 0.2f * (abm + 0.7f - c));
    return std::clamp(d, 0.4f, 14.0f);
}

float angfac(float z, float hn, float qn) {
    const float c = costerm(qn, z);
    // A non-positive or NaN costerm gives 0 instead of a division by it.
    if (!(c > 0.0f)) return 0.0f;
    return hn * 206266.0f * (1.0f + z) / (c * 2.9979e8f);
}

float angdm(float diam, float z, float hn, float qn) {
    const float c = costerm(qn, z);
    // Same factor as angfac, times diam.
    if (!(c > 0.0f)) return 0.0f;
    return diam * hn * 206266.0f * (1.0f + z) / (c * 2.9979e8f);
}

float apmag(float abm, float z, float hn, float qn) { return abm + 25.0f + 5.0f * std::log10(lumdist(z, hn, qn)); }

float abmag(float apm, float z, float hn, float qn) { return apm - 25.0f - 5.0f * std::log10(lumdist(z, hn, qn)); }

// The first bin whose edge is not brighter than m: m 18 passes 17.75 and stops at 18.25, bin 8;
// anything past 23.75 is bin 20.
int magbin(float m) {
    for (int bin = 1; bin < kMagBins; ++bin)
        if (dism(bin) >= m) return bin;
    return kMagBins;
}

// Picks the first edge 1..15 whose cumulative fraction reaches u, else edge 16, and interpolates
// the redshift between disz(i - 1) and disz(i) from the table's values at those edges. In bin 1
// the first edge holds 0.999, so any u up to that picks edge 1.
float zofu(float u, int bin) {
    int i = kZEdges;
    for (int e = 1; e < kZEdges; ++e)
        if (zmdist(e, bin) >= u) {
            i = e;
            break;
        }
    return disz(i - 1) + (disz(i) - disz(i - 1)) * (zmdist(i, bin) - u) / (zmdist(i, bin) - zmdist(i - 1, bin));
}

void galdiam(int ng, std::span<const float> sm, float hn, std::span<float> z, std::span<float> bbd,
             std::span<float> arcsec, float ck) {
    if (ng < 1) return;
    detail::need("galdiam sm", ng, sm.size());
    detail::need("galdiam z", ng, z.size());
    detail::need("galdiam bbd", ng, bbd.size());
    detail::need("galdiam arcsec", ng, arcsec.size());
    simseed();
    int& idum = simidum();
    for (int k = 1; k <= ng; ++k) {
        const std::size_t e = el(k);
        const int bin = magbin(sm[e]);
        const float u = ran1(idum);
        // Redshifts below 0.05 are raised to 0.05.
        const float zk = std::max(zofu(u, bin), 0.05f);
        z[e] = zk;
        float b = bbd[e];
        // Truncating the fraction picks the type: 1 for a fraction of exactly 1, 0 (the weighted
        // mix) for fractions from 0 up to just below 1.
        const float kc = rkcor(zk, static_cast<int>(b), kTypeWeights, 0.0f);
        // The K-correction enters scaled by ck; the printed line shows that scaled value with the
        // fraction.
        const float abm = abmag(sm[e], zk, hn, kQn) - kc * ck;
        outln(ff(kc * ck, b));
        // Only mixed galaxies change: 1/b - 1 is scaled by r, the mix-minus-type-1 K-correction
        // difference turned into a flux ratio. For b 0.5 and r 2, 1/(1 x 2 + 1) = 0.333.
        if (b > 0.001f && b < 0.9f) {
            const float k0 = rkcor(zk, 0, kTypeWeights, 0.0f);
            const float k1 = rkcor(zk, 1, kTypeWeights, 0.0f);
            const float r = std::pow(10.0f, -(k0 - k1) * 0.4f * ck);
            b = 1.0f / ((1.0f / b - 1.0f) * r + 1.0f);
            bbd[e] = b;
        }
        // The size uses the corrected fraction.
        const float d = diammet(b, abm);
        arcsec[e] = angdm(d, zk, hn, kQn);
        outln(ff("  Z", zk, " ABM ", abm, " \" ", arcsec[e], d, b));
    }
}

void galdiamfz(int ng, std::span<const float> sm, float hn, float zfix, std::span<float> z,
               std::span<const float> bbd, std::span<float> arcsec) {
    if (ng < 1) return;
    detail::need("galdiamfz sm", ng, sm.size());
    detail::need("galdiamfz z", ng, z.size());
    detail::need("galdiamfz bbd", ng, bbd.size());
    detail::need("galdiamfz arcsec", ng, arcsec.size());
    // The modulus and angular factor depend only on zfix, so they are worked out once; unlike
    // galdiam, abm takes no K-correction and bbd is left as given.
    const float dm = 5.0f * std::log10(lumdist(zfix, hn, kQn)) + 25.0f;
    const float f = angfac(zfix, hn, kQn);
    for (int k = 1; k <= ng; ++k) {
        const std::size_t e = el(k);
        z[e] = zfix;
        const float abm = sm[e] - dm;
        const float d = diammet(bbd[e], abm);
        arcsec[e] = d * f;
        outln(ff("  Z", zfix, " ABM ", abm, " \" ", arcsec[e], d));
    }
}

}  // namespace xov
