// Redshifts, K-corrections and angular sizes of simulated galaxies, and the
// distance relations the cluster builder shares.  Cosmology goes through
// costerm with the deceleration parameter 0.02 (or the flat model with a
// cosmological constant when the calculator has set one).  Single
// precision throughout.
//
// Per-galaxy arrays are numbered from 1: galaxy k is element k - 1.
#pragma once

#include <array>
#include <span>

namespace xov {

// The K-correction table: rs(i) the redshift of grid row i (1..19), rk(i, it)
// the correction of spectral type it (1..4) there.
float rs(int i);
float rk(int i, int it);

// The redshift distribution: dism(bin) the upper magnitude of bin 1..19
// (bin 20 takes everything fainter), disz(i) the redshift bin edges 0..16,
// zmdist(i, bin) the cumulative fraction of the bin's galaxies up to edge i
// (1..16; 0 below edge 0).
float dism(int bin);
float disz(int i);
float zmdist(int i, int bin);

// The type weights of the mixed type 0: the mean of types 2 and 3.
inline constexpr std::array<float, 4> kTypeWeights = {0.0f, 0.5f, 0.5f, 0.0f};

// K-correction of type it at z relative to zrefk: each of the two is 0 at
// or below redshift 0, interpolated in the table below redshift 1 and
// continued linearly beyond; type 0 (and any type outside 1..4) is the
// sum of the four types weighted by ck.  With zrefk not 0 the result and
// both terms are printed.
float rkcor(float z, int it, const std::array<float, 4>& ck, float zrefk);

// Metric diameter in kpc of a galaxy of bulge fraction bbd and absolute
// magnitude abm: a bulge (bbd > 0.99) 3 x 10^(-4.59 - 0.2423 (abm + 0.2))
// with the power held to 0.4..14, else a disk 10^(-3.35 - 0.2 (abm + 0.7 - c)),
// c = 2.5 log10(1 - bbd), held to 0.4..14.
float diammet(float bbd, float abm);

// Arcseconds per kpc at z: hn 206266 (1 + z) / (costerm(qn, z) 2.9979e8).
// Where costerm is not above 0 (z = 0) the factor is 0 instead of
// infinite or negative.
float angfac(float z, float hn, float qn);

// The angle in arcseconds of diam kpc at z.
float angdm(float diam, float z, float hn, float qn);

// Apparent magnitude of the absolute magnitude abm at z, and the inverse.
float apmag(float abm, float z, float hn, float qn);
float abmag(float apm, float z, float hn, float qn);

// The magnitude bin of m: the first of 1..19 whose limit is not below m,
// else 20.
int magbin(float m);

// The redshift of the uniform deviate u in magnitude bin `bin`, before the
// lower limit of 0.05.
float zofu(float u, int bin);

// For galaxies 1..ng with magnitudes sm and bulge fractions bbd: a redshift
// drawn from the distribution of the galaxy's magnitude bin (at least
// 0.05), the absolute magnitude with ck times the K-correction, the bulge
// fraction corrected for the bulge's steeper K-correction (0.001 < bbd <
// 0.9) and the scale length in arcseconds; one line per galaxy.
void galdiam(int ng, std::span<const float> sm, float hn, std::span<float> z, std::span<float> bbd,
             std::span<float> arcsec, float ck);

// The same for the one redshift zfix, without K-corrections.
void galdiamfz(int ng, std::span<const float> sm, float hn, float zfix, std::span<float> z,
               std::span<const float> bbd, std::span<float> arcsec);

}  // namespace xov
