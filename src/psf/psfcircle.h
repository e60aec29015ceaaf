// A scaled PSF taken off or put on a picture inside a circle: the
// subtraction of "psfs" and "mpsf" and the addition of "psfa".
#pragma once

#include "common/store.h"

namespace xov {

// The target pixels the circle can change, a rectangle of frame nfr (i1 >
// i2 or j1 > j2 when none): the PSF pixels strictly inside the PSF frame's
// border and within the circle of diameter idsub around (ipsff, jpsff),
// placed on (iob, job), cut to the target picture.
struct CircleRect {
    int i1 = 1, i2 = 0, j1 = 1, j2 = 0;
    bool empty() const { return i1 > i2 || j1 > j2; }
};
CircleRect psf_circle_rect(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, int idsub, const Pics& p);

// Subtracts from frame nfr the PSF of frame nfr2 centred at (ipsff, jpsff)
// and placed on (iob, job): every PSF pixel (ii, jj) with 2 <= ii <= width
// - 1, 2 <= jj <= height - 1 and a squared distance from the centre not
// above nint(idsub^2 / 4) takes nint(scale * PSF - scale * psfsky) off the
// target pixel (iob + ii - ipsff, job + jj - jpsff).  Target pixels beyond
// the target picture are skipped.
void pssub(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, float psfsky, float scale, int idsub,
           const Pics& p);

// The same with the opposite sign: the scaled PSF is added.
void psadd(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, float psfsky, float scale, int idsub,
           const Pics& p);

}  // namespace xov
