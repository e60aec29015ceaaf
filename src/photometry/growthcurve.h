// One object's growth curve turned into the numbers a photometry file
// carries: the isolation aperture, the FWHM, the too-low-sky warning, the
// extrapolated magnitude and the two star/galaxy classes.
//
// The routines are pure: they read their arguments alone.  Arrays number their
// elements from 1 as the callers do (element k is span[k - 1]), except the
// ring means sp, which start with sp(0) = span[0].  A count passed with an
// array larger than the array is a programming fault and stops the program;
// an aperture number (ids, idsref) that points past a curve only makes the
// value that needs it unformed.
//
// Magnitudes are instrumental; 99 marks a missing magnitude, and a value
// that cannot be formed is 99 (magnitudes, C2) or 0 (FWHM, classes), never
// a NaN.
#pragma once

#include <span>

namespace xov {

// The missing-magnitude marker.
inline constexpr float kNoMag = 99.0f;

// First derivative and successive differences of y(1..nop) for the step dx:
// der1 by the three-point formulas (one-sided at both ends), and
// devi(k) = y(k) - y(k + 1), devi(nop) = 0.  With fewer than three points
// (or a zero step) der1 is 0 and only the differences are formed.
void deriv1(std::span<const float> y, std::span<float> der1, std::span<float> devi, float dx, int nop);

// The isolation aperture nstop of the growth curve ri(1..nap) with
// magnitudes rmag and aperture areas pixn: the curve is cut at its first
// missing magnitude, where it falls by more than its noise (zsig is the sky
// sigma per pixel), where its increments grow again by more than der2x
// noise units, and where its slope steepens by more than der1x noise units.
// With lines, prints "  ....NSTOP:" with the result of each stage (-1 for
// a stage that did not run); the survey pipeline asks for none.
void idsdet(int nap, std::span<const float> rmag, std::span<const float> ri, std::span<const float> pixn,
            float zsig, float der1x, float der2x, int& nstop, bool lines);

// idsdet of the growth curve of the sums ri(1..nap) (magnitudes formed
// from them, 99 where a sum is not positive), without lines: its nstop.
int growth_stop(std::span<const float> ri, std::span<const float> pixn, int nap, float zsig, float der1x, float der2x);

// The first aperture of a series (first diameter iapmin, diameter step
// step) that is wider than two pixels.  An aperture of one or two pixels
// holds the peak pixel and little more: its light is the peak itself, and
// how much of the star it holds depends on where in the pixel the centre
// lies, so the profile and the classes start from this aperture.  1 for
// every first diameter from 3 on.
int first_wide_aperture(int iapmin, int step);

// The FWHM see in pixels from the ring means sp(0..nap) (sp(0) the centre
// pixel, sp(1) aperture 1 without it, sp(k) ring k), the first diameter
// iapmin, the isolation aperture ids and the diameter step ideld: the
// diameter where the profile drops through half the peak, extrapolated
// from the centre pixel and the ring of the first aperture wider than two
// pixels (first_wide_aperture; a narrower one is the peak itself).
// Prints the half level, sp(0) and that ring's mean in free form.  see is
// 0 when the
// crossing cannot be formed.
void seeing1(std::span<const float> sp, int iapmin, int ids, int ideld, float& see);

// iskypar 1 when the logarithmic slope of the growth curve over the four
// steps up to ids says the sky was too low (above 1.9, or above 1.6 and
// more than 0.05 above the slope of apertures 2 to 4), with a line saying
// so; else 0.  dlograd(k) is the step in log10 diameter from aperture k to
// k + 1.
void chkslope(std::span<const float> rmag, int ids, std::span<const float> dlograd, int& iskypar);

// The magnitude rmag measured in aperture ids, extrapolated along the
// reference curve refst to its isolation aperture idsref.  Unchanged when
// ids >= idsref or when the reference curve does not reach; 99 stays 99.
void magext(int ids, int idsref, float& exmag, float rmag, std::span<const float> refst);

// The peak class iclp from delmag (the peak magnitude, on the reference
// scale aa, minus exmag) and the growth-curve class icls from C2 = sumdel,
// the mean difference of the curve rmag(1..nap) from the reference curve
// refst beyond the zero-point aperture isdap (1 or 2).  Class codes: 0 no
// detection, 1 galaxy, 2 undecided, 3 star, 4 saturated (icls only).
// clpc and clsc are the class limits.  sumdel is 99 and icls 0 when C2
// cannot be formed (ids <= 2, no aperture beyond isdap common to both
// curves, a missing magnitude in either curve).  wide: the first aperture
// wider than two pixels (first_wide_aperture); C2 counts its apertures from
// there, the narrower ones before it being the peak pixel, so that its zero
// point and the aperture numbers above (ids 2, isdap, ids 3 for a galaxy)
// stand for the same apertures as with a first diameter of 3.
void classif(int nap, float pk, std::span<const float> rmag, float exmag, int ids, std::span<const float> refst,
             int idsref, float aa, float sky, float adusat, int isdap, std::span<const float, 3> clpc, int& iclp,
             float& delmag, std::span<const float, 3> clsc, int& icls, float& sumdel, int wide = 1);

}  // namespace xov
