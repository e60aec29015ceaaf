// Rectangular sections of a frame as the section plots (contour maps and
// gray-scale pictures) use them: the corners, the frame's limits, the copy
// of the section into a work array of reals and the cursor readout line.
#pragma once

#include <limits>
#include <span>
#include <string>

#include "common/blankpix.h"
#include "common/store.h"

namespace xov {

// Corners (ibeg, jbeg) and (iend, jend) of a section, in pixels.
struct PlotSection {
    int ibeg = 0, jbeg = 0, iend = 0, jend = 0;
    int iex() const { return iend - ibeg + 1; }
    int jex() const { return jend - jbeg + 1; }
    bool empty() const { return iend < ibeg || jend < jbeg; }
    std::size_t words() const { return empty() ? 0 : static_cast<std::size_t>(iex()) * static_cast<std::size_t>(jex()); }
};

// A plot window in plot coordinates.
struct PlotWindow {
    float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

// What the section questions offer until an answer is accepted (or when
// the one accepted does not fit this picture): the centre of a picture of
// ni x nj, and extents (or a largest corner) taking the whole picture up
// to imax x jmax.  Values that fit are left as they are.
inline void offer_plot_centre(int ni, int nj, int& ic, int& jc) {
    if (ic >= 1 && ic <= ni && jc >= 1 && jc <= nj) return;
    ic = (ni + 1) / 2;
    jc = (nj + 1) / 2;
}
inline void offer_plot_extent(int ni, int nj, int imax, int jmax, int& ie, int& je) {
    if (ie >= 1 && ie <= imax && je >= 1 && je <= jmax) return;
    ie = ni < imax ? ni : imax;
    je = nj < jmax ? nj : jmax;
}

// The line printed after a section question is refused: what it wants.
inline std::string plot_section_wanted(int ni, int nj) {
    return "  *** a section within I 1 to " + std::to_string(ni) + ", J 1 to " + std::to_string(nj) + " wanted";
}

// The picture size of frame nfr, bounded by the store's geometry.
int section_ni(int nfr, const Pics& p);
int section_nj(int nfr, const Pics& p);

// True when pixel (i, j) lies inside the picture of frame nfr.
bool on_frame(int nfr, int i, int j, const Pics& p);

// Copies the section s of frame nfr (inside the picture, not empty) into
// work as reals, I fastest: element (k, l), 1-based, is pixel
// (ibeg + k - 1, jbeg + l - 1), kBlankReal where the pixel is blank.  work
// holds at least s.words() values.  Returns the largest valued pixel of
// the section (the blank marker when it has none).
int section_to_reals(const Pics& p, int nfr, const PlotSection& s, std::span<float> work);

// Key "l" of the section plots: the cursor position (cx, cy) is the new
// lower left corner; keys are read until "r", whose position is the upper
// right corner.  The window is set then; false at an end of input (the
// window unchanged).
bool zoom_window(float& cx, float& cy, PlotWindow& w);

// The readout of a cursor key: a blank, y and x (8 columns, 2 decimals),
// three blanks, I and J (5 columns each); the caller adds the pixel value.
std::string cursor_readout(float x, float y, int i, int j);

}  // namespace xov
