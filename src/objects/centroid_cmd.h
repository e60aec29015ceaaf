// The centring commands: "cent" (one object, with its iterations shown),
// the display's one-object centring and "csli" (the flux-weighted centre
// of a slit), and the centring (objects/centroid.h) with the user's
// settings, for the callers that have no settings of their own to give.
#pragma once

#include <array>
#include <span>

#include "common/apert.h"
#include "common/store.h"
#include "objects/centroid.h"

namespace xov {

// The centring rules of the user's settings (ict, censtep, skcmed,
// skcmean of "set").
CentroidRules user_centroid_rules();

// pcentr with the user's settings.
inline void pcentr(apert_t& ap, int nfr, int ipo, const Pics& p, std::span<float> reali, std::span<float> realj, std::span<float> rmag,
                   float& sky, std::span<const int> ijoi, std::span<const int> ijoj, int nn, float robjt, int iia2, int iconv, int itcen,
                   float* skysig = nullptr) {
    pcentr(ap, user_centroid_rules(), nfr, ipo, p, reali, realj, rmag, sky, ijoi, ijoj, nn, robjt, iia2, iconv, itcen, skysig);
}

// "cent" (ipar 1) and the display's one-object centring (ipar 0): nfra the
// command's frame, I, J, object and sky diameters (0s: asked); the
// diameter offered first is the setting napcen, the iterations itercen.
// Always done.
bool dpcent(std::array<int, 5>& nfra, const Pics& p, int ipar);

// "csli": frame nfr (0: asked).  Always done.
bool centslit(int nfr, const Pics& p);

}  // namespace xov
