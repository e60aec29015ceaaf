// Region skies: the ring or circle around a position (rcsky), the ring
// judged in eight sectors (ring8sky), the border of a rectangle
// (bordersky), the pooled sigma of several samples (calsig), and the "sky"
// command (csky).
//
// Ring geometry comes from the aperture tables handed in (`apert` for the
// commands, a measurement's own tables otherwise): the outer boundary is
// the sky aperture
// (it2, irow2), the inner one aperture nnap (it1(., nnap), irow1(nnap)),
// both centred on (io, jo); every picture row uses the chord of its own
// place in each table, also when the aperture is cut off by the picture's
// edge.  The picture ix is one frame: pixel (i, j) is ix[(j - 1) nu + i - 1];
// only pixels of columns 1..ni, rows 1..nj (limited to the frame) are taken.
//
// A sample's sky is skcmed * median - skcmean * mean (mmm with the automatic
// clip factor; the weights handed in, the settings' skcmed and skcmean of
// `xovarm` for the commands), or the plain mean of the sample when mmm
// reports zskew above 1.0e8 (sigma 0.00001 or less).
// Blank pixels (common/blankpix.h) are left out of every sample.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/apert.h"
#include "common/photparm.h"
#include "common/store.h"

namespace xov {

// Status of the region skies: good, or no pixels (sky and zsig unchanged).
inline constexpr int kSkyGood = 0;
inline constexpr int kSkyNoPixels = 999;
// Sample buffer of the "sky" command.
inline constexpr int kCskyBuffer = 50'000;

// The weights of a sample's sky formula: skcmed * median - skcmean * mean.
// chip_rules: the picture's rules for pixels without data
// (Pics::chip_rules), which leave such pixels out of the ring.
struct SkyMix {
    float skcmed = 1.0f, skcmean = 0.0f;
    bool chip_rules = false;
};
// The plain median (a halo's sky) under the given rules.
inline constexpr SkyMix plain_median(bool chip_rules) { return {1.0f, 0.0f, chip_rules}; }
// The weights of the given settings (skcmed, skcmean) under the rules of
// picture p.
inline SkyMix sky_mix(const PhotParm& parm, const Pics& p) { return {parm.skcmed, parm.skcmean, p.chip_rules}; }

// Pooled sigma of ns samples: sqrt(max(0, sum (npix-1) sig^2 / max(sum npix, 1))).
float calsig(int ns, std::span<const float> sig, std::span<const int> npix);

// The sky formula with the weights mix over a sample reduced by mmm.
float skyformula(SkyMix mix, float zmedian, float zmean, float zskew, float onemean);

// The sky of a ring around an object from its n values sorted by mmm,
// whose formula sky is `formula` and clipped spread sigma: the formula's,
// unless the ring holds smooth light (a galaxy's slope or nucleus), that is
// unless its spread is above 3 times the noise of its neighbouring pixels
// (noise(), asked only where the ring's median and the formula differ by
// more than 0.02 sigma); such a ring's skew is the light's own shape, not
// faint stars, and its median is the object's background.
float ring_sky_choice(float formula, float sigma, std::span<const float> sorted, int n, const std::function<float()>& noise);

// Ring (irc 1: the sky aperture less aperture nnap) or circle (any other
// irc: the whole sky aperture) of the tables ap around (io, jo), its sky
// formula weighted by mix.  skaray receives the sample
// (at most msky values, limited to its size: a ring with more pixels gives
// msky of them spread evenly over it).  Out: sky, zsig, n3 (values
// behind the statistics), ipr (kSkyGood or kSkyNoPixels).  iw = 1 prints the
// result line.  A ring's sky follows ring_sky_choice; `screen` takes the
// formula's sky alone, for the search that screens every candidate pixel
// of a picture by the ring around it (where the neighbour noise of each
// ring would cost more than the search itself).
void rcsky(const apert_t& ap, SkyMix mix, int irc, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj,
           std::span<const std::int32_t> ix, int nu, int nv, std::span<float> skaray, int msky, int& n3, int iw,
           int& ipr, bool screen = false);

// The ring between aperture nnap and the sky aperture of the tables ap,
// judged in eight sectors (each sector's sky, and the sum of the sectors'
// mean and median, weighted by mix); skaray is split into four shares of msky div 4 places, one per
// quadrant (a quadrant with more pixels gives its share spread evenly over
// them).  Out: sky, zsig, nskk (pixels gathered), ipr.  Always prints its
// two summary lines; iw = 1 adds the pixel total and a line per sector.
// When no quadrant holds more than 6 pixels there is no sector sky:
// "  **** Too few pixels in every sector ****", ipr = 999, sky and zsig
// unchanged.
void ring8sky(const apert_t& ap, SkyMix mix, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix,
              int nu, int nv, std::span<float> skaray, int msky, int& nskk, int iw, int& ipr);

// Sky of the border, ibor pixels thick, of the rectangle centred on
// (ic, jc) with half-sizes iext and jext, clipped to the picture of frame
// nfr (asked when not a valid frame).  The four strips are measured by the
// mode statistics of pstat (one printed line each).  imsky non-zero: sky is
// the median of the four strip modes, 0: their mean.  Out: sky, fsig, nsky
// (the sum of the strip counts).  A rectangle wholly outside the picture
// prints " *** WINDOW OUTSIDE OF PICTURE ***" and gives nsky = 0 with sky
// and fsig unchanged.
void bordersky(int nfr, int ic, int jc, int iext, int jext, int ibor, float& sky, float& fsig, int imsky, int& nsky,
               const Pics& p);

// bordersky for a frame already checked; quiet leaves out the strips'
// statistics lines.
void border_checked(int nfr, int ic, int jc, int iext, int jext, int ibor, float& sky, float& fsig, int imsky,
                    int& nsky, const Pics& p, bool quiet);

// The store as handed to pstat for frame nfr once the caller has checked it
// (and, for the scratch frame, had it confirmed): the frame count is raised
// by one for the scratch frame, so that pstat's own check does not put the
// scratch question again for every strip or row it measures.
inline Pics checked_frame_pics(const Pics& p, int nfr) {
    Pics q = p;
    if (nfr == p.kf) ++q.kf;
    return q;
}

// The "sky" command: frame nfr, centre (ict, jct) from the command line;
// sky and sig hold the current values (shown as defaults) and receive the
// result, nsky the pixels used (0 for a typed value).  incode: a one-letter
// code, blank to ask for it.  Always done.
bool csky(int nfr, int ict, int jct, float& sky, float& sig, int& nsky, const Pics& p, std::string_view incode);

}  // namespace xov
