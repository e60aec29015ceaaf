#include "numeric/cosmology.h"

#include <cmath>

#include "common/console.h"
#include "common/cpar.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

constexpr int kSimpsonStages = 20;
constexpr float kSimpsonEps = 1.0e-6f;

// Speed of light in km/s as the distance formulas have always used it: the
// comoving distance with 299799, the luminosity-based formulas with 299793.
constexpr float kCDistance = 299799.0f;
constexpr float kCLum = 299793.0f;

// E(z)^2 = om (1+z)^3 + ol of the flat model with a cosmological constant.
float e2(float z) {
    const float zp = 1.0f + z;
    return cpar.om * (zp * zp * zp) + cpar.ol;
}

}  // namespace

// ---------------------------------------------------------------- integration

void trapzd(const RealFunc& func, float a, float b, float& s, int n, int& it) {
    if (n == 1) {
        s = 0.5f * (b - a) * (func(a) + func(b));
        it = 1;
        return;
    }
    const float tnm = static_cast<float>(it);
    const float del = (b - a) / tnm;
    float x = a + 0.5f * del;
    float sum = 0.0f;
    for (int j = 1; j <= it; ++j) {
        sum += func(x);
        x += del;
    }
    s = 0.5f * (s + (b - a) * sum / tnm);
    it *= 2;
}

void qsimp(const RealFunc& func, float a, float b, float& s) {
    // Over an empty range every estimate is 0, and 0 is never below
    // 1e-6 times 0: the integral is 0 without running the stages.
    if (a == b) {
        s = 0.0f;
        return;
    }
    float os = -1.0e30f;
    float ost = -1.0e30f;
    float st = 0.0f;
    int it = 0;
    for (int j = 1; j <= kSimpsonStages; ++j) {
        trapzd(func, a, b, st, j, it);
        s = (4.0f * st - ost) / 3.0f;
        if (std::fabs(s - os) < kSimpsonEps * std::fabs(os)) return;
        os = s;
        ost = st;
    }
    numpause("Too many steps.");
}

// ---------------------------------------------------------------- distance terms

float zfunc0(float z) {
    const float q = e2(z);
    return q > 0.0f ? 1.0f / std::sqrt(q) : 0.0f;
}

float costermlam(float z) {
    float s = 0.0f;
    qsimp(zfunc0, 0.0f, z, s);
    return s;
}

float zfunct(float z) {
    const float q = e2(z);
    return q > 0.0f ? 1.0f / ((1.0f + z) * std::sqrt(q)) : 0.0f;
}

float rlbte(float z) {
    float s = 0.0f;
    qsimp(zfunct, 0.0f, z, s);
    return s;
}

float costerm(float q0, float z) {
    if (std::fabs(cpar.ol) >= 0.0001f) return costermlam(z);
    if (std::fabs(q0) >= 0.00001f) {
        // Mattig's relation (q0 z + (q0 - 1)(sqrt(w) - 1)) / (q0^2 (1 + z)),
        // w = 1 + 2 q0 z.  In single precision its numerator cancels to
        // nothing for small q0 (q0 = 1e-4 gives a negative distance), so it
        // is evaluated with sqrt(w) - 1 = 2 q0 z / (sqrt(w) + 1), which takes
        // q0^2 out: 2 z (1 + z / (sqrt(w) + 1)) / ((sqrt(w) + 1)(1 + z)).
        // A negative w is raised to 0, where that identity does not hold;
        // there the relation is used as it stands.
        const float w = 1.0f + 2.0f * q0 * z;
        if (w < 0.0f) return (q0 * z - (q0 - 1.0f)) / (q0 * q0 * (1.0f + z));
        const float sw1 = std::sqrt(w) + 1.0f;
        return 2.0f * z * (1.0f + z / sw1) / (sw1 * (1.0f + z));
    }
    return z * (1.0f + z / 2.0f) / (1.0f + z);
}

float acosh(float x) {
    if (x < 1.0000001f) {
        outln("  illegal acosh argument, set value to 1.0");
        return 1.0f;
    }
    return std::log(x + std::sqrt(x * x - 1.0f));
}

// ---------------------------------------------------------------- calculator quantities

float comoving_distance(float h0, float q0, float z) { return kCDistance / h0 * costerm(q0, z); }

float lookback_years(float h0, float q0, float z) {
    const float hk = h0 * kLbtYears;
    if (std::fabs(cpar.ol) > 0.00001f) return rlbte(z) / hk;
    if (std::fabs(q0) < 0.00001f) return z / ((1.0f + z) * hk);
    if (std::fabs(q0 - 0.5f) < 0.00001f) return 2.0f * (1.0f - std::pow(1.0f + z, -1.5f)) / (3.0f * hk);
    // The age of the universe now (T0) and at z (Tz) in units of 1/H0, in
    // double precision: near q0 = 0.5 the two terms of each age cancel.
    const double q = q0, zz = z;
    const double a = (1.0 - q) / q;
    const double b = (1.0 - (1.0 - zz) * q) / ((1.0 + zz) * q);
    const double tail0 = 1.0 / (1.0 - 2.0 * q);
    const double tailz = std::sqrt(2.0 * q * zz + 1.0) / ((1.0 - 2.0 * q) * (1.0 + zz));
    double t0 = 0.0;
    double tz = 0.0;
    if (q0 > 0.5000001f) {
        const double c = q * std::pow(2.0 * q - 1.0, -1.5);
        t0 = c * std::acos(a) + tail0;
        tz = c * std::acos(b) + tailz;
    } else {
        // The open model: the Friedmann solution has the acosh term with
        // the sign opposite to the closed model's acos term.
        const double c = q * std::pow(1.0 - 2.0 * q, -1.5);
        t0 = tail0 - c * std::acosh(a);
        tz = tailz - c * std::acosh(b);
    }
    return static_cast<float>((t0 - tz) / hk);
}

float shell_volume(float h0, float q0, float z1, float z2) {
    const float d1 = comoving_distance(h0, q0, z1);
    const float d2 = comoving_distance(h0, q0, z2);
    return (d2 * d2 * d2 - d1 * d1 * d1) * 4.188747f * 1.0e-9f;
}

float luminosity(float h0, float q0, float z, float f) {
    const float x = costerm(q0, z) * (1.0f + z) / h0;
    return x * x * f * 4.0f * 3.14159f * 9.5209e8f * 8.98758e10f;
}

float flux(float h0, float q0, float z, float el) {
    const float r = (1.0f + z) * costerm(q0, z) * (kCLum / h0) * 30856.0f;
    return el / (12.56636f * (r * r));
}

float metric_diameter(float h0, float q0, float z, float a) {
    return costerm(q0, z) * a * 2.997925e8f / (h0 * 206265.0f * (1.0f + z));
}

float angular_diameter(float h0, float q0, float z, float d) {
    return d * h0 * 206265.0f * (1.0f + z) / (costerm(q0, z) * 2.997925e8f);
}

namespace {
// Luminosity distance in Mpc for the magnitudes, at least 1e-8.
float mag_distance(float h0, float q0, float z) {
    const float r = (1.0f + z) * costerm(q0, z) * kCLum / h0;
    return r < 1.0e-8f ? 1.0e-8f : r;
}
}  // namespace

float absolute_mag(float h0, float q0, float z, float m) {
    return m - 25.0f - 5.0f * std::log10(mag_distance(h0, q0, z));
}

float apparent_mag(float h0, float q0, float z, float am) {
    return am + 25.0f + 5.0f * std::log10(mag_distance(h0, q0, z));
}

// ---------------------------------------------------------------- coordinates

void galactic1(float& alphat, float& deltat, float& l, float& b, int iflag) {
    const float pi = 4.0f * std::atan(1.0f);
    const float twopi = 2.0f * pi;
    const float hrad = twopi / 24.0f;
    const float drad = twopi / 360.0f;
    const float theta = 62.6f * drad;  // inclination of the Galactic plane
    const float a0 = 282.25f * drad;   // right ascension of the ascending node
    const float l0 = 33.0f * drad;     // Galactic longitude of the node
    const float ct = std::cos(theta);
    const float st = std::sin(theta);
    if (iflag == 0) {
        const float alpha = alphat * hrad;
        const float delta = deltat * drad;
        const float x1 = std::cos(delta) * std::cos(alpha - a0);
        const float x2 = std::cos(delta) * std::sin(alpha - a0) * ct + std::sin(delta) * st;
        float lr = std::atan2(x2, x1) + l0;
        if (lr < 0.0f) lr += twopi;
        float sinb = std::sin(delta) * ct - std::cos(delta) * std::sin(alpha - a0) * st;
        // Rounding can carry the sine a little past 1 at the poles.
        if (sinb > 1.0f) sinb = 1.0f;
        if (sinb < -1.0f) sinb = -1.0f;
        l = lr / drad;
        b = std::asin(sinb) / drad;
        return;
    }
    const float lr = l * drad;
    const float br = b * drad;
    const float x1 = std::cos(br) * std::cos(lr - l0);
    const float x2 = std::cos(br) * std::sin(lr - l0) * ct - std::sin(br) * st;
    float alpha = std::atan2(x2, x1) + a0;
    if (alpha < 0.0f) alpha += twopi;
    if (alpha >= twopi) alpha -= twopi;
    float sind = st * std::cos(br) * std::sin(lr - l0) + std::sin(br) * ct;
    if (sind > 1.0f) sind = 1.0f;
    if (sind < -1.0f) sind = -1.0f;
    alphat = alpha / hrad;
    deltat = std::asin(sind) / drad;
}

}  // namespace xov
