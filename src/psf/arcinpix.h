// The exact meeting of a circle with one pixel: the part of the pixel's
// area inside the circle and the arcs of the circle that run through it.
//
// Pixel (I, J) is the unit square centred on (I, J).  The azimuth of a
// point is the angle of its direction from the circle's centre, measured
// from +I towards +J, in (-pi, pi]; the circle is run through with
// increasing azimuth.
#pragma once

#include <array>

namespace xov {

// arc[k] = {entry I, entry J, exit I, exit J} of arc k (0 or 1).
using ArcPoints = std::array<std::array<float, 4>, 2>;

// For the circle of radius |rad| round (ci, cj) and the pixel centred on
// (xi, xj).  rad becomes its absolute value.  ierr: -1 for a radius below 1
// (fracint 9999); else 4 when the pixel's farthest corner lies inside or on
// the circle, otherwise the number of corners strictly inside (0..3).
// fracint: the part of the pixel inside the circle (1 for code 4).  arc:
// up to two arcs of the circle inside the pixel, in the order the circle
// meets them; unused values and every value for codes 4 and -1 are 0.
void arc_in_pix(float ci, float cj, float xi, float xj, float& rad, float& fracint, ArcPoints& arc, int& ierr);

// The same geometry in double precision, for the tracing of whole circles.
struct PixelArc {
    double ei, ej, xi, xj;  // entry and exit points
    double ea, xa;          // their azimuths, (-pi, pi]
};
struct PixelArcs {
    int n = 0;  // number of arcs (at most 4 can be held; a radius of 1 or more gives at most 2)
    std::array<PixelArc, 4> arc{};
};

// Arcs of the circle (ci, cj, r) inside pixel (xi, xj), starting with the
// one that follows the longest stretch of the circle outside the pixel, so
// that the first entry and the last exit bound the pixel's azimuth range.
PixelArcs pixel_arcs(double ci, double cj, double r, double xi, double xj);

// Area of pixel (xi, xj) inside the circle (ci, cj, r), 0..1, exact.
double pixel_area_in_circle(double ci, double cj, double r, double xi, double xj);

// The azimuth of the direction (di, dj): acos(di / d), negative when dj is.
double azimuth(double di, double dj);

// The counter-clockwise angle from azimuth a to azimuth b, in [0, 2 pi).
double ccw_angle(double a, double b);

}  // namespace xov
