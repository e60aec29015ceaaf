// Circular apertures as tables of row chord widths (aparay), the closed-form
// quadratic-surface coefficients of an aperture, the usual one-object set-up,
// and the measurement of one object through one or two apertures (auphot).
//
// The tables are a value handed in (an apert_t: the record `apert` of the
// commands, or a measurement's own): aperture k in it1(., k), irow1(k) and,
// for k <= 30, qq(k), rr(k), pp(k), na(k) and x1..x4(k); the sky aperture
// in it2 and irow2.
#pragma once

#include <span>

#include "common/apert.h"
#include "common/store.h"
#include "numeric/regionsky.h"

namespace xov {

// Apertures that carry moment sums and surface coefficients (qq .. x4).
inline constexpr int kMaxFitApertures = 30;
// Sample buffer of the ring sky taken by auphot.
inline constexpr int kAuphotSkyBuffer = 50'000;
// The object (inner) and sky (outer) diameters a diameter question offers
// while the aperture tables hold none that can be used (0 0 at start-up).
inline constexpr int kOfferedInnerDiam = 10, kOfferedOuterDiam = 30;

// Chord table of diameter ia into it(1..2*(ia div 2)+1) (it[r - 1] is row
// r), irow = ia div 2, the sums qq = sum dy^2, rr = sum dx^2 dy^2,
// pp = sum dy^4 (single precision, row by row from the first row, within a
// row from the first column) and the pixel count n.  iw = 1 prints ia and n.
// A diameter above 455 prints "  **** APERTURE TOO LARGE ***** ", and a
// negative one "  **** NEGATIVE APERTURE ***** "; both give n = -1 and touch
// nothing else.  it must hold the table (a shorter span is a programming
// fault and stops the program).
void aparay(int ia, std::span<int> it, int& irow, float& qq, float& rr, float& pp, int& n, int iw);

// Builds aperture k (1..31) of the tables ap with diameter ia: it1(., k),
// irow1(k) and, for k <= 30, qq(k), rr(k), pp(k), na(k) (aperture 31 has no
// places for sums; they are discarded).  Returns the pixel count (-1 when
// aparay refused the diameter).
int aparay_ap(apert_t& ap, int k, int ia, int iw);
// Builds the sky aperture of ap (it2, irow2) with diameter ia; the sums
// are discarded.  Returns the pixel count (-1 when refused).
int aparay_sky(apert_t& ap, int ia, int iw);

// Fills x1..x4(k) of ap (k = 1..30) from qq, rr, pp and na of aperture
// k: x1 = (pp - rr) qq, x2 = qq^2 - pp na, x3 = qq^2 - rr na,
// x4 = (x2 + x3) x1 / qq.  A single-pixel aperture (qq = 0) gets x4 = 0,
// which auphot reads as "no surface".
void apsurf(apert_t& ap, int k);

// The usual set-up for one object aperture of diameter d and a sky aperture
// of diameter s, in the tables ap: iap1(1) = d rounded, iap2 = s, iap1(2) = the larger of
// iap1(1) and s - max(s div 6, 6); apertures 1 and 2 and the sky aperture
// are built (aparay) and x1..x4 of apertures 1 and 2 filled.  False when
// aparay refused a diameter.
bool apset(apert_t& ap, float d, int s, int iw);

// The moments and surface fit of auphot with the sky given: apertures npe
// and then nced of the tables ap (once when equal; both 1..30, else
// nothing is done) around
// (io, jo) of frame nfr, over their pixels inside ni x nj (limited to the
// frame).  ri(M) receives each aperture's net counts; delin, deljn, deli,
// delj, ang, ell and rad those of the last aperture, peak that of npe.
// warn: a degenerate fit prints " ***** WARNING NO PARABOLIC FIT TO
// OBJECT ****".  Blank pixels add nothing to the sums (they stand at the
// sky); for the centre and surface each takes the light of the point
// opposite it through the object's centre, so that a blank on one side
// does not push the centre to the other, and beside a wider area without
// data the centre offsets delin, deljn come from the fit of a round
// profile to the valued pixels (numeric/gausscentre.h).  nblank, when
// given, receives the number of them in the larger aperture.
void apfit(const apert_t& ap, const Pics& p, int nfr, int io, int jo, int ni, int nj, float sky, int npe, int nced, std::span<float> ri, float& ang,
           float& ell, float& peak, float& rad, float& deli, float& delj, float& delin, float& deljn, bool warn,
           int* nblank = nullptr);

// Measures the object at column io, row jo of frame nfr through apertures
// npe and then nced of the tables ap (once when equal), with the sky of
// the ring between the sky aperture and aperture nnap (nnap = 2 for ipar 0; nap, or nap - 1 when
// iap2 - iap1(nap) <= 8, for growth-curve work with ipar non-zero).
// iskysec 0 takes the plain ring sky (rcsky), 1 the eight-sector sky
// (ring8sky), with the sky weights and pixel rules of mix; neither prints.  ni, nj: the picture limits (nii, njj of the
// frame); p: the picture store.  Out: ri(M) net counts (ri must hold 30
// places), sky and zsig, delin/deljn the first-moment centroid offsets
// (0, the start, where aperture nced holds no net light to centre on or
// the centre would leave it or the picture: numeric/centreguard.h),
// deli/delj the offsets of the fitted surface's extremum, peak the fitted
// peak above sky (aperture npe), ang, ell, rad the orientation, shape and
// width of the fit (aperture nced).  With ipar non-zero and nap not 1,
// ri(1..nnap) are the counts over every aperture.
//
// An object outside the picture prints " **out of bound obj :" with io and
// jo (and "  Photometry not done ***" for a row outside); then, as when the
// sky has no pixels, ri(1..30), the four offsets and zsig are 0.  An
// aperture number or frame outside the tables is refused the same way,
// with a " ***" message.  iw is accepted and not used.
//
// Blank pixels are no data: the sky ring leaves them out, and an aperture
// sum takes none of them (a blank pixel adds nothing, as a pixel at the
// sky).  nblank, when given, receives the number of blank pixels in the
// largest aperture measured (0 when none is, or nothing was measured), so
// that the caller can say that the aperture reached one.
void auphot(const apert_t& ap, int nfr, int io, int jo, std::span<float> ri, float& ang, float& ell, float& peak, int npe, float& rad,
            float& deli, float& delj, float& delin, float& deljn, int nced, int ni, int nj, float& sky, float& zsig,
            int ipar, const Pics& p, int iw, int iskysec, SkyMix mix, int* nblank = nullptr);

}  // namespace xov
