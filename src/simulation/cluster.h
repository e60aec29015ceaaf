// Galaxy clusters from .cls files: the members' offsets from the cluster
// centre in megaparsecs, absolute magnitudes, bulge fractions, axis ratios
// and position angles, placed at the cluster redshift on the picture.
//
// A .cls file has three header lines (skipped), then one member a line:
// seven values separated by blanks or commas (list-directed), an integer
// that is not used, x and y in Mpc, the absolute magnitude, B/T, b/a and
// the position angle in degrees.
#pragma once

#include <span>

#include "simulation/simlist.h"

namespace xov {

// Asks for the .cls file, the cluster redshift zcl and the evolution
// (a brightening in magnitudes of the bulge-dominated types), the centre
// (xc, yc) in pixels and a quasar's absolute magnitude; zcl, xc and yc
// hold the defaults and receive the answers.  Members go to the arrays
// from their first element, at most nmax - 1 of them (those beyond are
// counted, and a line says how many were left out), ngc receiving the
// count: those that land on the ni x nj picture and are not fainter than
// sigmag, with the apparent magnitude, the K-corrected bulge fraction,
// the scale length in arcseconds, and axis ratio 1 and angle 0 when
// fainter than max(sigmag - dmormag, 21).  hn the Hubble constant, qn the
// deceleration parameter, scale arcseconds per pixel.  qso receives the
// quasar at the brightest member, when one was asked for and a member was
// kept.  Returns 1 at an end of input or a line of the file that does not
// read, else 0.
int mkcluster(int& ngc, std::span<float> x, std::span<float> y, std::span<float> sm, std::span<float> bd,
              std::span<float> ab, std::span<float> rot, std::span<float> arcsec, float& zcl, float hn, float qn,
              float& xc, float& yc, float sigmag, SimQuasar& qso, float dmormag, int ni, int nj, float scale,
              int nmax);

}  // namespace xov
