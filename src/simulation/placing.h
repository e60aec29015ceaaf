// Placing objects in the simulation's work picture: stars and galaxies at
// sub-pixel positions from their templates, cosmic rays, and the rounding
// of the finished work picture into an integer frame.
//
// The work picture xx holds reals declared nu x nv (first index I), of which
// ni x nj are used; pixel (I, J), both from 1, is xx[(I-1) + (J-1) nu] and is
// centred on the whole-numbered position (I, J).  An object grid element
// (i, j) lies on the picture at (i + nint(x) - nsp/2 - 1, j + nint(y) -
// nsp/2 - 1) for an object at (x, y); what falls outside the used part is
// dropped.
#pragma once

#include <cstdint>
#include <span>

#include "simulation/simgrids.h"

namespace xov {

// The integral of the template over the rectangle x2..x1, y2..y1 (template
// cells, x1 > x2, y1 > y2): the elements between the rounded edges count
// whole, the element beyond each edge with the fraction of the cell the
// edge reaches into, corners with the product of both fractions; indices
// are held to the template.
float arint(const Tmpl& arr, float x1, float x2, float y1, float y2);

// Adds one star of flux counts at (x, y): the template integrated over an
// nsp x nsp grid of pixels of cell template cells each, scaled to the flux.
// inoise 0: no noise; 1 (and below 0): Gaussian noise on the total,
// sqrt(flux gain)/gain; 2: noise on every element, sqrt(e gain)/gain; above
// 2: the profile with unit sum, not scaled to the flux.  The noise generators seed from the
// clock (simseed).
void addstar(const Tmpl& star, float x, float y, float flux, int nsp, float cell, int inoise, float gain,
             std::span<float> xx, int nu, int nv, int ni, int nj);

// Samples the galaxy template onto the nsp x nsp grid sum for an object whose
// sub-pixel offset is that of (x, y), compressed along J by the axis ratio
// ab and, when |rot| > 5 and ab < 0.93, turned by rot degrees.
void arrgal(const Tmpl& tmpl, float x, float y, float rot, float ab, int nsp, float cell, Grid& sum);

// Pads the grid with zeros to at least minwid elements a side (at most 99);
// nsp returns the new size.  nn 2 keeps the added border even.
void expandgal(int& nsp, int minwid, Grid& gala, int nn);

// Bins the fine grid 2 x 2 into nsp x nsp elements in place, starting one
// element further along I (ibeg 1) or J (jbeg 1).
void shrtemp(Grid& x, int nsp, int ibeg, int jbeg);

// res(g, b) = sum of rkern(k - g + c + 1, j - b + c + 1) arr(k, j) over the
// kernel's window inside the nar x nar grid, c = nk/2.  When |rnorm| is
// below 0.00001 it becomes the kernel's sum; when that too is below
// 0.00001 the message is printed and res is zero.  The result is not
// divided by rnorm.  Input elements outside the bounding box of the
// non-zero ones are skipped, which leaves every sum the same.
void convarr(const Grid& arr, int nar, const Grid& rkern, int nk, Grid& res, float& rnorm);

// Adds the nsp x nsp grid scaled to flux counts at (x, y); a grid summing
// to less than 1e-7 prints a message and adds nothing.
void addgal(const Grid& obj, int nsp, float flux, float x, float y, std::span<float> xx, int nu, int nv, int ni,
            int nj);

// Writes nob cosmic rays x(k), y(k) of amplitude amp(k) into the picture:
// the nearest pixel takes the amplitude, above 2000 a neighbour in a random
// direction 0.15 of it, above 20,000 the next pixel on 0.5 of it.  Pixels
// outside the used part ni x nj are not written.
void addcosray(int nob, std::span<const float> x, std::span<const float> y, std::span<const float> amp,
               std::span<float> xx, int nu, int nv, int ni, int nj);

// Rounds the used part ni x nj of the work picture (declared nus x nvs) into
// the integer frame ix (declared nu x nv), halves away from zero.
void makeframe(std::span<std::int32_t> ix, std::span<const float> xx, int nu, int nv, int nus, int nvs, int ni,
               int nj);

}  // namespace xov
