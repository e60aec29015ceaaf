// Two picture primitives: the area of pixels at or above a threshold grown
// row by row from a seed pixel (segcon, with conseg doing one row), and
// samples along a straight line with bilinear interpolation (mkline).
//
// The picture ix is one frame of the store: pixel (i, j) is
// ix[(j - 1) * nu + i - 1], i along a row from 1, j the row from 1.
#pragma once

#include <cstdint>
#include <span>

namespace xov {

// The area connected to (icen, jcen) of pixels >= ilim, limited to columns
// 1..ni and rows 1..nj of the picture (and to the frame, nu x nv).
// iseg/jseg receive column and row of each pixel: first the seed row, then
// the rows below it going down (jcen - 1, jcen - 2, ...), then the rows above
// going up; within a row the columns ascend.  npx is the number of entries.
//
// The seed pixel itself need not pass: the run to its left still counts.
// A seed outside the picture gives npx = 0.  When the caller's lists have
// no room for a whole row, growth in that direction stops before that row
// (the lists are never overrun; the seed row is cut to what fits).
void segcon(int icen, int jcen, int ilim, std::span<int> iseg, std::span<int> jseg, int& npx, int ni, int nj,
            std::span<const std::int32_t> ix, int nu, int nv);

// One row step of segcon.  kseg1(1..nseg1): the columns (ascending) of the
// neighbouring row; row(1..ni): this row's pixels.  kseg2/nseg2 receive this
// row's columns, unsorted, each once.  From kseg1(1) the run goes leftwards
// only; each later listed column above the highest column covered so far
// starts a run rightwards and then leftwards down to that column.  kseg2
// must have room for ni columns (fewer: collection stops when it is full).
void conseg(std::span<const int> kseg1, std::span<int> kseg2, int nseg1, int& nseg2, int ilim,
            std::span<const std::int32_t> row, int ni);

// Samples the picture along the line from (ix1, iy1) towards (ix2, iy2) at
// unit steps, the start point not sampled: npt = the length rounded (at most
// mpt and the size of xline) and xline(k) the bilinear value at
// (ix1 + k di, iy1 + k dj).  Identical end points print an error and leave
// npt alone.  A neighbour beyond the picture (ni x nj, limited to the frame;
// the frame itself when ni or nj is not above 0) reads the nearest pixel
// inside.  A sample with a blank pixel among its neighbours of non-zero
// weight is blank: kBlankReal (mmm.h).
void mkline(int ix1, int iy1, int ix2, int iy2, int& npt, int mpt, std::span<float> xline, int ni, int nj,
            std::span<const std::int32_t> ix, int nu, int nv);

}  // namespace xov
