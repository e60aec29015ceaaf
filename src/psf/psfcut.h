// Pieces the PSF commands share: the centroid of one object with its
// printed line, a frame's pixel read with the nearest pixel inside for
// positions beyond the picture, and the square cut-out of a star into a
// work frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// The fractional centroid and sky of one object of frame nfr from its
// integer position (io, jo): aperture diameter d1, outer sky diameter d2,
// iterated (at most 20 steps), nothing printed by the centroid itself.
void centroid1(int nfr, int io, int jo, float d1, int d2, const Pics& p, float& cx, float& cy, float& sky);

// The line of a measured centroid: label, x and y (w columns, 4 decimals
// each), "   Sky: " and the sky (8 columns, 2 decimals).
void print_centroid(std::string_view label, float cx, float cy, float sky, int w = 9);

// Two reals of w columns with 4 decimals each.
std::string two4(float a, float b, int w);

// Asks for an integer position with the question (ask2i); a position off
// the picture of frame f is refused with "  ***** CO-ORDINATES TOO LARGE OR
// <0 ****" and asked again with the earlier default.  False at an end of
// input.
bool ask_position(const std::string& question, int f, int& i, int& j);

// The position a question offers: (i, j) when it lies in the picture of
// frame f, else the picture's centre.
void offer_centre(int f, int& i, int& j);

// The object (inner) and sky (outer) diameters of a centroid, asked with
// `question` followed by the two offered (4 columns each) and `close`.
// Offered: d1, d2 when they make a ring (1 <= inner < outer <= 455), else
// 10 and 30; a pair that makes no ring is refused with what is wanted.
// False at an end of input.
bool ask_ring(const std::string& question, int& d1, int& d2, const std::string& close = "): ");

// The outer sky diameter d of a centroid whose object diameter is d1,
// asked in the same way: offered d when it lies above d1 and up to 455,
// else 30 (or d1 + 1 when that is larger); refused likewise.
bool ask_outer(const std::string& question, int d1, int& d, const std::string& close = "): ");

// Pixel (i, j) of frame f; beyond the picture's edge the nearest pixel
// inside it.
std::int32_t edge_pixel(const Pics& p, int f, long long i, long long j);

// Cuts the m x m square of frame src whose centre pixel (m/2 + 1) is (ic,
// jc) into frame dst, which takes the size m x m and counts as changed.
// Pixels beyond the picture of src take the nearest pixel inside it.  The
// square passes through a buffer, so src may be dst.  m must lie in
// 1..min(nu, nv).
void cut_square(int src, int dst, int ic, int jc, int m, const Pics& p);

// The picture of frame f (its size mi x mj) to the copy beside it at (mi +
// i, mj + j) of the same frame, or back; the caller has checked that the
// frame holds 2 mi x 2 mj.
void save_beside(int f, const Pics& p, bool back);

}  // namespace xov
