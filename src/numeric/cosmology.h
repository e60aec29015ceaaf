// Cosmology and coordinate functions: the comoving-distance term of a
// Friedmann model, the look-back-time integral, distances, sizes, volumes,
// luminosities and look-back times for a Hubble constant and deceleration
// parameter, the inverse hyperbolic cosine, the conversion between
// equatorial and Galactic coordinates, and the Simpson-rule integrator.
//
// Omega_matter and Omega_Lambda come from the record `cpar` (common/cpar.h);
// the deceleration parameter q0 and the Hubble constant H0 (km/s/Mpc) are
// passed by the caller.  With a cosmological constant the model is flat:
// E(z) = sqrt(om (1+z)^3 + ol).
//
// Everything is single precision.
#pragma once

#include <functional>

namespace xov {

using RealFunc = std::function<float(float)>;

// ---------------------------------------------------------------- integration

// Stage n (1, 2, 3, ... in turn) of the extended trapezoid rule for func on
// [a, b]: stage 1 sets s = (b - a)/2 (f(a) + f(b)) and the point count it to
// 1; each later stage adds func at the it midpoints of the current intervals,
// sets s = (s + (b - a) sum / it)/2 and doubles it.  s and it carry over from
// one stage to the next.
void trapzd(const RealFunc& func, float a, float b, float& s, int n, int& it);

// Simpson-rule integral s of func from a to b on trapezoid stages 1..20,
// ending when two estimates agree to 1e-6 of the older one.  An empty range
// (a == b) gives 0 at once.  Twenty stages without agreement pause with
// "Too many steps." (numpause); continued, s is the last estimate.
void qsimp(const RealFunc& func, float a, float b, float& s);

// ---------------------------------------------------------------- distance terms

// 1/E(z), the integrand of costermlam.  Where om (1+z)^3 + ol is not
// positive the model has no real expansion rate and the integrand is 0.
float zfunc0(float z);
// The integral of 1/E from 0 to z.
float costermlam(float z);
// 1/((1+z) E(z)), the integrand of rlbte (0 where E is not real, as zfunc0).
float zfunct(float z);
// The integral of 1/((1+z) E) from 0 to z: the look-back time in units of
// 1/H0.
float rlbte(float z);

// The comoving distance at z in units of c/H0: the integral of 1/E when
// |ol| >= 0.0001; else Mattig's form for q0 (|q0| >= 0.00001), else
// z (1 + z/2)/(1 + z).
float costerm(float q0, float z);

// The inverse hyperbolic cosine ln(x + sqrt(x^2 - 1)); an argument below
// 1.0000001 prints "  illegal acosh argument, set value to 1.0" and gives 1.
float acosh(float x);

// ---------------------------------------------------------------- calculator quantities

// 1/H0 in years for H0 in km/s/Mpc is 1/(H0 kLbtYears).
inline constexpr float kLbtYears = 1.0226861e-12f;

// Comoving distance in Mpc: (299799/H0) costerm(q0, z).
float comoving_distance(float h0, float q0, float z);
// Look-back time to z in years.
float lookback_years(float h0, float q0, float z);
// Proper volume between z1 and z2 in Gpc^3 (a flat model):
// (D(z2)^3 - D(z1)^3) 4.188747e-9.
float shell_volume(float h0, float q0, float z1, float z2);
// Luminosity in units of 1e40 of the flux f (per cm^2) at z.
float luminosity(float h0, float q0, float z, float f);
// Flux (per cm^2) of the luminosity el (in units of 1e40) at z.
float flux(float h0, float q0, float z, float el);
// Metric diameter in kpc of a arc seconds at z.
float metric_diameter(float h0, float q0, float z, float a);
// Angular diameter in arc seconds of d kpc at z.
float angular_diameter(float h0, float q0, float z, float d);
// Absolute magnitude of the apparent magnitude m at z (no K correction).
float absolute_mag(float h0, float q0, float z, float m);
// Apparent magnitude of the absolute magnitude am at z (no K correction).
float apparent_mag(float h0, float q0, float z, float am);

// ---------------------------------------------------------------- coordinates

// iflag 0: right ascension alphat (hours) and declination deltat (degrees)
// to Galactic longitude l (0..360) and latitude b (degrees).  iflag non-zero:
// l and b (degrees) to alphat (hours, 0..24) and deltat (degrees); l and b
// are left alone.  The frame is the old Galactic system: pole inclination
// 62.6 degrees, ascending node at right ascension 282.25 degrees and
// longitude 33 degrees.
void galactic1(float& alphat, float& deltat, float& l, float& b, int iflag);

}  // namespace xov
