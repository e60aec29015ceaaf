// The two-level display ("sdis"): a frame, or a window of it, on the
// interactive screen as dots where its pixels lie in a band above the sky,
// with a cursor work bench: zoom, list marks, adding and deleting list
// objects, pixel values and saved readings, statistics boxes, centroid,
// photometry, FWHM, pixel tables and hard copies.
#pragma once

#include <array>
#include <string_view>

#include "common/store.h"
#include "display/twolevel.h"

namespace xov {

// The displayed window: I from ymin to ymax, J from xmin to xmax.
struct SdisWindow {
    float ymin = 0.0f, ymax = 0.0f, xmin = 0.0f, xmax = 0.0f;
};

// The sky box of a window: 31 x 31 pixels one third into it, I k1..k2 and
// J k3..k4, cut at the window's far sides.
struct SdisSkyBox {
    int k1 = 0, k2 = 0, k3 = 0, k4 = 0;
};
SdisSkyBox sdisskybox(const SdisWindow& w);

// The band of a level rmult (sigmas) above the sky rmode of sigma sig:
// rmode + rmult sig to rmode + 7 rmult sig, or nint(rmode + 1) and 10
// above it when sig is at most 0.00001 (a constant frame).
HardBand sdisband(float rmode, float sig, float rmult);

// nfra: frame (0 or negative: asked), window I1, J1, I2, J2 (all 0: the
// whole frame); the clamped window is written back.  scom: the device
// word (a digit or blank first: the screen device splot).  Always done.
bool scrdis(std::array<int, 5>& nfra, std::string_view scom, const Pics& p);

}  // namespace xov
