// Surface photometry of an extended object: the mean net counts per
// pixel, surface magnitude and error in a disc and a series of rings
// around a centre ("spho"), or only in one sector around it, pixels cut
// by the sector's edges counting in twelfths ("ssph"); and the object
// through a set of isophote levels ("isop"): each level's connected area
// with its centroid, radius, orientation, axes, ellipticity, net counts
// and magnitudes.  Both print their tables and may write a .sfp file.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/store.h"

namespace xov {

// The row chord table of the disc of diameter ia (at most nmax): it holds
// the widths of rows -irow..irow, n the pixel count; iw 1 prints ia and n.
// A diameter above nmax prints its message and gives n = -1, leaving it
// and irow as they were.
void aparayb(int ia, std::span<int> it, int& irow, int& n, int iw, int nmax);

// "spho" (ipar 0) and "ssph" (ipar 1) on frame nfr (0: asked); strf: the
// output name from the command line (blank: asked).  Always done.
bool surpho(int nfr, std::string_view strf, int ipar, const Pics& p);

// "isop": nfra[0] the frame measured, nfra[1] the map frame (0s: asked).
// Always done.
bool isophot(std::array<int, 2> nfra, const Pics& p);

}  // namespace xov
