// The sinc path of the sinc-shifted photometry: the kernel without its
// printed line (makesinc2), the shift of a small box or of a whole picture
// with a sky value standing for pixels beyond the picture (psincsh2,
// sincshif2), the centring of an object on the centre pixel of its copy by
// repeated shifts (psfcen2), and whole-pixel photometry in the aperture
// tables around one pixel (aperphot).
//
// A shift (xs, ys) moves a picture's content by +xs along I and +ys along
// J.  The I pass of a shift goes to the scratch frame kf, the J pass back
// into the shifted frame; the shifted frame must not be the scratch frame.
#pragma once

#include <array>
#include <span>

#include "objects/centroidrules.h"
#include "common/photparm.h"
#include "common/store.h"
#include "numeric/sinckernel.h"

namespace xov {

// Half the side of the box that psfcen2 shifts (7 x 7).
inline constexpr int kSincBoxHalf = 3;

// The kernel of the sinc tools of the photometry: the shared tapered sinc
// (numeric/sinckernel.h) for a shift with the zeros nscale pixels apart,
// isincf taps long, without the normalisation line.  is2: the centre tap
// (isincf + 2) / 2; ish: the whole-pixel part of the shift.
void makesinc2(float shift, int nscale, int isincf, int& is2, int& ish, std::span<float> sinc);

// Shifts the box (i0 - nps .. i0 + nps, j0 - nps .. j0 + nps) of frame nfr,
// cut to its picture, by (xsh, ysh) in place with the sinc filter's
// settings sinc (when they build no kernel, sincparm_ok's line and nothing
// done); sky stands for pixels beyond the picture.  Every pixel outside
// the box keeps its value.  A pass whose shift is below 1e-5 pixel is a
// plain copy (the I pass copies the whole picture into the scratch frame,
// giving it the picture's size).
void psincsh2(int nfr, float xsh, float ysh, int i0, int j0, int nps, float sky, const Pics& p, const SincParm& sinc);

// Shifts the whole picture of frame nfr likewise.
void sincshif2(int nfr, float xsh, float ysh, float sky, const Pics& p, const SincParm& sinc);

// The damped centring step along one axis from the five sky-subtracted
// values v(1..5) through the centre: 0.5 (v(2) - v(4)) / (d(2) - d(3))
// with d the first derivative (0 when d(2) = d(3)), limited to one pixel
// and damped (damp_step).
float sinc_step(const std::array<float, 5>& v);

// Centres the object of the interim picture in frame kf1 (its size nii x
// njj, with room for the backup block at (nii, njj) beyond it) on the
// pixel (ipsff, jpsff): a first centre from pcentr (centroid diameter
// cdiam, sky diameter irobj), then shifts of the 7 x 7 box around that
// pixel, each applied afresh to the unshifted copy, until the step is at
// most 0.005 pixel along both axes after at least five shifts, or after
// itercen shifts, each with the sinc filter's settings sinc.  One line per
// shift.  txsh, tysh: the total shift the frame shows.  The centring's
// apertures are built in tables of its own: the aperture tables `apert`
// are left as they are.
void psfcen2(int kf1, int ipsff, int jpsff, float cdiam, int irobj, float& txsh, float& tysh, float sky, int itercen, const Pics& p,
             const SincParm& sinc, const CentroidRules& centring);

// Whole-pixel photometry around pixel (io, jo) of frame nfr, whose
// picture is ni x nj: the sky of the ring outside aperture nap (nap - 1
// when the sky aperture is at most 8 pixels wider) by the ring sky
// (iskysec 0 in parm) or the sector sky, with the sky weights and the
// print switch iprt of parm, into sky and zsig; then ri[k - 1] the net sum
// of aperture k of the tables in `apert`, k = 1..nap, over its pixels
// inside the picture.  sp(0..nap) holds the
// profile as xovhot gives it: sp[0] the net centre pixel, sp[1] the mean
// net value of aperture 1 without it, sp[k] the mean of ring k.  A sky
// that fails prints a line and gives 30 zero sums, a zero profile and zsig
// 0.  ri must hold 30 values, sp nap + 1.  True when the sky was measured.
bool aperphot(int nfr, int io, int jo, std::span<float> ri, std::span<float> sp, int ni, int nj, float& sky, float& zsig, const Pics& p,
              const PhotParm& parm);

}  // namespace xov
