// Random field objects and sky of the simulation: counts from number-count
// laws, uniform positions, magnitudes following a count law's slope,
// cosmic-ray amplitudes, the sky with its noise, bulge fractions, and
// galaxy orientations and axis ratios.  Every generator seeds from the
// clock through simseed.
//
// Per-object arrays are numbered from 1: object k is element k - 1.
#pragma once

#include <span>

namespace xov {

// Objects of the count law log N(m) = c0 + alpha m (per magnitude and
// square degree) between begmag and rml over area square arcminutes,
// rounded half away from zero.  With |sigfac| >= 0.001 the count is
// scattered by a Gaussian of sigfac sqrt(N) and both are printed.  A slope
// of 0 gives 0 objects.
int intpld(float alpha, float c0, float begmag, float rml, float area, float sigfac);

// Uniform positions x(k) in 0..ni and y(k) in 0..nj for k = 1..nob, each
// axis after its own seed line.
void genpos(int nob, std::span<float> x, std::span<float> y, int ni, int nj);

// nob magnitudes with N(<m) proportional to 10^(alpha m) between begmag and
// rml.  When rml is not fainter than begmag every magnitude is rml.  A slope
// of 0 sets none.  Returns how many magnitudes were set.
int genmag(int nob, float alpha, float begmag, float rml, std::span<float> smag);

// nob amplitudes u^2 (amp2 - amp1) + amp1, small ones the more frequent.
void genamp(int nob, float amp1, float amp2, std::span<float> amp);

// Fills the used part ni x nj of the work picture x (declared nu x nv) with
// skyadu plus Gaussian noise of skynoise, one deviate per pixel.
void skygen(float skyadu, float skynoise, int ni, int nj, std::span<float> x, int nu, int nv);

// The bulge fraction of a uniform deviate u: 1 (a pure bulge) when u <=
// efrac, else (u - efrac) 0.6 / max(1 - efrac, 0.01).
float bbd_of(float u, float efrac);

// Bulge fractions for the galaxies nstar+1..nstar+ngal of bbd, one line
// each with the galaxy's number, the deviate, 1 - efrac and the fraction.
void bbdmake(int ngal, int nstar, std::span<float> bbd, float efrac);

// Position angles rot (0..180 degrees) and axis ratios ab (0.15..1) for ng
// galaxies with magnitudes sm; galaxies fainter than max(rm - dmormag, 21)
// get rot 0 and ab 1.
void rotab(int ng, float rm, float dmormag, std::span<const float> sm, std::span<float> rot, std::span<float> ab);

}  // namespace xov
