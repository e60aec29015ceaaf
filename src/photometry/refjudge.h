// The one rule by which a measured object may be a reference star (the
// growth curve every object is compared with, the FWHM of the photometry
// file, the zero point of the classes), used by every photometry command
// and the survey pipeline: among every star of the list, an isolated,
// unsaturated, star-shaped object.
//
// - Unsaturated: its peak with its sky below the frame's saturation level
//   (photsat.h).
// - Star-shaped: as wide as the frame's stars (starwidth.h), and on the
//   pixels neither a point (a cosmic-ray hit) nor a line (a column segment,
//   a hit of two or three pixels, two stars together), nor longer than
//   the stars by more than kEllipWide, nor spread wider
//   than kSize2Wide times the stars' second moments (a galaxy, a knot).
//   The frame's typical width is taken over every measured object of the
//   list that is neither saturated nor a point or line, so that a handful
//   of bright hits or column segments never sets it.
// - Isolated: no object of the list puts more than kCrowdShare of the
//   object's light into the apertures of its curve, as far as the curve is
//   used (its isolation aperture, at most the extrapolation aperture),
//   judged by their places and brightness; of a neighbour beyond the
//   star's core, whose light the photometry masks and takes away,
//   kMaskedShare counts.  No pixel of those apertures stands out of its ring of
//   pixels by more than kOutlier times their noise (an unlisted hit, a hot
//   column; the listed neighbours' pixels are judged by their brightness
//   instead).  Its light centred where it was measured (within kCentreOff:
//   no neighbour or mask pulled its centre off).  And its growth curve is
//   not cut far shorter than the stars' curves are on this frame with
//   these settings (der1x 0.5 or rmaxids 0 shorten them all).
// - A clean sky ring: its ring's noise at most kRingNoise times the stars'.
// - Blank pixels (and, inside the pipeline, the mask's pixels) and
//   saturated pixels (a bleeding trail) nowhere in the apertures of its
//   curve as far as it is used.
//
// The best such object is the brightest of S/N kMinRefSn or more, one
// whose curve reaches beyond half the extrapolation aperture first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/store.h"
#include "photometry/partialpix.h"
#include "photometry/phottable.h"
#include "photometry/starwidth.h"

namespace xov {

// The sector holds the objects with ix1 < I <= ix2 and jy1 < J <= jy2.
struct SectorBounds {
    int ix1 = 0, ix2 = 0, jy1 = 0, jy2 = 0;
    bool holds(int i, int j) const { return i > ix1 && i <= ix2 && j > jy1 && j <= jy2; }
};

// Why an object is no reference star.
enum class RefFault { none, saturated, shape, crowded, ring, blanks };
inline constexpr int kRefFaults = 6;
// The short text of a fault ("saturated", "not star-shaped", ...).
const char* ref_fault_text(RefFault f);

inline constexpr float kCrowdShare = 0.02f;  // neighbours' light in the extrapolation aperture at most
inline constexpr float kMaskedShare = 0.01f;  // of a masked neighbour's light, what is left in the apertures
inline constexpr float kOutlier = 10.0f;     // a pixel's excess over its ring, in the ring's noise
inline constexpr float kRingNoise = 2.0f;    // the sky ring's noise against the stars' at most
inline constexpr float kMinRefSn = 50.0f;    // S/N of an object taken at least
inline constexpr float kSampleSn = 20.0f;    // S/N of an object that gives the stars' figures at least
// A star's moments against the stars' typical ones at most, and its
// ellipticity above theirs at most: wider or longer is a galaxy, a knot,
// or two stars closer than their FWHM listed as one (whose light a
// reference curve would spread over every object: their extrapolated
// magnitudes too bright, their classes shifted).
inline constexpr float kSize2Wide = 1.25f;
inline constexpr float kEllipWide = 0.12f;
inline constexpr float kCentreOff = 0.35f;   // the light's centre from the measured one at most, pixels

// What the judge is told: the saturation level, the extrapolation aperture
// (its number in the series D(k) = iapmin + (k - 1) ideld), and the frame's pixels
// (empty: the tests on pixels are left out) with the pipeline's mask frame
// (empty: none).
struct RefRules {
    float sat = 0.0f;
    int iexap = 1;
    int iapmin = 3, ideld = 2;
    int ise = 1;  // the error aperture, whose S/N the table holds
    FrameView f{};
    std::span<const std::int32_t> mask{};
};

// The picture of frame nfr of the store p, ni x nj, as the judge reads it,
// with the mask frame mask_frame (the pipeline's; 0: none) when it is
// another frame of the store.
void judge_frame(RefRules& r, const Pics& p, int nfr, int ni, int nj, int mask_frame);

class RefJudge {
public:
    RefJudge(const PhotTable& t, const RefRules& r);

    const PhotTable& table() const { return t_; }
    float sat() const { return r_.sat; }
    // Measured: on the picture, with a magnitude in its isolation
    // aperture, a peak, a sky noise and an S/N of at least sn.
    bool measured(int n, float sn = kMinRefSn) const;
    // The S/N of the object's light: the table's, of the error aperture,
    // unless that aperture lies beyond the end of the object's curve (a
    // large ise): then that of the isolation aperture, as far as the light
    // is measured.  An error aperture far wider than the stars holds mostly
    // sky noise (no star reached S/N 20 there) or the light of several
    // objects (a patch of sky between stars looked bright).
    float sn(int n) const;
    RefFault fault(int n) const;
    bool sound(int n) const { return fault(n) == RefFault::none; }
    // Star-shaped alone (width and pixels), whatever else (its S/N
    // included).
    bool star_shaped(int n) const;
    float typical_width() const { return width_; }
    // How far the stars' curves reach on this frame with these settings:
    // the isolation aperture a quarter of them reach or pass (one curve
    // run on by the noise, or a galaxy's, does not set it; 0 without
    // stars).
    int stars_reach() const { return reach_; }

    // The measured objects of the sector, the brightest net peak first
    // (ties in list order).
    std::vector<int> pool(const SectorBounds& b) const;
    // The best sound object of pool (0: none): the first whose curve
    // reaches beyond half the extrapolation aperture iexap, else the first.
    int best(std::span<const int> pool, int iexap) const;
    // One line per fault: how many of the objects were passed over for it.
    void say_passed(std::span<const int> passed) const;

private:
    RefFault judge(int n) const;
    bool crowded(int n) const;
    RefFault pixels(int n) const;
    float radius() const;
    float diameter(int k) const;
    float core() const;  // a star's light, as far as a mask cannot part it from a neighbour's
    template <class F>
    void neighbours(int n, float reach, F each) const;

    const PhotTable& t_;
    RefRules r_;
    float width_ = 0.0f;          // the stars' typical width
    float ellip_ = 0.0f;          // and ellipticity
    float size2_ = 0.0f;          // and second moments
    int iso_ = 0;                 // and isolation aperture
    int reach_ = 0;               // and how far a quarter of them reach
    float noise_ = 0.0f;          // and sky ring noise
    std::vector<int> byj_;        // measured objects by their J centre
    mutable std::vector<signed char> faults_;  // per object: -1 not judged yet
    mutable std::vector<PixelShape> shapes_;
    mutable std::vector<char> shaped_;
    const PixelShape& shape(int n) const;
};

}  // namespace xov
