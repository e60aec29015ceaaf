// The cursor menu that ends every plot on a screen device, and the
// measurements on a plotted curve that it offers.
//
// itacur reads single keys at the cursor and returns an action code for
// the plotting routine; itacurb carries out the measuring codes itself.
#pragma once

#include <span>
#include <string>

namespace xov {

// Action codes of the menu.
enum : int {
    kCurPosition = -1,  // print the cursor position, call the menu again
    kCurLeave = 0,      // leave the menu
    kCurReplot = 1,     // replot with the (changed) limits
    kCurNewDevice = 2,  // replot on the device now in dev (already open)
    kCurOverplot = 3,
    kCurOriginal = 4,   // replot with the initial limits
    kCurLinePoint = 5,  // switch between line and point plot
    kCurSpecial = 7,
    kCurWrite = 8,      // write the plotted points to a file
    kCurStats = 10,     // statistics between the x positions cx and cy
    kCurFlux = 11,
    kCurGauss = 12,
    kCurEmission = 13,
    kCurAbsorption = 14,
};

// The menu on the device dev (its first 18 characters count): on any
// device but "/tek", "/sun" and "/xwin" it returns 0 at once.  The limits
// and the cursor position cx, cy are changed in place; key "p" may change
// dev and ipinit.
int itacur(float& xmin, float& xmax, float& ymin, float& ymax, float& cx, float& cy, std::string& dev, int& ipinit);

// The line width that key "p" set on the device it opened (the thickness
// asked for a hard copy, 1 for a screen).  A plot that closes that device
// and opens its own file in its place (the two-level maps, the C2 plots)
// sets it again there.
int itacur_width();

// The menu over the plotted points xp, yp (np = their count): codes up to 7
// are returned; the measuring codes are carried out here and give -1.
int itacurb(float& xmin, float& xmax, float& ymin, float& ymax, float& cx, float& cy, std::span<const float> xp,
            std::span<const float> yp, std::string& dev, int& ipinit);

// Two x positions by keys "1" and "2" in colour ic (iw 1: with a hint).
// Returns 0 when both were taken, 1 when aborted ("Q" or end of input).
int get2curs(float& x1, float& x2, int iw, int ic);

// The left sky, feature and right sky windows; 1 as soon as one pair is
// aborted, else 0.
int get6curs(float& x1, float& x2, float& x3, float& x4, float& x5, float& x6);

// Statistics of the y values whose x lies between cx and cy (at most 500
// of them), with one printed line.  nd is 0 when the window holds no point
// (then nothing else is set).
void plotstat(float cx, float cy, std::span<const float> x, std::span<const float> y, float& rmean, float& rmed, float& rmod,
              float& sig, float& rmax, float& rmin, int& nd);

// Net counts, equivalent width, signal-to-noise and sky of the feature
// x3..x4 between the sky windows x1..x2 and x5..x6.  False (and nothing
// set) when a window holds no point.
bool plotflux(float x1, float x2, float x3, float x4, float x5, float x6, std::span<const float> xp, std::span<const float> yp,
              float& flux, float& ew, float& s_n, float& sky);

// Iterative centroid of the feature between x1 and x2 over at most iter
// iterations, iline +1 emission, -1 absorption.  cent its x position and
// icent the number of the point at or below it.  False when no centroid
// results (message printed).
bool cent1d(float x1, float x2, float sky, std::span<const float> xp, std::span<const float> yp, int iter, int iline, float& cent,
            int& icent);

}  // namespace xov
