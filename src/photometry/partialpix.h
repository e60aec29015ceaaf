// Photometry of one object with partial pixels: the growth curve in a
// series of concentric apertures whose edge pixels count by the share of
// their area, or of their interpolated flux, inside the circle (xovhot);
// the sub-pixel spreading of a pixel's flux (divpix); the centre from an
// intensity-weighted centroid, with neighbour pixels replaced from the
// object's own profile (photcen, pcentr1).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "photometry/neighmask.h"

namespace xov {

// A frame of the store as the photometry reads it: nu x nv words, the
// picture in its first ni columns and nj rows; pixel (l, m) from 1.
struct FrameView {
    std::span<const std::int32_t> ix;
    int nu = 0, nv = 0, ni = 0, nj = 0;
    bool inside(int l, int m) const { return l >= 1 && m >= 1 && l <= ni && m <= nj && l <= nu && m <= nv; }
    std::int32_t at(int l, int m) const {
        return ix[static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(nu) + static_cast<std::size_t>(l - 1)];
    }
    // The nearest pixel on the picture.
    std::int32_t nearest(int l, int m) const;
};

inline constexpr int kMaxPhotApertures = 30;
inline constexpr int kCentroidWindow = 21;   // side of the centroid window
inline constexpr int kSubGrid = 7;           // sub-points per pixel axis of the apertures

// Aperture k (1..nap) of diameter irarr[k - 1] around (reali, realj):
// ri[k - 1] the net counts inside (the growth curve), pixn[k - 1] its
// area in pixels; sp[0] the net value of the pixel nearest the centre,
// sp[1] the mean net value of aperture 1 outside it, sp[k] the mean net
// value of ring k.  Masked pixels (mask non-zero, at offsets from the
// pixel nearest the centre) and pixels off the picture are left out and
// each ring is scaled up by the area it lost.  An edge pixel of an
// aperture small enough to interpolate counts by the share of the centre
// pixel's interpolated flux inside the circle, with the frame read as if
// its sky stood at kRatioSky (numeric/skyratio.h): the same pixels on any
// sky give the same sums.  iw 1 prints a line per
// ring.  sp must hold nap + 1 values, ri and pixn nap.  Blank pixels are
// left out as masked ones; nblank, when given, receives the number of
// them that the largest aperture reaches.  show_mask prints the mask
// first (the caller's print switch iprt at 1).
void xovhot(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap,
            std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank = nullptr, bool show_mask = false);

// Spreads the flux of the middle pixel of the 3 x 3 block ix0 (ix0(a, b) at
// [(b - 1) 3 + a - 1]) over nar x nar sub-pixels by bilinear interpolation
// with its neighbours: array(a, b) at [(b - 1) 10 + a - 1], normalised to
// a sum of 1 unless the sum is 1e-6 or less in size.
void divpix(int nar, const std::array<float, 9>& ix0, std::array<float, 100>& array);

// The iterative centroid on a side x side window (element (l, m) at
// [(m - 1) side + l - 1], side odd) from its middle, with diameter robj:
// reali, realj in window co-ordinates, iconv 1 when it converged within
// itcen estimates.  iw 1 prints the estimates.
void pcentr1(std::span<const std::int32_t> win, int side, float robj, float sky, int itcen, float censtep, float& reali, float& realj,
             int& iconv, int iw);
// The same on a 21 x 21 window.
void pcentr1(const std::array<std::int32_t, kCentroidWindow * kCentroidWindow>& win, float robj, float sky, int itcen, float censtep,
             float& reali, float& realj, int& iconv, int iw);

// The side of the centroid window of a circle of diameter cdiam: 21, or
// wider where the circle around an estimate up to 2 pixels from the middle
// would reach beyond it.
int centroid_side(float cdiam);

// The centre of the object listed at (ii, jj): the centroid of the window
// around it, with neighbour pixels (any mask value but 0: where the masks
// of two neighbours, or a neighbour's disc and its cut line, overlap, the
// value is 2 or more, and those pixels hold the neighbour's light as much
// as the others) inside the centroid circle replaced from the object's
// radial profile first.  With the sky's
// noise zsig above 0, pixels where that profile has fallen within 5 zsig
// of the sky and that stand more than 5 zsig above it and above the mean
// of their neighbours (cosmic-ray hits) are replaced from the profile too.
// A centre
// that moves too far, or off the picture, falls back to (ii, jj); failed,
// when given, says whether it went farther than 1.5 px or off the picture.
// show_mask prints the mask where the profile is taken (xovhot's).
void photcen(int ii, int jj, float& reali, float& realj, float sky, const NeighbourMask& mask, float cdiam, const FrameView& f,
             float censtep, int itcen, int iw, float zsig = 0.0f, bool* failed = nullptr, bool show_mask = false);

}  // namespace xov
