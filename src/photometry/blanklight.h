// The light of a pixel without data (blank, or a mask's bad pixel) beside
// an object, from the object's own pixels: one rule for every photometry
// command.  A pixel whose surroundings mostly hold data takes the mean of
// its valued neighbours (the light there, a neighbour's core included, as
// the frame holds it around the pixel), or the median light of the
// object's valued pixels at its distance from the object's centre where
// that is less (across a star's wing the mean of the neighbours stands
// above the profile, and a blank pixel never adds light); one inside a
// wider area without data takes that median alone.  Neither may stand
// above the light of the point opposite the pixel through the centre (a
// close pair's or an elongated object's light is the same there, and far
// below the median of a distance off its long axis); within a pixel of
// the centre, where both fall below the pixel's own light, that point's
// light is taken.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/store.h"
#include "numeric/valuedpoint.h"
#include "photometry/partialpix.h"

namespace xov {

inline constexpr int kMinProfile = 4;     // valued pixels a distance's median needs

// Which pixels of a picture hold data: `valued(i, j)` for (i, j) on it.
struct KnownPixels {
    const FrameView& f;
    // A view whose chip's masked and remembered pixels are without data too
    // (under its chip_rules), or none.
    const Pics* chip = nullptr;
    bool valued(int i, int j) const;
};

// The light above `sky` of pixel (i, j) of the picture, which holds no
// data, for the object centred at (cx, cy); false when neither its
// neighbours (kMinNeighbours of the 8 valued) nor the object's pixels at
// its distance (kMinProfile of them) give it.  With `upper` the pixel
// takes the larger of the two where both exist: the light it may at most
// have held, a neighbour's wing included, for decisions (the isolation
// aperture) that must not take in a neighbour's light hidden by a blank.
bool pixel_light(const KnownPixels& k, int i, int j, float cx, float cy, float sky, float& light, std::vector<float>& work, bool upper = false);

// The picture around pixel (ci, cj) up to `half` pixels from it, cut to
// the picture, with every blank pixel given the light of pixel_light (the
// sky where it has none): measured on `view`, the object stands at
// (reali - di, realj - dj).  `filled` counts the blank pixels within
// `radius` of (reali, realj); when it is 0 the window is not made and the
// picture is measured as it stands.  `upper`: each blank pixel at its
// largest light (pixel_light's upper variant).
struct FilledWindow {
    FrameView view;
    int di = 0, dj = 0;
    int filled = 0;
};
FilledWindow fill_blank_window(const FrameView& f, int ci, int cj, int half, float reali, float realj, float sky, float radius, bool upper = false);

}  // namespace xov

namespace xov {

// xovhot over an object whose apertures reach blank pixels: measured on
// the window of fill_blank_window, so that each blank pixel holds the
// light pixel_light gives it instead of the mean of its ring (a ring
// mean took a neighbour's light into the far side of the object's rings,
// and a blank pixel on a neighbour's core hid the neighbour from the
// growth curve, whose isolation aperture then took it in).  nblank
// receives the number of blank pixels the largest aperture reaches.
// `upper`, when given (nap places), receives the sums with each blank
// pixel at its largest light, for the isolation aperture's decision (the
// sums as measured where no blank pixel is reached).  show_mask: xovhot's.
void xovhot_blanks(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap,
                   std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank, std::span<float> upper = {},
                   bool show_mask = false);

}  // namespace xov
