// Object templates: the light profile of a star or galaxy on a fine grid of
// template cells, centred on the middle element and normalised to unit sum;
// and the turning of a picture about a point.
#pragma once

#include <span>

#include "simulation/simgrids.h"

namespace xov {

// Circular Moffat-type star template of half-size ns for the seeing see
// (FWHM, arcseconds) and shape parameter beta: element (i, j) is
// 1 / (1 + r^2 d^2 / s^2)^beta with s = see / 1.1, d = 0.07 see (the template
// cell) and r^2 = i^2 + j^2; normalised, its sum printed.
void startem1(float see, float beta, Tmpl& star, int ns);

// Elliptical star template: r^2 = i^2 + (seeab j)^2, so the long axis lies
// along I when seeab exceeds 1; turned by seerot degrees about its centre
// when |seerot| exceeds 0.1, then divided by the sum taken before turning.
void startem2(float see, float beta, float seeab, float seerot, Tmpl& star, int ns);

// Exponential disk exp(-r / r0), r0 = ns / 6.9; returns r0 (template cells).
float disktem(Tmpl& gal, int ns);

// r^1/4 bulge 10^(-3.33 ((r / re)^0.25 - 1)), re = r0 / 3, r0 = ns / 6.9;
// returns r0.
float bulgetem(Tmpl& gal, int ns);

// The fixed mixture 1.61 bulge + disk; returns r0.
float galtem1(Tmpl& gal, int ns);

// tmpl = (1 - bbd) tmpla + bbd tmplb for every element of half-size ns.
void mixtemp(Tmpl& tmpl, const Tmpl& tmpla, const Tmpl& tmplb, int ns, float bbd);

// Turns the picture x (declared nu x nv, used part ni x nj, element (i, j)
// at x[(i-1) + (j-1) nu]) by deg degrees about (cx, cy) in place, the
// content moving from I towards J; xt is a work array of the same shape.
// Each output element is interpolated bilinearly at its source point, 0
// where that point has no four neighbours inside the used part; the
// element at the centre itself keeps its value.
void rrot(float cx, float cy, float deg, std::span<float> x, std::span<float> xt, int nu, int nv, int ni, int nj);

}  // namespace xov
