// Bleeding columns and diffraction spikes of saturated stars in a mask
// frame ("bldm", "+bld"), and the saturated pixels of a picture.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/store.h"

namespace xov {

// Masks the bleeding areas, growth layers and spikes of the saturated
// objects of frame nfr's position list in mask frame nfm (0: asked).
// ipar is not used; inew 1 clears the mask first, 0 adds; imkcen 1 masks
// the star cores too and starts the spikes at the centre, 0 spares the
// cores and starts the spikes 13 pixels out.  Inside the pipeline the
// growth layers are `npadpipe`, otherwise asked.  Always done.
bool bleedmap(int nfr, int nfm, const Pics& p, int ipar, int inew, int imkcen);

// bleedmap with the saturation level (0.9 of it is the limit of the
// saturated pixels) and whether the diffraction spikes are masked given,
// instead of `adusat` and the spike rule `dsc` (dsc(1) below -900: none).
bool bleedmap(int nfr, int nfm, const Pics& p, int ipar, int inew, int imkcen, float adusat, bool spikes);

// The bleeding areas of the saturated stars at `centres` (I, J) in frame
// nfr's picture, as bleedmap takes them: the pixels above half-way from
// the sky to 0.9 of the saturation level `sat`, connected to the highest
// such pixel within 2 pixels of a centre (a centre with none there is no
// saturated star in this picture), grown by npad layers of the eight
// neighbours.  A map of the picture's pixels, row by row, 1 where bleeding.
std::vector<char> bleed_areas(int nfr, std::span<const std::pair<int, int>> centres, std::int32_t sat, int npad,
                              const Pics& p);

// Sets to 1 in mask frame nfm every pixel of frame nfr at or above
// round(adusat) - 1000.  ipar 0 first gives the mask the picture's size,
// marks it changed and clears it; 1 adds.
void satumap(int nfr, int nfm, float adusat, const Pics& p, int ipar);

}  // namespace xov
